// The household detail pages against a real store file: what each page leaves in the household and
// member records, what a second save replaces, and a failing row that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/setup/setup_handler.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "testing/records_fixture.h"
#include "testing/setup_pages.h"

namespace domivo::handler::setup {
namespace {

using testsupport::primaryPage;
using testsupport::texts;

Value row(std::initializer_list<std::pair<Value, Value>> fields) { return Value::newMap(fields); }

Value optionalRow(const char* name, const char* fax, Value travel) {
  Value r = row({{"UserName", name}, {"travelschdarr", travel}});
  for (const char* key :
       {"workbeepno", "workemail", "car", "train", "bus", "workathome", "travelschd", "highrouteinfo"}) {
    // Each value joins its field and member, such as "car-Ann", so a value stored in the wrong
    // field or for the wrong person shows in the comparison.
    r.asMap()->set(key, std::string(key) + "-" + name);
  }
  r.asMap()->set("workfaxno", fax);
  return r;
}

// Trips differ only in their description, which is what the tests use to recognise the chore made
// from each one.
Value travel(const char* desc) {
  return row({{"StartDate", "12/1/2026"},
              {"StartTime", "8:00a"},
              {"EndDate", "12/3/2026"},
              {"EndTime", "6:00p"},
              {"UserName", "Ann"},
              {"EventDesc", desc},
              {"FreeFormSchedule", ""},
              {"FreeText", ""},
              {"DayOfWeek", ""}});
}

// The third line of the repair shop address is the shop's name, and the title may carry a year
// before a comma.
Value vehicleRow(const char* title, const char* driver) {
  Value r = row({{"vechicleName", title},
                 {"primarydriver", driver},
                 {"repshopno", "555-9"},
                 {"repshopadd", texts({"9 Shop Rd", "Springfield, IL 62704 x", "Joe's Garage"})}});
  for (const char* key :
       {"regno", "regexpdt", "inspmonth", "currmileage", "lastservicedt", "lastservicemileage",
        "annualmileage", "aaamembership", "aaaexpdt", "lastOil", "lastTire", "lastRotate"}) {
    // Each of these fields holds its own name as its value, so two swapped fields cannot pass
    // unnoticed.
    r.asMap()->set(key, key);
  }
  return r;
}

class HouseholdPagesTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"Ann", "Bob"}))}),
              Value("familyinfo"));
  }
  Value call(const char* method, std::initializer_list<Value> args) {
    return handler_.processRequest(method, Value::newList(args));
  }
  std::shared_ptr<records::UserData> member(const char* name) {
    return odb::getConn()->root()->getItem(name).as<records::UserData>();
  }
  std::shared_ptr<records::FamilyDataObj> family() {
    return odb::getConn()->root()->getItem("Family").as<records::FamilyDataObj>();
  }
  // Gives None for a page that has not been stored, which lets a test tell a rejected save from
  // one that stored an empty page.
  Value page(const char* name) { return handler_.getSetupObj()->pageList().asMap()->get(name, Value()); }

  SetupHandler handler_;
};

