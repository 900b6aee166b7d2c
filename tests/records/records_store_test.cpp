// Every record class through the real store file: written by a commit, read back by a new connection.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <typeinfo>

#include "odb/store.h"
#include "records/addressbook/address_book_obj.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/lists/category.h"
#include "records/lists/list_maker_item.h"
#include "records/lists/list_map_obj.h"
#include "records/location/location_history_obj.h"
#include "records/location/location_obj.h"
#include "records/records.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

using testsupport::RecordsTest;

// Same classes, same fields in the same order, equal values, all the way down.
void expectSame(const Value& a, const Value& b, const std::string& path) {
  // The kinds must match before the branches below read both sides as the same kind. A failed
  // ASSERT leaves only this call, so the caller goes on to the next field or element. The walk
  // keeps no note of records it has seen, so the values must not contain cycles.
  ASSERT_EQ(a.kind(), b.kind()) << path;
  if (a.isRecord()) {
    const Record& x = *a.asRecord();
    const Record& y = *b.asRecord();
    ASSERT_EQ(x.className(), y.className()) << path;
    // Read back as its own class, not as a plain record of that name.
    ASSERT_EQ(typeid(x), typeid(y)) << path << " " << x.className();
    // Checked before the loop so that indexing the second record by the first one's positions
    // stays in range.
    ASSERT_EQ(x.fields().size(), y.fields().size()) << path << " " << x.className();
    for (size_t i = 0; i < x.fields().size(); ++i) {
      ASSERT_EQ(x.fields()[i].first, y.fields()[i].first) << path;
      // The path grows on the way down, by ".name" for a field, "[0]" for a list element and
      // "{groc}" for a map key, so a failure says where the two values part.
      expectSame(x.fields()[i].second, y.fields()[i].second, path + "." + x.fields()[i].first);
    }
  } else if (a.isList()) {
    ASSERT_EQ(a.asList()->size(), b.asList()->size()) << path;
    for (size_t i = 0; i < a.asList()->size(); ++i)
      expectSame(a.asList()->at(i), b.asList()->at(i), path + "[" + std::to_string(i) + "]");
  } else if (a.isMap()) {
    ASSERT_EQ(a.asMap()->size(), b.asMap()->size()) << path;
    // Entries are paired by position, so a map must come back in the order it was stored, not just
    // with the same keys.
    for (size_t i = 0; i < a.asMap()->size(); ++i) {
      const auto& [ka, va] = a.asMap()->entries()[i];
      const auto& [kb, vb] = b.asMap()->entries()[i];
      ASSERT_EQ(ka, kb) << path;
      // The kind of a key matters too: the events below are filed under text such as "5.0" and, in
      // one case, under the number 4.5.
      ASSERT_EQ(ka.kind(), kb.kind()) << path;
      expectSame(va, vb, path + "{" + ka.str() + "}");
    }
  } else {
    // EXPECT rather than ASSERT, as nothing after it depends on the plain values being equal.
    EXPECT_EQ(a, b) << path;
  }
}

// Passing a shared pointer by name shares the record instead of copying it, so calling this twice
// on one pointer puts the same record in two places.
Value rec(RecordPtr r) { return Value(std::move(r)); }

// Starts and ends on the given day. An empty day, as the list item below uses, leaves the dates
// blank but keeps the times and the repeat fields.
Value period(const char* day) {
  return rec(std::make_shared<EventPeriodObj>(day, "9:30a", day, "10:00a", "", "1w", "MWF"));
}

class RecordsStoreTest : public RecordsTest {
 protected:
  // Closes the process connection and opens the file again.
  std::shared_ptr<PersistentMap> reopen() {
    // Dropping the process connection makes the next getConn open a new one, so what is read
    // afterwards comes from the file and not from objects still in memory. Roots obtained earlier
    // belong to the old connection.
    odb::resetConnectionForTesting();
    odb::Connection* conn = odb::getConn();
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // null is returned; the callers assert on the root themselves.
    EXPECT_NE(conn, nullptr);
    return conn ? conn->root() : nullptr;
  }
};

