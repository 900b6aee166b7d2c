// The household detail pages: employment, school, pets, vehicles, homes, interests, religion.
//
// Each save reads every row first and collects the record changes; only when every row could be
// read are the changes made and the page detail stored, in one commit. A row that fails leaves the
// records and the page detail as they were.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "handler/setup/address_lines.h"
#include "handler/setup/page_entries.h"
#include "handler/setup/setup_internal.h"
#include "odb/root_keys.h"
#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/record_ops.h"
#include "records/root_keys.h"

namespace domivo::handler::setup {
namespace {

using Changes = std::vector<std::function<void()>>;
using UserPtr = std::shared_ptr<records::UserData>;

// The number of characters of a zip code.
constexpr size_t kZipLength = 5;

// The seven services of a home, in the order they are stored: {service type, row field}.
constexpr std::pair<const char*, const char*> kHomeServices[] = {
    {"House Cleaner", "housecleanerdtl"}, {"Lawn Moving", "lawnmovingdtl"},
    {"Lawn Service", "lawnname"},         {"Tree Service", "treeservicename"},
    {"Plumber Service", "plumbername"},   {"Handyman Service", "handymanname"},
    {"Pool Service", "poolservicename"}};

// The member record of a name, or nullptr when the store has none.
UserPtr memberOrNull(const Value& name) REQUIRES(odb::storeMutex()) {
  // Members share the root map with the store's own fixed keys, so the name goes through
  // checkedMemberName before it is used as a root key. A missing member is reported as nullptr, so
  // each page can decide whether that is an error.
  const std::string& text = checkedMemberName(name);
  auto root = odb::storeRoot();
  if (!root->has_key(text)) return nullptr;
  return root->getItem(text).as<records::UserData>();
}

// For pages that cannot go on without the member's record. The KeyError leaves the row loop before
// runAll, so one unknown name stops the whole save with no planned change made.
UserPtr requireMember(const Value& name) REQUIRES(odb::storeMutex()) {
  UserPtr user = memberOrNull(name);
  if (!user) throw KeyError("no member record: " + name.str());
  return user;
}

// nullptr means that no household record has been stored yet. The callers then skip the household
// part of their change and still store the page detail.
std::shared_ptr<records::FamilyDataObj> householdOrNull() REQUIRES(odb::storeMutex()) {
  auto root = odb::storeRoot();
  if (!root->has_key(records::kFamily)) return nullptr;
  return root->getItem(records::kFamily).as<records::FamilyDataObj>();
}

// Position i of a [name, phone] list; "" when the list is shorter.
Value pairAt(const Value& pair, int64_t i) {
  const ValueList& list = *pair.asList();
  // The size is cast to a signed type so that it compares correctly with i. For a list holding
  // only "Ann", position 0 gives "Ann" and position 1 gives "", so a missing phone is stored as
  // empty text.
  return static_cast<int64_t>(list.size()) > i ? list.at(i) : Value("");
}

// A place sent as address lines: a street line, then "city, state zip", then (optionally) the name of
// the place (company, school, programme, repair shop, place of worship). The zip is the five
// characters after the state and its blank.
struct Place {
  bool given = false;  // the lines were not empty
  Value name = "";
  Value address;  // AddressObj, or nothing when no lines were given
};

// Street, city and state come from splitAddressLines; the zip is cut out here from the second
// line. The phone goes into the address record only, so with no lines it is not part of the
// result, and a caller that needs it anyway must pass it on itself, as the employment and school
// pages do. For "12 Oak St", "Springfield, IL 62704", "Acme" the result has zip "62704" and name
// "Acme".
Place readPlace(const Value& lines, const Value& phone) {
  Place place;
  const ValueList& list = *lines.asList();
  // No lines is a valid answer for an optional place: the name stays "" and the address stays
  // none, and callers store both as they are.
  if (list.empty()) return place;
  // The split result is held in a named value because parts refers to the map inside it and is
  // used until the address is built.
  const Value split = splitAddressLines(lines);
  const ValueMap& parts = *split.asMap();
  std::string zip;
  // With a street line alone there is nothing to take a zip from, and it stays "".
  if (list.size() >= 2) {
    const std::string_view second = list.at(1).asString();
    // Keeps what follows the city's comma: "Springfield, IL 62704" leaves " IL 62704". When there
    // is no comma, npos + 1 wraps to 0 and the whole line is kept.
    std::string_view rest = second.substr(second.find(',') + 1);
    const size_t next = rest.find(',');
    // A further comma ends the state and zip part, so "Springfield, IL 62704, USA" still leaves "
    // IL 62704".
    if (next != std::string_view::npos) rest = rest.substr(0, next);
    // The trim must come before the search for a blank, or the blank after the city's comma would
    // be taken for the one between state and zip.
    rest = trim(rest);
    const size_t blank = rest.find(' ');
    // In "IL 62704" the blank is at 2, so five characters are taken from 3. A longer code such as
    // "62704-1234" is cut to "62704", a shorter one is taken as it is, and a state with no blank
    // after it leaves the zip empty.
    if (blank != std::string_view::npos) zip = std::string(rest.substr(blank + 1, kZipLength));
  }
  place.given = true;
  // The name is the third line, so it is set only when a street and a city line precede it.
  if (list.size() >= 3) place.name = list.at(2).asString();
  place.address = Value(std::make_shared<records::AddressObj>(parts.get("Street"), parts.get("City"),
                                                              parts.get("State"), "", zip, phone));
  return place;
}

// The pieces of text between its commas.
std::vector<std::string> commaPieces(std::string_view text) {
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    // At the last piece comma is npos, which substr takes as "up to the end". Empty pieces are
    // kept: "a,,b" gives three, "a," gives two and "" gives one, so the result is never empty.
    // Blanks around a comma stay in the pieces.
    pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

// Checks that the field which identifies a row is text before it is used as a member name or as a
// page detail key. The reference returned points into the row, so it is valid only as long as the
// row is.
const Value& rowName(const ValueMap& row, const char* field) {
  const Value& name = row.get(field);
  if (!name.isString())
    throw TypeError(std::string("\"") + field + "\" is not a text but " + name.kindName());
  return name;
}

// Makes the planned changes in the order they were added, which saveVehicleInfo depends on.
// Nothing here undoes a change when a later one throws, so whatever can fail on bad input belongs
// in the reading phase, not in a change.
void runAll(const Changes& changes) {
  for (const auto& change : changes) change();
}

// Walks a page's rows in order: perRow(row, key) reads each row (and plans its change), then the row is
// kept whole in the page detail under its key field.
template <class PerRow>
void readRows(const ValueList& rows, const char* keyField, ValueMap& detail, PerRow&& perRow)
    REQUIRES(odb::storeMutex()) {
  // perRow runs before the row is kept, and an exception from it ends the loop. The detail map is
  // still local to the save at that point, so a half-filled one is simply dropped.
  for (const Value& item : rows) {
    const ValueMap& row = *item.asMap();
    const Value& key = rowName(row, keyField);
    perRow(row, key);
    detail.set(key, item);
  }
}

// Stores the page detail under the page name and commits: the last step of every page save.
Value storePage(records::SetupPageListObj& setup, const Value& pageName, std::shared_ptr<ValueMap> detail)
    REQUIRES(odb::storeMutex()) {
  // Record changes must be made before this call, because the one commit that follows is what
  // stores them together with the page detail. The page name is handed back as the answer of the
  // save.
  setup.addPageDetail(pageName, Value(std::move(detail)));
  records::commitCurrent();
  return pageName;
}

}  // namespace

// The rows come as two lists, employment first and school second, both keyed by "UserName". A
// member without a record is no error here: the row is kept in the page detail and no record is
// changed.
Value SetupHandler::saveEmploymentInfo(const Value& pageName, const Value& rows) {
  return operation("saveEmploymentInfo", "saving the employment page", [&]() REQUIRES(odb::storeMutex()) {
    const ValueList& parts = *rows.asList();
    const ValueList& employment = *parts.at(0).asList();
    const ValueList& school = *parts.at(1).asList();
    auto detail = std::make_shared<ValueMap>();
    Changes changes;
    readRows(employment, "UserName", *detail,
             [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
               const Value phone = row.get("workphno");
               // The phone is used twice, in the company's address and in the employment record,
               // so it is kept there even when no address lines were sent.
               const Place company = readPlace(row.get("companyadd"), phone);
               const Value occupation = row.get("occupation");
               if (UserPtr user = memberOrNull(name)) {
                 auto record = std::make_shared<records::EmploymentObj>(name, phone, company.name,
                                                                        company.address, occupation);
                 // The lambda holds shared pointers by value, since the locals of this row are
                 // gone when runAll calls it. It puts a newly built record in place of the
                 // member's employment record instead of editing the old one.
                 changes.push_back([user, record] { user->setEmploymentObj(Value(record)); });
               }
             });
    // School rows are read before any employment change is made, so a bad school row also stops
    // the employment changes.
    readRows(school, "UserName", *detail,
             [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
               const Value phone = row.get("schoolphno");
               const Place place = readPlace(row.get("schooladd"), phone);
               if (UserPtr user = memberOrNull(name)) {
                 auto record = std::make_shared<records::SchoolObj>(name, phone, place.name, place.address);
                 // This sets the school record that saveSchoolInfo later requires and fills in
                 // with teacher, nurse and programme.
                 changes.push_back([user, record] { user->setSchoolObj(Value(record)); });
               }
             });
    runAll(changes);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

// Adds the optional details to employment records that exist already and turns each member's
// travel schedule into chores. The identifiers of those chores are stored beside the page, so the
// next save can remove them before adding the new ones.
Value SetupHandler::saveOptEmploymentInfo(const Value& pageName, const Value& rows) {
  return operation("saveOptEmploymentInfo", "saving the optional employment page",
                   [&]() REQUIRES(odb::storeMutex()) {
                     // The page name is checked first because the key of the identifier list is
                     // built from its text.
                     if (!pageName.isString())
                       throw TypeError(std::string("a page name is a text, not ") + pageName.kindName());
                     const std::string idsKey = pageName.asString() + kEventIdsSuffix;
                     auto setup = getSetupObj();
                     records::EventListPtr events = storedEvents();
                     // On a first save no identifiers are stored, and the default of none tells
                     // the plan that there is nothing to remove. The last argument is none because
                     // these chores are in no category list. events may be null here, which the
                     // plan allows.
                     EntryPlan plan(events.get(), setup->pageList().asMap()->get(idsKey, Value()), Value());
                     auto detail = std::make_shared<ValueMap>();
                     Changes changes;
                     // The order of these names fixes the indexes used below: v[0] is "workfaxno"
                     // and v[8] is "highrouteinfo". A field added or moved here needs the same
                     // change in the setter calls.
                     static constexpr const char* kFields[] = {"workfaxno",  "workbeepno", "workemail",
                                                               "car",        "train",      "bus",
                                                               "workathome", "travelschd", "highrouteinfo"};
                     readRows(*rows.asList(), "UserName", *detail,
                              [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
                                // Unlike on the employment page, a name without a member record
                                // fails the whole save.
                                UserPtr user = requireMember(name);
                                std::vector<Value> v;
                                for (const char* field : kFields) v.push_back(row.get(field));
                                for (const Value& travel : entriesInOrder(row.get("travelschdarr"))) {
                                  const EntryRow entry = readEntryRow(travel);
                                  // The identifier is taken first because the chore carries it as
                                  // well as being filed under it. add only queues the chore; the
                                  // event list is changed by apply, after all rows have been read.
                                  const Value id = plan.nextId();
                                  plan.add(makeChore(entry, id), id);
                                  plan.remember(id);
                                }
                                // A member without an employment record still gets the travel
                                // chores and the page detail; only the nine field changes are left
                                // out.
                                if (const Value& job = user->employmentObj(); job.isRecord()) {
                                  auto e = job.as<records::EmploymentObj>();
                                  changes.push_back([e, v] {
                                    e->setWorkFaxNo(v[0]);
                                    e->setWorkBeeperNo(v[1]);
                                    e->setWorkEmail(v[2]);
                                    e->setCar(v[3]);
                                    e->setTrain(v[4]);
                                    e->setBus(v[5]);
                                    e->setWorkAtHome(v[6]);
                                    e->setTravelSchd(v[7]);
                                    e->setHighRouteinfo(v[8]);
                                  });
                                }
                              });
                     runAll(changes);
                     // The event list is created only when there is something to put in it, so a
                     // save without travel entries does not add an empty one to the root.
                     if (!events && plan.size() > 0) {
                       events = std::make_shared<records::EventListObj>();
                       odb::storeRoot()->setItem(records::kEvents, Value(events));
                     }
                     // Runs even when no chore was planned, as long as an event list exists,
                     // because the chores of the previous save must go when the page is sent
                     // without them.
                     if (events) plan.apply(*events);
                     // Stored ahead of storePage so that the identifiers and the chores they name
                     // fall into the same commit.
                     setup->addPageDetail(idsKey, plan.newIds());
                     return storePage(*setup, pageName, detail);
                   });
}

// Fills in school records made earlier by the employment page. It edits them in place, so the
// school's own name, phone and address stay. A member without a record, or without a school
// record, fails the whole save.
Value SetupHandler::saveSchoolInfo(const Value& pageName, const Value& rows) {
  return operation("saveSchoolInfo", "saving the school page", [&]() REQUIRES(odb::storeMutex()) {
    auto detail = std::make_shared<ValueMap>();
    Changes changes;
    readRows(*rows.asList(), "UserName", *detail,
             [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
               UserPtr user = requireMember(name);
               const Value& schoolValue = user->schoolObj();
               if (!schoolValue.isRecord())
                 throw AttributeError("the member " + name.str() + " has no school record");
               auto school = schoolValue.as<records::SchoolObj>();
               const Value teacher = row.get("teacherdtl");
               const Value nurse = row.get("nursedtl");
               const Value phone = row.get("prgphno");
               const Place programme = readPlace(row.get("prgadd"), phone);
               // Teacher and nurse each come as a [name, phone] list, unpacked here into four
               // values. The lambda below copies the array, so it does not depend on the row.
               Value values[] = {pairAt(teacher, 0), pairAt(teacher, 1), pairAt(nurse, 0), pairAt(nurse, 1)};
               changes.push_back([school, values, phone, programme] {
                 school->setTeacherName(values[0]);
                 school->setTeacherPhNo(values[1]);
                 school->setNurseName(values[2]);
                 school->setNursePhNo(values[3]);
                 school->setAfterSchoolPrgNo(phone);
                 // When no programme lines were sent, this sets the address to none and the name
                 // below to "", which clears what an earlier save stored. The phone is kept
                 // separately and does not depend on the address.
                 school->setAfterSchooladdress(programme.address);
                 school->setAfterSchoolPrgName(programme.name);
               });
             });
    runAll(changes);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

// The rows become a new list that replaces the household's pets, so a pet left out of the page is
// removed. No Changes are needed: until the list is complete only local values are touched.
Value SetupHandler::savePetInfo(const Value& pageName, const Value& rows) {
  return operation("savePetInfo", "saving the pet page", [&]() REQUIRES(odb::storeMutex()) {
    auto detail = std::make_shared<ValueMap>();
    Value pets = Value::newList();
    readRows(
        *rows.asList(), "PetName", *detail,
        [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
          const Value vet = row.get("veterinariandtl");
          pets.asList()->append(Value(std::make_shared<records::PetObj>(
              name, row.get("pettype"), row.get("breed"), row.get("dob"), row.get("sex"), pairAt(vet, 0),
              pairAt(vet, 1), row.get("collarid"), row.get("collarexpdt"), row.get("nextvaccinationpdt"))));
        });
    // Without a household record the pets are kept in the page detail alone.
    if (auto household = householdOrNull()) household->setPetObjArr(pets);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

// Rebuilds the vehicle lists of the household's members from the page: first every listed member
// gets an empty list, then each vehicle is added to its primary driver's list.
Value SetupHandler::saveVehicleInfo(const Value& pageName, const Value& rows) {
  return operation("saveVehicleInfo", "saving the vehicle page", [&]() REQUIRES(odb::storeMutex()) {
    Changes changes;
    if (auto household = householdOrNull(); household && household->userNames().isList()) {
      // These changes are planned before the rows are read, so runAll empties the lists before any
      // vehicle is appended. The other way round, the new vehicles would be wiped. A member who
      // has no vehicle on the page ends with an empty list.
      for (const Value& name : *household->userNames().asList()) {
        UserPtr user = requireMember(name);
        changes.push_back([user] { user->setVehicleArr(Value::newList()); });
      }
    }
    auto detail = std::make_shared<ValueMap>();
    readRows(*rows.asList(), "vechicleName", *detail,
             [&](const ValueMap& row, const Value& title) REQUIRES(odb::storeMutex()) {
               // The title holds year and model: "2015,Civic" gives year "2015" and model "Civic",
               // while "Civic" alone is taken as the model with an empty year. With more than one
               // comma both stay empty, and the full title remains only as the row's key.
               std::vector<std::string> pieces = commaPieces(title.asString());
               Value model = "";
               Value year = "";
               if (pieces.size() == 2) {
                 year = pieces[0];
                 model = pieces[1];
               } else if (pieces.size() == 1) {
                 model = pieces[0];
               }
               const Value driver = row.get("primarydriver");
               const Place shop = readPlace(row.get("repshopadd"), row.get("repshopno"));
               auto vehicle = std::make_shared<records::VehicleObj>(
                   model, year, driver, row.get("regno"), row.get("regexpdt"), row.get("inspmonth"),
                   row.get("currmileage"), row.get("lastservicedt"), row.get("lastservicemileage"),
                   row.get("annualmileage"), shop.name, shop.address, row.get("aaamembership"),
                   row.get("aaaexpdt"), row.get("lastOil"), row.get("lastTire"), row.get("lastRotate"));
               // A driver that is not text or has no member record gets no vehicle change; the row
               // then lives in the page detail only. The type is tested before memberOrNull is
               // called.
               if (UserPtr user = driver.isString() ? memberOrNull(driver) : nullptr) {
                 changes.push_back([user, vehicle] {
                   // The driver may be a member outside the household's list, whose vehicles were
                   // not reset above and may not be a list yet.
                   if (!user->vehicleArr().isList()) user->setVehicleArr(Value::newList());
                   user->vehicleArr().asList()->append(Value(vehicle));
                   // The append changes the list inside the record without going through a setter,
                   // so the record is marked as changed explicitly.
                   user->markChanged();
                 });
               }
             });
    runAll(changes);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

// Homes have no name to serve as a key, so this page does not use readRows: a home's position is
// both its number in the record and, as text, its key in the page detail. The new list replaces
// the household's homes.
Value SetupHandler::saveHomeInfo(const Value& pageName, const Value& rows) {
  return operation("saveHomeInfo", "saving the home page", [&]() REQUIRES(odb::storeMutex()) {
    auto detail = std::make_shared<ValueMap>();
    Value homes = Value::newList();
    const ValueList& list = *rows.asList();
    for (size_t i = 0; i < list.size(); ++i) {
      const ValueMap& row = *list.items()[i].asMap();
      const Place home = readPlace(row.get("homeadd"), row.get("phno"));
      Value services = Value::newList();
      // Each home gets all seven services in table order, even those left blank, which have an
      // empty name and phone. A service's phone is stored in an address record whose other fields
      // are empty.
      for (const auto& [type, field] : kHomeServices) {
        const Value who = row.get(field);
        auto address = std::make_shared<records::AddressObj>("", "", "", "", "", pairAt(who, 1));
        services.asList()->append(
            Value(std::make_shared<records::ServiceObj>(type, pairAt(who, 0), Value(address))));
      }
      homes.asList()->append(Value(std::make_shared<records::HomeObj>(static_cast<int64_t>(i), home.address,
                                                                      "", 0, 0, services, Value(), "", "")));
      // Keys are the texts "0", "1" and so on, following the order of the rows.
      detail->set(std::to_string(i), list.items()[i]);
    }
    if (auto household = householdOrNull()) household->setHomeObjArr(homes);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

Value SetupHandler::saveInterestInfo(const Value& pageName, const Value& rows) {
  return operation("saveInterestInfo", "saving the interest page", [&]() REQUIRES(odb::storeMutex()) {
    auto detail = std::make_shared<ValueMap>();
    Changes changes;
    readRows(*rows.asList(), "UserName", *detail,
             [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
               const Value recreation = row.get("recreation");
               // The list is in the fixed order Sports, Recreation, Music and replaces the
               // member's activities as a whole. The recreation text fills two fields of its
               // entry, the ones that hold watched and played sports in the first.
               Value interests = Value::newList(
                   {Value(std::make_shared<records::ActivityObj>(
                        "Sports", row.get("sportswatched"), row.get("sportsplayed"), row.get("favathletes"))),
                    Value(std::make_shared<records::ActivityObj>("Recreation", recreation, recreation, "")),
                    Value(std::make_shared<records::ActivityObj>("Music", row.get("typeofmusic"), "",
                                                                 row.get("musicarts")))});
               if (UserPtr user = memberOrNull(name)) {
                 changes.push_back([user, interests] { user->setActivitiesArr(interests); });
               }
             });
    runAll(changes);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

// Besides religion, the rows carry the member's physician, allergies and driving licence, and all
// of it is written to the member record. A name without a record fails the whole save.
Value SetupHandler::saveReligiousInfo(const Value& pageName, const Value& rows) {
  return operation("saveReligiousInfo", "saving the religion page", [&]() REQUIRES(odb::storeMutex()) {
    auto detail = std::make_shared<ValueMap>();
    Changes changes;
    readRows(*rows.asList(), "UserName", *detail,
             [&](const ValueMap& row, const Value& name) REQUIRES(odb::storeMutex()) {
               UserPtr user = requireMember(name);
               const Value physician = row.get("physician");
               const Value allergies = row.get("allergies");
               const Value licence = row.get("drivelicence");
               const Value leader = row.get("leadername");
               // No phone is sent for the place of worship, so its address gets an empty one.
               const Place worship = readPlace(row.get("worshipadd"), "");
               auto health = std::make_shared<records::HealthObj>("Primary Care Physician",
                                                                  pairAt(physician, 0), pairAt(physician, 1));
               auto religion = std::make_shared<records::ReligionObj>(
                   name, row.get("afflitation"), pairAt(leader, 0), pairAt(leader, 1), worship.name,
                   worship.address, row.get("religiouschl"));
               const Value licenceNo = pairAt(licence, 0);
               const Value licenceExpiry = pairAt(licence, 1);
               // Everything is captured by copy because the values read above are locals of this
               // row, and the change runs only after all rows have been read.
               changes.push_back([=] {
                 // The health list is replaced by one with the primary care physician as its
                 // single entry.
                 user->setHealthArr(Value::newList({Value(health)}));
                 if (user->allergy().isMap()) {
                   // The other entries of the member's allergy map stay.
                   user->allergy().asMap()->set("General", allergies);
                   // The map was changed in place, so the record has to be marked here; the other
                   // branch goes through a setter instead.
                   user->markChanged();
                 } else {
                   user->setAllergy(Value::newMap({{"General", allergies}}));
                 }
                 user->setDriversLicenseNo(licenceNo);
                 user->setDriversLicenseExpDt(licenceExpiry);
                 user->setReligionObj(Value(religion));
               });
             });
    runAll(changes);
    return storePage(*getSetupObj(), pageName, detail);
  });
}

}  // namespace domivo::handler::setup
