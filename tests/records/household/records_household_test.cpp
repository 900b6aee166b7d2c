/*
 * Builds household records and checks the maps that toDict exports: which keys appear, in which
 * order, and what an unset field reads as. Constructor arguments are told apart only by position,
 * so the tests pass distinct values and look them up by key to catch swapped fields. Depending on
 * the field, an unset value is empty text or None, and that difference is part of what is checked.
 * Key spellings are compared exactly as they stand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

using testsupport::keysOf;
using testsupport::RecordsTest;

class HouseholdTest : public RecordsTest {};

// The constructor takes 17 values but the map has 15 keys. The two left out must still be readable
// through their accessors, as the last two checks show.
TEST_F(HouseholdTest, VehicleFieldMapLeavesOutAnnualMileageAndRepairShopAddress) {
  auto shop = std::make_shared<AddressObj>("1 Garage Rd");
  // The dates all differ, so two exchanged date fields cannot pass unnoticed wherever a value is
  // checked.
  VehicleObj car("Civic", "2001", "Jane", "ABC123", "1/1/2004", "May", "40000", "2/2/2003", "38000", "12000",
                 "Joe's", Value(shop), "M-1", "3/3/2004", "4/4/2003", "5/5/2003", "6/6/2003");
  Value d = car.toDict();
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"VehicleName", "Model", "PrimDriver", "RegNo", "RegExpDate",
                                                 "InspectMonth", "CurrMilage", "LastServiceDate",
                                                 "LastServiceMilage", "RepairShop", "AaaMemberNo",
                                                 "AaaMemberExpDate", "lastOil", "lastTire", "lastRotate"}));
  EXPECT_EQ(d.asMap()->get("VehicleName"), Value("Civic"));
  EXPECT_EQ(d.asMap()->get("Model"), Value("2001"));
  // The last argument arriving at the last key shows that leaving out two fields has not shifted
  // the later ones.
  EXPECT_EQ(d.asMap()->get("lastRotate"), Value("6/6/2003"));
  EXPECT_EQ(car.annualMilage(), Value("12000"));
  // The record pointer is compared: the vehicle refers to the given address object, not to a copy.
  EXPECT_EQ(car.repairShopAdd().asRecord(), shop);
}

// The schedule is the last argument and the last key. The address before it is passed as None and
// must stay None, not become empty text.
TEST_F(HouseholdTest, ReligionFieldMapCarriesTheGroupSchedule) {
  ReligionObj r("Jane", "Faith", "Rev. Smith", "555", "St. Mark", Value(), "Sundays 9a");
  Value d = r.toDict();
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"UserName", "ReligionName", "LeaderName", "LeaderPhone",
                                                 "PlaceOfWorkship", "Address", "GroupSchd"}));
  EXPECT_EQ(d.asMap()->get("GroupSchd"), Value("Sundays 9a"));
  EXPECT_EQ(d.asMap()->get("PlaceOfWorkship"), Value("St. Mark"));
  EXPECT_TRUE(d.asMap()->get("Address").isNone());
}

// One table covers the records whose fields are all exported. The vehicle has a test of its own
// because its map is shorter than its field list.
TEST_F(HouseholdTest, FieldMapKeysAndDefaults) {
  struct Case {
    std::shared_ptr<Record> record;
    // The map is stored next to the record because toDict is called on the concrete type before
    // the record is held by its base type.
    Value map;
    std::vector<std::string> keys;
    // The value expected under the first key, which shows whether a kind begins with empty text,
    // None or a given name.
    Value firstDefault;
  };
  auto address = std::make_shared<AddressObj>();
  auto pet = std::make_shared<PetObj>();
  auto health = std::make_shared<HealthObj>();
  auto school = std::make_shared<SchoolObj>();
  auto employment = std::make_shared<EmploymentObj>();
  // The only record in this table built with an argument, so its first value is "Sports" and not a
  // default.
  auto activity = std::make_shared<ActivityObj>("Sports");
  auto home = std::make_shared<HomeObj>();
  auto family = std::make_shared<FamilyDataObj>();
  Case cases[] = {
      {address,
       address->toDict(),
       {"Street", "City", "State", "Zip", "Country", "Phone", "CellPhone", "EMail", "AltEMail"},
       ""},
      {pet,
       pet->toDict(),
       {"PetName", "PetType", "Breed", "DOB", "Sex", "VetName", "VetPhone", "CollorID", "CollorExpDate",
        "NextVaccDate"},
       ""},
      {health, health->toDict(), {"PhysicianType", "PhysicianName", "PhysicianPhone"}, Value()},
      {school,
       school->toDict(),
       {"UserName", "schoolPhNo", "schoolName", "schooladdress", "teacherName", "teacherPhNo", "nurseName",
        "nursePhNo", "afterSchoolPrgNo", "afterSchoolPrgName", "afterSchooladdress"},
       ""},
      {employment,
       employment->toDict(),
       {"UserName", "workPhNo", "companyName", "companyAddress", "occupation", "workFaxNo", "workBeeperNo",
        "workEmail", "workSchd", "car", "train", "bus", "workAtHome", "travelSchd", "highRouteinfo"},
       ""},
      {activity, activity->toDict(), {"GroupName", "Interested", "Plays", "Favourites"}, "Sports"},
      {home,
       home->toDict(),
       {"Type", "Address", "Rental", "pool", "hottub", "ServiceObjArr", "TownHalladdress", "PolicePhNo",
        "LibraryPhNo"},
       ""},
      {family,
       family->toDict(),
       {"UserNames", "HomeObjArr", "PetObjArr", "HouseHoldArr", "AlarmObjArr"},
       Value()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(c.map), c.keys) << c.record->className();
    // Ties the map to the stored fields: a field added to one of these records without a key in
    // its map fails here.
    EXPECT_EQ(c.record->fields().size(), c.keys.size()) << c.record->className();
    // Entries keep the order in which keys were added, so index 0 is the first key of the list
    // above.
    EXPECT_EQ(c.map.asMap()->entries()[0].second, c.firstDefault) << c.record->className();
  }
  EXPECT_EQ(activity->gropuName(), Value("Sports"));
  // The first field of a school is empty text by default, but its address is None, so the defaults
  // are not uniform within one record.
  EXPECT_TRUE(school->schooladdress().isNone());
  EXPECT_TRUE(employment->companyAddress().isNone());
}

// None passed on purpose is kept, while an argument left out becomes empty text: City shows the
// first case and Country the second. The zip code is text, which preserves its leading zero.
TEST_F(HouseholdTest, AddressFieldsMayBeNothing) {
  AddressObj a("12 Elm St", Value(), Value(), "", "02139");
  Value d = a.toDict();
  EXPECT_TRUE(d.asMap()->get("City").isNone());
  EXPECT_EQ(d.asMap()->get("Zip"), Value("02139"));
  EXPECT_EQ(d.asMap()->get("Country"), Value(""));
}

// A new member has all the keys from the start. Nested records such as ReligionObj stay None until
// set, but the address book and the groups exist at once and are empty.
TEST_F(HouseholdTest, NewMemberRecordHasDefaultsAndItsOwnBookAndGroups) {
  auto jane = UserData::newMember("Jane", "");
  // Set before the map is taken, so the value appears under IconUrl, and so that changed() has an
  // assignment to report at the end.
  jane->setIconUrl("img/jane.png");
  Value d = jane->toDict();
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"FirstName",
                                                 "LastName",
                                                 "NickName",
                                                 "Dob",
                                                 "Sex",
                                                 "Major",
                                                 "IconUrl",
                                                 "PreferedColor",
                                                 "Ethnicity",
                                                 "ReligionObj",
                                                 "SchoolObj",
                                                 "HealthArr",
                                                 "Allergy",
                                                 "AddressArr",
                                                 "ActivitiesArr",
                                                 "VehicleArr",
                                                 "GroomingArr",
                                                 "AddressBook",
                                                 "Group",
                                                 "WirelessNo",
                                                 "HomeEmailid",
                                                 "DriversLicenseNo",
                                                 "DriversLicenseExpDt",
                                                 "EmploymentObj"}));
  EXPECT_EQ(d.asMap()->get("FirstName"), Value("Jane"));
  EXPECT_EQ(d.asMap()->get("LastName"), Value(""));
  EXPECT_EQ(d.asMap()->get("IconUrl"), Value("img/jane.png"));
  EXPECT_EQ(d.asMap()->get("PreferedColor"), Value(""));
  EXPECT_TRUE(d.asMap()->get("ReligionObj").isNone());
  EXPECT_TRUE(d.asMap()->get("Allergy").isNone());
  // The map carries the member's own address book record, so contacts added later are visible
  // through both.
  EXPECT_EQ(d.asMap()->get("AddressBook").asRecord(), jane->addressBookObj());
  EXPECT_TRUE(jane->addressBookObj()->contactNames().asList()->empty());
  EXPECT_TRUE(jane->groupObj()->groupList().asMap()->empty());
  // Each call must create a new book; with a shared one, John's contacts would also appear in
  // Jane's.
  EXPECT_NE(UserData::newMember("John", "")->addressBookObj(), jane->addressBookObj());
  EXPECT_TRUE(jane->changed());  // assigning a field marks the record
}

}  // namespace
}  // namespace domivo::records