// Fills one root with a household, a member, a calendar, lists and places, commits it, reopens the
// file and compares each tree with the one still held in memory.
TEST_F(RecordsStoreTest, EveryClassRoundTrips) {
  MutexLock lock(odb::storeMutex());
  auto root = odb::getConn()->root();
  auto type = [](const char* tag) { return rec(std::make_shared<EventTypeObj>(tag, "i.gif")); };
  auto address = [](const char* street) {
    return rec(std::make_shared<AddressObj>(street, "Springfield", Value(), "USA", "62701", "555-0100"));
  };

  // Household and a member with every kind of sub-record.
  auto home = std::make_shared<HomeObj>(
      0, address("1 Main St"), "", 0, 0,
      Value::newList({rec(std::make_shared<ServiceObj>("Plumber", "Joe", address("")))}), Value(), "911",
      "555");
  auto family =
      std::make_shared<FamilyDataObj>(Value::newList({"Jane", "john"}), Value::newList({rec(home)}),
                                      Value::newList({rec(std::make_shared<PetObj>("Rex", "Dog"))}));
  auto jane = UserData::newMember("Jane", "Doe");
  jane->setReligionObj(
      rec(std::make_shared<ReligionObj>("Jane", "Faith", "", "", "", address("2 Church"), "Sun")));
  jane->setSchoolObj(rec(std::make_shared<SchoolObj>("Jane", "555", "Elm School", address("3 Elm"))));
  jane->setHealthArr(Value::newList({rec(std::make_shared<HealthObj>("Primary Care Physician", "Dr. Who"))}));
  jane->setAllergy(Value::newMap({{"General", "nuts"}}));
  jane->setActivitiesArr(Value::newList({rec(std::make_shared<ActivityObj>(
      "Sports", Value::newList({"soccer"}), Value::newList({"tennis"}), Value::newList()))}));
  jane->setVehicleArr(Value::newList({rec(std::make_shared<VehicleObj>("Civic", "2001"))}));
  jane->setEmploymentObj(rec(std::make_shared<EmploymentObj>("Jane", "555", "Acme", address("4 Work Rd"))));
  // The key "DoeJohn555" ties three steps together: the contact is filed under it, the group below
  // lists it, and the search after reopening must return it.
  jane->addressBookObj()->addSetupContact(
      "DoeJohn555", std::make_shared<Contact>("Doe", "John", "", "", "", "", "", "", "", "", "555"));
  jane->groupObj()->addGroup("Family", Value::newList({"DoeJohn555"}));
  jane->groupObj()->addCreatedDate("Family", "05 Mar 2003 14:07:09 ");

  // The calendar.
  auto events = std::make_shared<EventListObj>();
  events->addEvent("1.0",
                   rec(std::make_shared<SimpleEntryObj>(
                       "Dentist", "Dentist", type("SimpleEntry"), period("7/4/2003"),
                       rec(std::make_shared<PlaceObj>("Clinic")), "", Value::newList({"Jane"}), "1.0")));
  // Carries both a period list and a list of cancelled days, so periods nested in two different
  // fields go through the file.
  events->addEvent(
      "2.0", rec(std::make_shared<RepeatingEntryObj>(
                 "Soccer", "Soccer", type("RepeatingEntry"), Value::newList({period("7/1/2003")}),
                 rec(std::make_shared<PlaceObj>("Park")), "", Value::newList({"Jane"}), "2.0", "", "Mom",
                 "Dad", "", "", Value::newList({period("7/8/2003")}))));
  auto chore =
      std::make_shared<ChoreObj>("Dishes", "Dishes", type("Chore"), Value::newList({period("7/1/2003")}),
                                 Value::newList({"Jane"}), "3.0", "", Value(), "", Value::newList(), 2);
  // Checking the chore off puts an entry in its completion map, so a filled map is stored and not
  // just the empty one it starts with.
  chore->setChoreCompleted("7/1/2003", "Jane", "7/1/2003");
  events->addEvent("3.0", rec(chore));
  // This event is filed under the number 4.5 while the others use text, to show that a numeric key
  // survives the file as a number.
  events->addEvent(
      4.5, rec(std::make_shared<Journal>("Diary", "Diary", type("Journal"),
                                         Value::newList({period("7/2/2003")}), Value::newList({"Jane"}), 4.5,
                                         "", Value(), "", Value::newList(), "Mom", 1, "text")));
  auto milk = std::make_shared<ListMakerItem>("Milk", "Milk", type("ListMakerItem"),
                                              Value::newList({period("")}), Value::newList({"Jane"}), "5.0");
  milk->setCategory("Groceries");
  events->addEvent("5.0", rec(milk));
  // The same pointer goes into the event list and the category list, which sets up the check below
  // that one shared record comes back as one object.
  events->addCategoryList("Groceries", rec(milk), -1);
  events->setPerc(37.5);

  auto lists = std::make_shared<Category>();
  lists->addlist("Groceries", rec(std::make_shared<CategoryItem>("Groceries", "groc", "", "Jane", "",
                                                                 "Private", "", "No", "Yes")));
  auto shortKeys = std::make_shared<listMapObj>();
  shortKeys->addmapList("groc", "Groceries");
  auto places = std::make_shared<LocationObj>();
  places->addLocation("Park");
  auto history = std::make_shared<LocationHistoryObj>();
  history->addToHistory("Soccer", "Mom", "Park");

  // These values keep the original records alive after the old connection is gone, so they can
  // serve as the expected side of the comparison.
  const std::pair<const char*, Value> entries[] = {
      {"Family", rec(family)},
      {"Jane", rec(jane)},
      {"Events", rec(events)},
      {"listEvents", rec(lists)},
      {"listMapObj", rec(shortKeys)},
      {"Locations", rec(places)},
      {"LocationsHistory", rec(history)},
  };
  for (const auto& [key, value] : entries) root->setItem(key, value);
  // Everything above changed only objects in memory; this commit is what puts them where the new
  // connection can find them.
  odb::getConn()->commit();

  auto again = reopen();
  ASSERT_NE(again, nullptr);
  for (const auto& [key, value] : entries) {
    ASSERT_TRUE(again->has_key(key)) << key;
    expectSame(value, again->getItem(key), key);
    EXPECT_NE(again->getItem(key).asRecord(), value.asRecord()) << key;  // really read back
  }

  // Read back as their own classes, with one object for a record held in two places.
  auto storedEvents = again->getItem("Events").as<EventListObj>();
  auto storedMilk = storedEvents->eventList().asMap()->get("5.0").as<ListMakerItem>();
  // Compares record pointers. Equal but separate copies would pass expectSame, which looks at
  // values alone, and fail here.
  EXPECT_EQ(storedEvents->categoryList().asMap()->get("Groceries").asList()->at(0).asRecord(), storedMilk);
  EXPECT_TRUE(storedEvents->eventList().asMap()->has(4.5));
  // The date was checked off for "Jane" and is read under "jane", the folded name it was stored
  // by.
  EXPECT_EQ(storedEvents->eventList().asMap()->get("3.0").as<ChoreObj>()->getChoreStatus("", "jane"),
            Value::newList({"7/1/2003"}));
  auto storedJane = again->getItem("Jane").as<UserData>();
  // The search ignores case: "doe" finds the key that starts with "Doe".
  EXPECT_EQ(storedJane->addressBookObj()->getContactListStartingWith("doe"), Value::newList({"DoeJohn555"}));
  EXPECT_EQ(storedMilk->toDict().asMap()->get("TaskFlag"), Value("0"));
}

