/*
 * Builds calendar entries of five kinds (one-off, repeating, chore, journal, list item) and checks
 * the field map each returns from toDict, the defaults of fields that were left out or stored long
 * ago, and the completion records of chores. The small builders below supply the type, period and
 * cancelled-day parts that the constructors and loadField take. Later tests cover the named lists
 * of an event container and the date comparison. The key lists are compared as ordered vectors, so
 * the order of a field map counts as much as its content. Tests that expect log text read it
 * through the shared fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/record.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

using testsupport::keysOf;
using testsupport::RecordsTest;

// The icon is fixed so that a field map with an EventIcon key can be checked against "icon.gif";
// the tag is what EventType should report.
Value typeOf(const char* tag) { return Value(std::make_shared<EventTypeObj>(tag, "icon.gif")); }

// A list of one period that starts and ends on the same day, repeating "1w" on "MWF". Tests that
// need a single period rather than a list take at(0) of it.
Value periods(const char* start = "7/4/2003") {
  return Value::newList(
      {Value(std::make_shared<EventPeriodObj>(start, "9:30a", start, "10:00a", "", "1w", "MWF"))});
}

// Only the four date and time arguments are given, with blank times, so the repeat fields of a
// cancelled day come from the defaults of EventPeriodObj.
Value cancelledDays() {
  return Value::newList({Value(std::make_shared<EventPeriodObj>("7/11/2003", " ", "7/11/2003", " "))});
}

// Googletest makes a new fixture object for each test, so the lock member is taken before SetUp
// and released after TearDown, and covers the whole test body.
class CalendarRecordsTest : public RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // what a request holds while it works on the records
};

// Pins the exact keys and their order for each kind. A key that is added, dropped, renamed or
// moved fails here, even if its value is right.
TEST_F(CalendarRecordsTest, FieldMapKeysOfEveryKind) {
  auto place = Value(std::make_shared<PlaceObj>("Gym"));
  auto users = Value::newList({"Jane"});
  const std::vector<std::string> head = {"EventName", "EventDesc", "EventType"};
  const std::vector<std::string> times = {"StartDate", "StartTime", "EndDate", "EndTime"};
  const std::vector<std::string> repeat = {"RepeatType", "RepeatDays"};
  const std::vector<std::string> ids = {"UsersArray", "EventID", "Comments"};
  const std::vector<std::string> schedules = {"RepeatingSchedule", "FreeFormSchedule", "ExceptDates"};
  const std::vector<std::string> completion = {"Points", "CompletedFlag", "TrackFlag", "CarryoverFlag"};
  // Appends the groups in the order given: head, {"EventIcon"} and times make 3 + 1 + 4 = 8 keys,
  // with EventIcon fourth.
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Holding each entry as an EventObj lets one loop serve all kinds. Among the expected keys,
  // journals and list items have no EventIcon, and a list item's "details" and "location" are
  // lower case, unlike the "Details" of a journal and the "Location" of an appointment.
  struct Case {
    std::shared_ptr<EventObj> entry;
    std::vector<std::string> keys;
  } cases[] = {
      {std::make_shared<SimpleEntryObj>("Dentist", "Dentist", typeOf("SimpleEntry"),
                                        periods().asList()->at(0), place, "", users, "1057312800.0", "",
                                        "Mom", "Dad", "Dad"),
       join({head,
             {"EventIcon"},
             times,
             {"Location", "PlaceType"},
             ids,
             {"WhoWith", "WhoDropsOff", "WhoPicksUp"}})},
      {std::make_shared<RepeatingEntryObj>("Soccer", "Soccer", typeOf("RepeatingEntry"), periods(), place, "",
                                           users, "1057312800.01", "", "Mom", "Dad", "", "", cancelledDays()),
       join({head,
             {"EventIcon"},
             times,
             repeat,
             {"Location", "PlaceType"},
             ids,
             {"WhoDropsOff", "WhoPicksUp"},
             schedules})},
      {std::make_shared<ChoreObj>("Dishes", "Dishes", typeOf("Chore"), periods(), users, "1057312800.02"),
       join({head, {"EventIcon"}, times, repeat, ids, schedules, completion})},
      {std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"), periods(), users, 1057312800.03),
       join({head, times, repeat, ids, schedules, {"FromWho", "Details", "DisplayFlag"}})},
      {std::make_shared<ListMakerItem>("Milk", "Milk", typeOf("ListMakerItem"), periods(), users,
                                       "1057312800.04"),
       join({head,
             times,
             repeat,
             ids,
             schedules,
             completion,
             {"DisplayFlag", "Invitation", "Holiday", "Reminder", "Category", "details", "location",
              "TaskFlag", "tableEventId"}})},
  };
  for (const auto& c : cases) {
    Value d = c.entry->toDict();
    EXPECT_EQ(keysOf(d), c.keys) << c.entry->className();
    // The map carries the tag text of the type, not the EventTypeObj itself.
    EXPECT_EQ(d.asMap()->get("EventType"), c.entry->typeTag()) << c.entry->className();
    // This compares list pointers, so the map must hold the very list that was passed in, not an
    // equal copy.
    EXPECT_EQ(d.asMap()->get("UsersArray").asList(), users.asList()) << c.entry->className();
  }
}

TEST_F(CalendarRecordsTest, FieldMapValuesComeFromTheRightParts) {
  // The period starts on 7/1/2003 and the cancelled day is 7/11/2003, so a value taken from the
  // wrong part shows up as the wrong date.
  RepeatingEntryObj soccer("Soccer", "Soccer", typeOf("RepeatingEntry"), periods("7/1/2003"),
                           Value(std::make_shared<PlaceObj>("Park")), "", Value::newList({"Jane"}), "1.0",
                           "bring ball", "Mom", "Dad", "", "", cancelledDays());
  Value d = soccer.toDict();
  ValueMap& m = *d.asMap();
  EXPECT_EQ(m.get("EventIcon"), Value("icon.gif"));
  EXPECT_EQ(m.get("StartDate"), Value("7/1/2003"));
  EXPECT_EQ(m.get("StartTime"), Value("9:30a"));
  EXPECT_EQ(m.get("RepeatType"), Value("1w"));
  EXPECT_EQ(m.get("RepeatDays"), Value("MWF"));
  EXPECT_EQ(m.get("Location"), Value("Park"));
  // The place was made with a name only, so its type reads as an empty string rather than none.
  EXPECT_EQ(m.get("PlaceType"), Value(""));
  // A repeating entry keeps its periods in a list, so the single-period accessor answers an empty
  // string.
  EXPECT_EQ(soccer.eventPeriod(), Value(""));
  Value except = m.get("ExceptDates");
  ASSERT_EQ(except.asList()->size(), 1u);
  // Each cancelled period becomes a map of its own with seven keys, including Duration, which the
  // entry's own map leaves out.
  EXPECT_EQ(keysOf(except.asList()->at(0)),
            (std::vector<std::string>{"StartDate", "StartTime", "EndDate", "EndTime", "Duration",
                                      "RepeatType", "RepeatDays"}));
  EXPECT_EQ(except.asList()->at(0).asMap()->get("StartDate"), Value("7/11/2003"));

  // No list of cancelled days reads as none.
  ChoreObj chore("Dishes", "Dishes", typeOf("Chore"), periods());
  EXPECT_EQ(chore.toDict().asMap()->get("ExceptDates"), Value::newList());
}

// A completion map handed to the constructor is dropped: the entry starts with an empty map that
// is also a different object from the one given.
TEST_F(CalendarRecordsTest, CompletionMapAlwaysStartsEmpty) {
  Value given = Value::newMap({{"jane", Value::newList({"7/4/2003"})}});
  ChoreObj chore("Dishes", "", typeOf("Chore"), periods(), Value(), "1", "", Value(), Value(), Value(), 3,
                 given);
  ListMakerItem item("Milk", "", typeOf("ListMakerItem"), periods(), Value(), "2", "", Value(), Value(),
                     Value(), 1, given);
  // The casts give both pointers one type, which the braced list needs in order to be looped over.
  for (const ChoreObj* e : {static_cast<const ChoreObj*>(&chore), static_cast<const ChoreObj*>(&item)}) {
    EXPECT_TRUE(e->completedFlag().asMap()->empty()) << e->className();
    EXPECT_NE(e->completedFlag().asMap(), given.asMap()) << e->className();
  }
  // Two entries must not share one map, or checking off one would show on the other.
  EXPECT_NE(chore.completedFlag().asMap(), item.completedFlag().asMap());
}

TEST_F(CalendarRecordsTest, DefaultsOfTheEntryKinds) {
  ChoreObj chore("c");
  EXPECT_EQ(chore.trackFlag(), Value(0));
  EXPECT_EQ(chore.carryoverFlag(), Value(0));
  EXPECT_TRUE(chore.points().isNone());
  EXPECT_EQ(chore.eventPlace(), Value(""));
  EXPECT_EQ(chore.contactRole(), Value(""));

  // "weekly" sits in the repeating schedule argument, and the item still reads none for it.
  ListMakerItem item("i", "", Value(), Value(), Value(), "", "", "weekly");
  // A list item defaults to one point, while a plain chore has none.
  EXPECT_EQ(item.points(), Value(1));
  EXPECT_TRUE(item.category().isNone());
  EXPECT_TRUE(item.repeatingSchedule().isNone());  // never kept
  EXPECT_EQ(item.taskFlag(), Value("0"));
  for (const char* flag : {"trackFlag", "carryoverFlag", "invitation", "holiday", "reminder", "displayFlag"})
    EXPECT_EQ(item.get(flag), Value(0)) << flag;

  Journal journal("j", "", Value(), Value(), Value(), 12.5, "", "weekly");
  EXPECT_TRUE(journal.repeatingSchedule().isNone());
  EXPECT_EQ(journal.fromWho(), Value(""));
  EXPECT_EQ(journal.displayFlag(), Value(0));
  // The id was given as a number and stays one; it is not turned into text.
  EXPECT_EQ(journal.eventID(), Value(12.5));
}

TEST_F(CalendarRecordsTest, AListItemStoredBeforeTheLaterFieldsReadsTheirDefaults) {
  // Starts from a record made by class name and fills it field by field, as a stored record would
  // be, so the defaults of the full constructor are not what is tested.
  RecordPtr item = makeRecord("ListMakerItem");
  ASSERT_NE(item, nullptr);
  // What an old store holds: the fields up to the display flag.
  item->loadField("eventName", "Milk");
  item->loadField("eventType", typeOf("ListMakerItem"));
  item->loadField("eventPeriodArr", periods());
  item->loadField("category", "Groceries");
  Value d = std::dynamic_pointer_cast<ListMakerItem>(item)->toDict();
  EXPECT_EQ(d.asMap()->get("details"), Value(""));
  EXPECT_EQ(d.asMap()->get("location"), Value(""));
  // The kind is checked as well as the value because a newly constructed item holds the text "0"
  // here, while one stored without the field reads the integer 0.
  EXPECT_TRUE(d.asMap()->get("TaskFlag").isInt());
  EXPECT_EQ(d.asMap()->get("TaskFlag"), Value(0));
  EXPECT_EQ(d.asMap()->get("tableEventId"), Value(""));
  EXPECT_EQ(d.asMap()->get("Category"), Value("Groceries"));
}

// Appointments and repeating entries stored before they could carry a reminder read as having none,
// and answer the field map they always did; a timed reminder adds "Reminder" at the end.
TEST_F(CalendarRecordsTest, ReminderOfAppointmentsAndRepeatingEntries) {
  // The two classes keep their time under different field names: one period for an appointment, a
  // list of periods for a repeating entry.
  struct Case {
    const char* className;
    const char* tag;
    const char* periodField;
  } cases[] = {{"SimpleEntryObj", "SimpleEntry", "eventPeriod"},
               {"RepeatingEntryObj", "RepeatingEntry", "eventPeriodArr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    RecordPtr old = makeRecord(c.className);
    ASSERT_NE(old, nullptr);
    // What an old store holds: the fields it had, none named "reminder".
    std::vector<Record::Field> fields;
    // Copies every field except the reminder, so the record lacks the field altogether rather than
    // holding an empty one.
    for (const auto& f : old->fields()) {
      if (f.first != "reminder") fields.push_back(f);
    }
    old->replaceFields(std::move(fields));
    old->loadField("eventName", "Swim");
    old->loadField("eventType", typeOf(c.tag));
    old->loadField("eventPlace", Value(std::make_shared<PlaceObj>("Pool")));
    // The std::string makes this a comparison of text; two plain char pointers would be compared
    // by address.
    old->loadField(c.periodField,
                   c.periodField == std::string("eventPeriod") ? periods().asList()->at(0) : periods());
    auto entry = std::dynamic_pointer_cast<EventObj>(old);
    ASSERT_NE(entry, nullptr);
    // Taken before any reminder is set, this is the baseline for both the unchanged and the
    // extended key lists below.
    const Value before = entry->toDict();
    EXPECT_EQ(before.asMap()->find(Value("Reminder")), nullptr);

    RecordPtr fresh = makeRecord(c.className);
    EXPECT_FALSE(fresh->hasField("reminder"));  // no reminder: the field is not held at all
    // None of these may add a key. "-PT5M" is among them although it has the same shape as the
    // "-PT10M" accepted below, so the shape alone does not make a reminder timed.
    for (const char* notTimed : {"0", "1", "Birthday", "Anniversary", "-PT5M"}) {
      entry->set("reminder", notTimed);
      EXPECT_EQ(keysOf(entry->toDict()), keysOf(before)) << notTimed;
    }
    entry->set("reminder", "-PT10M");
    const Value after = entry->toDict();
    std::vector<std::string> keys = keysOf(before);
    keys.push_back("Reminder");
    EXPECT_EQ(keysOf(after), keys);
    EXPECT_EQ(after.asMap()->get("Reminder"), Value("-PT10M"));
  }
}

// The position is an index into the named list. Starting from [b], 0 gives [a, b], -1 appends z, 2
// gives [a, b, m, z], and 99, past the end, appends as well.
TEST_F(CalendarRecordsTest, AddCategoryListPositions) {
  EventListObj events;
  auto item = [](const char* name) { return Value(std::make_shared<ListMakerItem>(name)); };
  auto names = [&](const char* list) {
    std::vector<std::string> out;
    for (const Value& v : *events.categoryList().asMap()->get(list).asList())
      out.push_back(v.as<ListMakerItem>()->eventName().asString());
    return out;
  };
  events.addCategoryList("Groceries", item("b"), 5);  // a new list holds just the record
  EXPECT_EQ(names("Groceries"), std::vector<std::string>{"b"});
  events.addCategoryList("Groceries", item("a"), 0);
  events.addCategoryList("Groceries", item("z"), -1);
  events.addCategoryList("Groceries", item("m"), 2);
  events.addCategoryList("Groceries", item("end"), 99);
  EXPECT_EQ(names("Groceries"), (std::vector<std::string>{"a", "b", "m", "z", "end"}));

  Value milk = item("milk");
  events.addEvent("1057312800.0", milk);
  events.addCategoryList("Chores", milk, -1);
  // Both places must hold the same record, not copies, so that a change made through the event
  // list shows in the category list.
  EXPECT_EQ(events.categoryList().asMap()->get("Chores").asList()->at(0).asRecord(),
            events.eventList().asMap()->get("1057312800.0").asRecord());
  events.removeCategoryList("Chores");
  // Removing a list that does not exist must pass quietly, and removing "Chores" takes away only
  // the list: the event itself stays, as checked below.
  events.removeCategoryList("NoSuchList");
  EXPECT_FALSE(events.categoryList().asMap()->has("Chores"));
  EXPECT_TRUE(events.eventList().asMap()->has("1057312800.0"));
  EXPECT_EQ(events.getPercentage(), Value(0.0));
  EXPECT_TRUE(events.getPercentage().isDouble());
}

TEST_F(CalendarRecordsTest, CheckingAndUncheckingAChore) {
  ChoreObj chore("Dishes", "", typeOf("Chore"), periods());
  // Names are folded to lower case when stored, so "Jane" and "JANE" both add to the list under
  // "jane". Reading does not fold: asking for "Jane" throws KeyError.
  chore.setChoreCompleted("7/4/2003", "Jane", "7/4/2003");
  chore.setChoreCompleted("7/5/2003", "JANE", "7/5/2003");
  Value shared = chore.toDict().asMap()->get("CompletedFlag");
  EXPECT_EQ(shared.asMap(), chore.completedFlag().asMap());  // the map itself, not a copy
  EXPECT_EQ(chore.getChoreStatus("", "jane"), Value::newList({"7/4/2003", "7/5/2003"}));
  EXPECT_THROW(chore.getChoreStatus("", "Jane"), KeyError);

  // The text "false" as the third argument unchecks: it takes the date in the first argument out
  // of the person's list.
  chore.setChoreCompleted("7/4/2003", "jane", "false");
  EXPECT_EQ(chore.getChoreStatus("", "jane"), Value::newList({"7/5/2003"}));
  EXPECT_TRUE(logTexts().empty());

  // Unchecking a date that is not there changes nothing and logs the failure.
  chore.setChoreCompleted("7/9/2003", "jane", "false");
  chore.setChoreCompleted("7/9/2003", "john", "false");
  EXPECT_EQ(chore.getChoreStatus("", "jane"), Value::newList({"7/5/2003"}));
  // A failed uncheck must not leave an empty list behind for a person who had none.
  EXPECT_FALSE(chore.completedFlag().asMap()->has("john"));
  const std::string failure = "error :  class  ChoreObj;  method   setChoreCompleted;";
  // Each failure logs two texts, the error and then where it happened, so the two failed calls
  // give four.
  EXPECT_EQ(logTexts(), (std::vector<std::string>{"ValueError ==> list.remove(x): x not in list", failure,
                                                  "ValueError ==> list.remove(x): x not in list", failure}));
}

TEST_F(CalendarRecordsTest, CarryOverEntriesKeepOneValue) {
  // The flag counts as set both as a number and as text.
  for (Value flag : {Value(1), Value("1")}) {
    ListMakerItem item("Milk", "", typeOf("ListMakerItem"), periods(), Value(), "", "", Value(), Value(),
                       Value(), 1, Value(), 0, flag);
    // With carry-over on, "false" is stored as the value instead of removing a date, and the next
    // call replaces it. The list holds the third argument, so "7/4/2003" does not appear in it.
    item.setChoreCompleted("7/4/2003", "Jane", "false");
    EXPECT_EQ(item.getChoreStatus("", "jane"), Value::newList({"false"}));
    item.setChoreCompleted("7/4/2003", "Jane", "7/6/2003");
    EXPECT_EQ(item.getChoreStatus("", "jane"), Value::newList({"7/6/2003"}));
  }
  EXPECT_TRUE(logTexts().empty());
}

// Parts are compared as numbers, year first, then month, then day: "07/04/2003" equals "7/4/2003",
// and 12/1 comes after 2/1 although "1" sorts before "2" as text.
TEST_F(CalendarRecordsTest, CompareDate) {
  struct Case {
    const char* date;
    const char* compdate;
    int want;
  } cases[] = {
      {"7/4/2003", "07/04/2003", 0}, {"7/5/2003", "7/4/2003", 1},  {"7/4/2003", "7/5/2003", -1},
      {"1/1/2004", "12/31/2003", 1}, {"12/1/2003", "2/1/2003", 1}, {"2/28/2003", "3/1/2003", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChoreObj::compareDate(c.date, c.compdate), c.want) << c.date << " " << c.compdate;
  // Too few parts, another separator, a part that is no number, too many parts and empty text each
  // throw rather than compare as some date.
  for (const char* bad : {"7/4", "7-4-2003", "7/x/2003", "7/4/2003/1", ""})
    EXPECT_THROW(ChoreObj::compareDate(bad, "7/4/2003"), ValueError) << bad;
}

}  // namespace
}  // namespace domivo::records