TEST_F(HouseholdPagesTest, EmploymentOptionalEmploymentAndSchoolPages) {
  // An address list holds the street, then city, state and ZIP, then the name of the place. An
  // empty list means no address was given.
  Value employment = Value::newList(
      {row({{"UserName", "Ann"},
            {"workphno", "555-1"},
            {"occupation", "nurse"},
            {"companyadd", texts({"1 Main St", "Springfield, IL 62704", "Acme Care"})}}),
       row({{"UserName", "Zed"}, {"workphno", ""}, {"occupation", ""}, {"companyadd", Value::newList()}})});
  Value school =
      Value::newList({row({{"UserName", "Bob"}, {"schoolphno", "555-2"}, {"schooladd", Value::newList()}})});
  // This page takes two lists in one call, employment rows first and school rows second.
  ASSERT_EQ(call("saveEmploymentInfo", {"work", Value::newList({employment, school})}), Value("work"));

  // The pointer is kept on purpose: later checks use it to see whether a save changed this record
  // in place or put a new one in its stead.
  auto job = member("Ann")->employmentObj().as<records::EmploymentObj>();
  EXPECT_EQ(job->userName(), Value("Ann"));
  EXPECT_EQ(job->companyName(), Value("Acme Care"));
  EXPECT_EQ(job->occupation(), Value("nurse"));
  auto office = job->companyAddress().as<records::AddressObj>();
  EXPECT_EQ(office->street(), Value("1 Main St"));
  EXPECT_EQ(office->city(), Value("Springfield"));
  EXPECT_EQ(office->state(), Value("IL"));
  EXPECT_EQ(office->zip(), Value("62704"));
  // The work phone is stored on the company address, not on the employment record itself.
  EXPECT_EQ(office->phone(), Value("555-1"));
  auto bobSchool = member("Bob")->schoolObj().as<records::SchoolObj>();
  EXPECT_EQ(bobSchool->schoolName(), Value(""));
  // An empty address list leaves the address None instead of an address record with blank fields.
  EXPECT_TRUE(bobSchool->schooladdress().isNone());
  EXPECT_EQ(page("work").asMap()->keys(), (std::vector<Value>{"Ann", "Zed", "Bob"}));  // Zed: page only

  // Optional details: into Ann's employment record; Bob has none, so his stay in the page; travel
  // entries become chores, replaced by the next save.
  Value optional =
      Value::newList({optionalRow("Ann", "fax-1", Value::newList({travel("Trip"), travel("Fair")})),
                      optionalRow("Bob", "fax-2", Value::newList())});
  // The same page is saved twice so that the chores of the first save must be removed: two trips
  // saved twice still leave two events, not four.
  ASSERT_EQ(call("saveOptEmploymentInfo", {"optwork", optional}), Value("optwork"));
  ASSERT_EQ(call("saveOptEmploymentInfo", {"optwork", optional}), Value("optwork"));
  // Read through the old pointer, so the optional values were written into the existing employment
  // record.
  EXPECT_EQ(job->workFaxNo(), Value("fax-1"));
  EXPECT_EQ(job->highRouteinfo(), Value("highrouteinfo-Ann"));
  EXPECT_TRUE(member("Bob")->employmentObj().isNone());
  auto events = odb::getConn()->root()->getItem("Events").as<records::EventListObj>();
  // The ids of the chores are kept under a page name of their own, in the order of the trips, so
  // the first id leads to "Trip".
  const Value ids = page("optworkEvent");
  ASSERT_EQ(ids.asList()->size(), 2u);
  EXPECT_EQ(events->eventList().asMap()->size(), 2u);
  auto trip = events->eventList().asMap()->get(ids.asList()->at(0)).as<records::ChoreObj>();
  EXPECT_EQ(trip->typeTag(), Value("Chore"));
  EXPECT_EQ(trip->eventName(), Value("Trip"));
  EXPECT_EQ(trip->usersArray(), texts({"Ann"}));

  // School details fill Bob's school record; a member without one fails the page before any change.
  Value schoolPage =
      Value::newList({row({{"UserName", "Bob"},
                           {"teacherdtl", texts({"Ms T", "555-3"})},
                           {"nursedtl", texts({"Nurse N"})},
                           {"prgphno", "555-4"},
                           {"prgadd", texts({"5 Club Ln", "Springfield, IL 62705", "Chess Club"})}})});
  ASSERT_EQ(call("saveSchoolInfo", {"school", schoolPage}), Value("school"));
  EXPECT_EQ(bobSchool->teacherName(), Value("Ms T"));
  EXPECT_EQ(bobSchool->teacherPhNo(), Value("555-3"));
  EXPECT_EQ(bobSchool->nurseName(), Value("Nurse N"));
  // The nurse list has a name but no second entry, and the missing phone becomes an empty string.
  EXPECT_EQ(bobSchool->nursePhNo(), Value(""));
  EXPECT_EQ(bobSchool->afterSchoolPrgName(), Value("Chess Club"));
  EXPECT_EQ(bobSchool->afterSchooladdress().as<records::AddressObj>()->zip(), Value("62705"));
  Value withAnn = schoolPage.asList()->copy();
  Value annRow = row({{"UserName", "Ann"},
                      {"teacherdtl", Value::newList()},
                      {"nursedtl", Value::newList()},
                      {"prgphno", ""},
                      {"prgadd", Value::newList()}});
  // Bob's changed row stands before Ann's, who has no school record. If rows were applied one by
  // one, his teacher would already be "Other" when hers fails.
  withAnn.asList()->at(0).asMap()->set("teacherdtl", texts({"Other"}));
  withAnn.asList()->append(annRow);
  EXPECT_TRUE(call("saveSchoolInfo", {"school", withAnn}).isNone());
  EXPECT_EQ(bobSchool->teacherName(), Value("Ms T"));
  // The rejected page is not stored either: it would have had two rows.
  EXPECT_EQ(page("school").asMap()->size(), 1u);

  // The employment page again replaces the whole record: the optional values are gone.
  ASSERT_EQ(call("saveEmploymentInfo", {"work", Value::newList({employment, school})}), Value("work"));
  // The member has to be asked again, because the earlier pointer still refers to the record that
  // was replaced.
  auto fresh = member("Ann")->employmentObj().as<records::EmploymentObj>();
  EXPECT_NE(fresh, job);
  for (const Value& v : {fresh->workFaxNo(), fresh->workBeeperNo(), fresh->workEmail(), fresh->travelSchd(),
                         fresh->highRouteinfo()}) {
    EXPECT_EQ(v, Value(""));
  }
}