// The records are committed once while still unchanged. The contacts and the completed chore come
// after that with no commit in the test, so they reach the file only if addContact and
// setChoreCompleted commit by themselves.
TEST_F(RecordsStoreTest, OperationsThatCommitReachTheFile) {
  {
    // The inner block releases the lock and drops the root and the local records before the file
    // is reopened, so the second half starts from the file alone.
    MutexLock lock(odb::storeMutex());
    auto root = odb::getConn()->root();
    auto jane = UserData::newMember("Jane", "");
    auto events = std::make_shared<EventListObj>();
    auto chore = std::make_shared<ChoreObj>("Dishes", "", Value(), Value(), Value::newList({"Jane"}), "1.0");
    events->addEvent("1.0", rec(chore));
    root->setItem("Jane", rec(jane));
    root->setItem("Events", rec(events));
    odb::getConn()->commit();

    // Added out of order and in mixed case to test the sorting. The names must read back as Adams,
    // baker, Brown, carter; plain byte order would put Brown before baker.
    for (const char* key : {"carter", "Brown", "Adams", "baker"})
      jane->addressBookObj()->addContact(key, std::make_shared<Contact>(key, ""));
    // The chore was made without a type or a period, and checking it off must work all the same.
    chore->setChoreCompleted("7/4/2003", "Jane", "7/4/2003");
  }
  MutexLock lock(odb::storeMutex());
  auto root = reopen();
  ASSERT_NE(root, nullptr);
  auto book = root->getItem("Jane").as<UserData>()->addressBookObj();
  EXPECT_EQ(book->contactNames(), Value::newList({"Adams", "baker", "Brown", "carter"}));
  // The one letter "b" has to match both cases and keep the sorted order.
  EXPECT_EQ(book->getContactListStartingWith("b"), Value::newList({"baker", "Brown"}));
  auto chore = root->getItem("Events").as<EventListObj>()->eventList().asMap()->get("1.0").as<ChoreObj>();
  EXPECT_EQ(chore->getChoreStatus("", "jane"), Value::newList({"7/4/2003"}));
}

}  // namespace
}  // namespace domivo::records