TEST_F(HouseholdPagesTest, OptionalEmploymentForAStrangerFailsBeforeAnyChange) {
  // Ann's row is valid and comes first, so a chore for her trip would show that changes began
  // before the whole page was checked. Unlike the employment page, this one does not accept a
  // member without a record.
  Value optional = Value::newList({optionalRow("Ann", "fax", Value::newList({travel("Trip")})),
                                   optionalRow("Zed", "fax", Value::newList())});
  EXPECT_TRUE(call("saveOptEmploymentInfo", {"optwork", optional}).isNone());
  auto events = odb::getConn()->root()->getItem("Events").as<records::EventListObj>();
  EXPECT_EQ(events->eventList().asMap()->size(), 0u);
  // This page was not saved before in this test, so None shows that the failed call left nothing
  // behind.
  EXPECT_TRUE(page("optwork").isNone());
}

TEST_F(HouseholdPagesTest, VehicleNamesAndDrivers) {
  struct Case {
    const char* title;
    const char* model;
    const char* year;
  };
  // With one comma the first part goes to vehicleModel and the second to vehicleName, so
  // "2001,Wagon" gives model 2001 and name Wagon. Without a comma the whole title is the name.
  // With two commas both stay empty.
  const Case cases[] = {{"2001,Wagon", "Wagon", "2001"}, {"Wagon", "Wagon", ""}, {"2001,Wagon,XL", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(call("saveVehicleInfo", {"cars", Value::newList({vehicleRow(c.title, "Ann")})}), Value("cars"));
    // Fetched again in each round, since the save changes the list of vehicles on the driver's
    // record.
    const ValueList& cars = *member("Ann")->vehicleArr().asList();
    ASSERT_EQ(cars.size(), 1u);  // the previous save's vehicle is gone
    auto car = cars.at(0).as<records::VehicleObj>();
    EXPECT_EQ(car->vehicleName(), Value(c.model));
    EXPECT_EQ(car->vehicleModel(), Value(c.year));
    EXPECT_EQ(car->primDriver(), Value("Ann"));
    EXPECT_EQ(car->regNumber(), Value("regno"));
    EXPECT_EQ(car->lastRotate(), Value("lastRotate"));
    EXPECT_EQ(car->repairShop(), Value("Joe's Garage"));
    // The shop's phone ends up on its address, while the shop's name is held by the vehicle.
    EXPECT_EQ(car->repairShopAdd().as<records::AddressObj>()->phone(), Value("555-9"));
  }
  // A vehicle left off the page leaves its driver; one of a driver without a record is kept in the
  // page only.
  ASSERT_EQ(
      call("saveVehicleInfo", {"cars", Value::newList({vehicleRow("Van", "Bob"), vehicleRow("Bus", "Zed")})}),
      Value("cars"));
  // Ann is named nowhere on this page, yet her list is emptied: a save clears earlier vehicles
  // from members who no longer drive one.
  EXPECT_EQ(member("Ann")->vehicleArr(), Value::newList());
  EXPECT_EQ(member("Bob")->vehicleArr().asList()->size(), 1u);
  EXPECT_EQ(page("cars").asMap()->keys(), (std::vector<Value>{"Van", "Bus"}));
}

TEST_F(HouseholdPagesTest, HomesAlwaysHaveSevenServices) {
  // Each service is given as a list of name and phone, and either may be missing. The pool service
  // has a blank name with a phone, which must still be stored.
  Value first = row({{"phno", "555-0"},
                     {"homeadd", texts({"1 Elm St", "Springfield, IL 62704"})},
                     {"housecleanerdtl", texts({"Mia", "555-5"})},
                     {"lawnmovingdtl", Value::newList()},
                     {"lawnname", texts({"Green"})},
                     {"treeservicename", Value::newList()},
                     {"plumbername", Value::newList()},
                     {"handymanname", Value::newList()},
                     {"poolservicename", texts({"", "555-6"})}});
  Value second = first.asMap()->copy();
  // The second home differs only in having no address lines, which must give an address of None.
  second.asMap()->set("homeadd", Value::newList());
  ASSERT_EQ(call("saveHomeInfo", {"homes", Value::newList({first, second})}), Value("homes"));
  const ValueList& homes = *family()->homeObjArr().asList();
  ASSERT_EQ(homes.size(), 2u);
  auto home = homes.at(0).as<records::HomeObj>();
  // The type is the home's position on the page, 0 and then 1; the page itself is keyed by the
  // same numbers as text.
  EXPECT_EQ(home->type(), Value(0));
  EXPECT_EQ(home->address().as<records::AddressObj>()->zip(), Value("62704"));
  EXPECT_TRUE(homes.at(1).as<records::HomeObj>()->address().isNone());
  EXPECT_EQ(homes.at(1).as<records::HomeObj>()->type(), Value(1));
  // The three arrays run in parallel in the stored order, so index 6 is the pool service with an
  // empty name and the phone 555-6.
  const char* types[] = {"House Cleaner",   "Lawn Moving",      "Lawn Service", "Tree Service",
                         "Plumber Service", "Handyman Service", "Pool Service"};
  const char* names[] = {"Mia", "", "Green", "", "", "", ""};
  const char* phones[] = {"555-5", "", "", "", "", "", "555-6"};
  const ValueList& services = *home->serviceObjArr().asList();
  // A service with an empty list is stored with blank values and not left out, so a position in
  // the list always means the same service.
  ASSERT_EQ(services.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(types[i]);
    auto s = services.at(static_cast<int64_t>(i)).as<records::ServiceObj>();
    EXPECT_EQ(s->type(), Value(types[i]));
    EXPECT_EQ(s->name(), Value(names[i]));
    // Each service has an address record even when no phone was given, because the phone is held
    // there.
    EXPECT_EQ(s->address().as<records::AddressObj>()->phone(), Value(phones[i]));
  }
  EXPECT_EQ(page("homes").asMap()->keys(), (std::vector<Value>{"0", "1"}));
}

TEST_F(HouseholdPagesTest, PetsInterestsAndReligion) {
  Value pet = row({{"PetName", "Rex"},
                   {"pettype", "dog"},
                   {"breed", "lab"},
                   {"dob", "1/1/2020"},
                   {"sex", "M"},
                   {"veterinariandtl", texts({"Dr V", "555-7"})},
                   {"collarid", "c1"},
                   {"collarexpdt", "x"},
                   {"nextvaccinationpdt", "y"}});
  // The copy keeps the name Rex and changes the kind, which sets the two stores apart: the
  // household list keeps both rows, the page one per name.
  Value other = pet.asMap()->copy();
  other.asMap()->set("pettype", "cat");
  ASSERT_EQ(call("savePetInfo", {"pets", Value::newList({pet, other})}), Value("pets"));
  const ValueList& pets = *family()->petObjArr().asList();
  ASSERT_EQ(pets.size(), 2u);  // two pets of one name are both kept
  EXPECT_EQ(pets.at(0).as<records::PetObj>()->vetPhone(), Value("555-7"));
  // The page is keyed by pet name, so the later row, the cat, replaces the dog there.
  EXPECT_EQ(page("pets").asMap()->get("Rex").asMap()->get("pettype"), Value("cat"));

  Value interest = row({{"UserName", "Ann"},
                        {"sportswatched", "golf"},
                        {"sportsplayed", "tennis"},
                        {"favathletes", "A. Player"},
                        {"recreation", "hiking"},
                        {"typeofmusic", "jazz"},
                        {"musicarts", "B. Singer"}});
  // A row for a member without a record does not fail this page, unlike the religion page further
  // down.
  Value stranger = interest.asMap()->copy();
  stranger.asMap()->set("UserName", "Zed");
  ASSERT_EQ(call("saveInterestInfo", {"fun", Value::newList({interest, stranger})}), Value("fun"));
  const ValueList& kinds = *member("Ann")->activitiesArr().asList();
  // One row makes three activities in a fixed order, with recreation at index 1 and music at index
  // 2.
  ASSERT_EQ(kinds.size(), 3u);
  auto recreation = kinds.at(1).as<records::ActivityObj>();
  EXPECT_EQ(recreation->gropuName(), Value("Recreation"));
  EXPECT_EQ(recreation->intrdInArr(), Value("hiking"));
  // The single recreation text fills both the interests and the activities played.
  EXPECT_EQ(recreation->playsArr(), Value("hiking"));
  EXPECT_EQ(kinds.at(2).as<records::ActivityObj>()->favourites(), Value("B. Singer"));

  // Seeds two kinds of allergy, because the save may replace only the General entry and has to
  // leave Food alone.
  member("Ann")->setAllergy(Value::newMap({{"Food", "nuts"}, {"General", "old"}}));
  Value faith = row({{"UserName", "Ann"},
                     {"physician", texts({"Dr P", "555-8"})},
                     {"allergies", "dust"},
                     {"drivelicence", texts({"L123", "2030"})},
                     {"afflitation", "Quaker"},
                     {"leadername", texts({"Friend F"})},
                     {"worshipadd", texts({"2 Hill Rd", "Springfield, IL 62704", "Meeting House"})},
                     {"religiouschl", "Sundays"}});
  // One row feeds several parts of the member: allergies, health, driving licence and religion.
  ASSERT_EQ(call("saveReligiousInfo", {"faith", Value::newList({faith})}), Value("faith"));
  auto ann = member("Ann");
  EXPECT_EQ(ann->allergy(), Value::newMap({{"Food", "nuts"}, {"General", "dust"}}));
  EXPECT_EQ(ann->healthArr().asList()->at(0).as<records::HealthObj>()->physicianPhone(), Value("555-8"));
  EXPECT_EQ(ann->driversLicenseNo(), Value("L123"));
  EXPECT_EQ(ann->driversLicenseExpDt(), Value("2030"));
  auto religion = ann->religionObj().as<records::ReligionObj>();
  EXPECT_EQ(religion->placeOfWorship(), Value("Meeting House"));
  EXPECT_EQ(religion->leaderPhone(), Value(""));
  // The page has no phone for the place of worship, so its address carries an empty one.
  EXPECT_EQ(religion->address().as<records::AddressObj>()->phone(), Value(""));

  // A stranger's row, or address lines whose second line has no comma, fail before any change.
  Value later = faith.asMap()->copy();
  // The value differs from the stored "dust", so a half-applied save would be visible.
  later.asMap()->set("allergies", "pollen");
  Value noComma = later.asMap()->copy();
  noComma.asMap()->set("worshipadd", texts({"2 Hill Rd", "Springfield IL"}));
  Value strangerFaith = later.asMap()->copy();
  strangerFaith.asMap()->set("UserName", "Zed");
  // The valid row precedes the bad one in each attempt, so the checks fail if rows are written
  // before the whole page has been examined.
  for (const Value& bad : {noComma, strangerFaith}) {
    EXPECT_TRUE(call("saveReligiousInfo", {"faith", Value::newList({later, bad})}).isNone());
    EXPECT_EQ(ann->allergy().asMap()->get("General"), Value("dust"));
    // Compares the record pointers, so even an equal but newly built religion record would fail.
    EXPECT_EQ(ann->religionObj().as<records::ReligionObj>(), religion);
  }
}

}  // namespace
}  // namespace domivo::handler::setup
