// The calendar handler's entry changes against a real store file: every result is read back from the
// file after the connection is closed and opened again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/lists/list_maker_item.h"
#include "records/location/location_history_obj.h"
#include "records/location/location_obj.h"
#include "testing/records_fixture.h"

namespace domivo::handler::calendar {
namespace {

using records::ChoreObj;
using records::EventListObj;
using records::EventPeriodObj;
using records::EventTypeObj;
using records::ListMakerItem;

constexpr double kT = 1781234567.25;  // a time value with an exact two-digit fraction
// SaveEvent files its entries under such a text, whereas a journal entry's key is the number
// itself. Looking up the wrong kind finds nothing.
const std::string kTText = "1781234567.25";

// Value does the formatting, so a computed time such as kT + 1 is turned into its key,
// "1781234568.25", without a second number format in the tests.
std::string idText(double t) { return Value(t).str(); }

Value members() { return Value::newList({"Ann", "Bob"}); }

// Event value arrays as the clients send them.
Value simpleValues(const Value& id = "0", const char* date = "7/4/2026", const char* start = "9:00a") {
  // Twelve slots: title, tag, date, start and end time, place, members, identifier in slot 7, then
  // the texts and people. Identifier "0" asks for a new entry; another one names the entry to
  // change. Slot 9 ends up as the field "WhoWith".
  return Value::newList({"Dentist", "SimpleEntry", date, start, "10:00a", "Main St", members(), id,
                         "bring card", "Dr. Lee", "Ann", "Bob"});
}
Value repeatingValues(const Value& id = "0", const char* title = "Soccer",
                      const char* tag = "RepeatingEntry") {
  // The first twelve slots match those of an appointment. After them come the last day in slot 12
  // and the weekdays in slot 13, without which no schedule can be built.
  return Value::newList({title, tag, "7/1/2026", "4:00p", "5:30p", "Field 3", members(), id, "cleats", "",
                         "Ann", "Bob", "8/31/2026", "Mon,Wed", ""});
}
Value listItemValues(const Value& id = "0", const char* title = "Milk", const char* override = "") {
  // This is the full array of 25 slots. The tests depend on slot 15 for the description, 20 for
  // the reminder, 21 for the points, 22 for the list name, 23 for an override of that name and 24
  // for the details.
  return Value::newList({title,
                         "ListMakerItem",
                         "7/2/2026",
                         " ",
                         " ",
                         "",
                         members(),
                         id,
                         "2%",
                         "",
                         "",
                         "",
                         "7/2/2026",
                         "",
                         "",
                         "skimmed",
                         1,
                         1,
                         0,
                         0,
                         1,
                         3,
                         "Groceries",
                         override,
                         "the blue one"});
}

// Changes go through the handler's request entry point, as a client's would, and are then checked
// on a container read afresh from the file. What the handler altered only in memory does not pass.
class CalendarChangesTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    handler_ = std::make_unique<CalendarHandler>();
  }
  void TearDown() override {
    // The clock and the script runner are set through static calls and would outlive the test.
    // Empty functions take the replacements away again, so a frozen time does not reach the next
    // test.
    clock::setForTesting({});
    records::datescript::setRunnerForTesting({});
    handler_.reset();
  }

  // Puts a new, empty container under the key, so a test that loops over cases can call this again
  // to start each one with an empty calendar.
  void seedEvents() { testsupport::seedRootKeys({{"Events", Value(std::make_shared<EventListObj>())}}); }

  Value call(const std::string& method, Value args) {
    // The lock is held just for the one request. Tests that touch the store themselves do so in a
    // block that ends before the next call().
    MutexLock lock(odb::storeMutex());
    return handler_->processRequest(method, args);
  }
  Value save(Value values, Value secs) { return call("SaveEvent", Value::newList({values, secs})); }

  // The event container as stored in the file.
  std::shared_ptr<EventListObj> stored() {
    MutexLock lock(odb::storeMutex());
    // Dropping the connection first forces a read from the file. A container fetched earlier does
    // not follow later changes, so tests call stored() again after each one.
    odb::resetConnectionForTesting();
    return odb::getConn()->root()->getItem("Events").as<EventListObj>();
  }
  // Each stored entry's key and field map, as text, for comparing whole stores.
  std::string snapshot() {
    auto events = stored();
    std::string out;
    for (const auto& [key, entry] : *events->eventList().asMap()) {
      out += key.repr() + " " + entry.as<records::EventObj>()->toDict().repr() + "\n";
    }
    for (const auto& [name, items] : *events->categoryList().asMap()) {
      out += name.repr() + ":";
      // For the list orders the identifiers are enough, since the fields are already in the lines
      // above. They are written in list order, so a mere reordering changes the text as well.
      for (const Value& item : *items.asList()) out += " " + item.as<records::EventObj>()->eventID().repr();
      out += "\n";
    }
    return out;
  }
  static Value dict(const std::shared_ptr<EventListObj>& events, const Value& key) {
    return events->eventList().asMap()->get(key).as<records::EventObj>()->toDict();
  }
  static Value field(const Value& map, const char* key) { return map.asMap()->get(key); }
  // Keys are turned into text, so a number key and its text form look alike here. Where the
  // difference matters, the tests ask the map itself.
  std::vector<std::string> storedKeys() {
    std::vector<std::string> keys;
    for (const Value& k : stored()->eventList().asMap()->keys()) keys.push_back(k.str());
    return keys;
  }
  bool logged(const std::string& line) const {
    auto lines = logTexts();
    // The whole line has to match, including the uneven spacing that differs from one method's
    // message to the next.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // From here on each reading of the clock gives the same instant, so several changes compete for
  // one identifier. TearDown() sets the clock going again.
  static void freezeClock(double t) {
    clock::setForTesting([t] { return t; });
  }

  std::unique_ptr<CalendarHandler> handler_;
};

// SaveEvent answers the time value for each tag, even for "Chore" and "Journal", where it creates
// nothing. The answer alone therefore does not prove that an entry was stored.
TEST_F(CalendarChangesTest, NewEntriesAreStoredUnderTheirTimeValue) {
  seedEvents();
  struct Case {
    Value values;
    const char* wantClass;  // nullptr: nothing is created
  };
  const Case cases[] = {
      {simpleValues(), "SimpleEntryObj"},
      {repeatingValues(), "RepeatingEntryObj"},
      {listItemValues(), "ListMakerItem"},
      {repeatingValues("0", "Dishes", "Chore"), nullptr},
      {repeatingValues("0", "Diary", "Journal"), nullptr},
  };
  double t = kT;
  for (const Case& c : cases) {
    // Each case moves on by one second, also those that create nothing. The lookups after the loop
    // rely on this: the appointment is at kT + 1, the repeating entry at kT + 2, the list item at
    // kT + 3. Reordering the cases breaks them.
    t += 1;
    const std::string tag = c.values.asList()->at(1).asString();
    SCOPED_TRACE(tag);
    EXPECT_EQ(save(c.values, t), Value(t));
    auto events = stored();
    // The pointer from find() is null for a missing key, which lets the same lookup serve the
    // cases where no entry is expected.
    const Value* entry = events->eventList().asMap()->find(Value(idText(t)));
    if (c.wantClass == nullptr) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->asRecord()->className(), c.wantClass);
    Value d = entry->as<records::EventObj>()->toDict();
    EXPECT_EQ(field(d, "EventID"), Value(idText(t)));
    EXPECT_EQ(field(d, "EventType"), Value(tag));
    EXPECT_EQ(field(d, "EventDesc"), field(d, "EventName"));  // description is the title
    EXPECT_EQ(field(d, "UsersArray"), members());
  }
  auto events = stored();
  Value simple = dict(events, Value(idText(kT + 1)));
  EXPECT_EQ(field(simple, "EndDate"), Value("7/4/2026"));  // one day
  EXPECT_EQ(field(simple, "Location"), Value("Main St"));
  EXPECT_EQ(field(simple, "WhoWith"), Value("Dr. Lee"));
  Value repeating = dict(events, Value(idText(kT + 2)));
  EXPECT_EQ(field(repeating, "RepeatType"), Value("1w"));
  EXPECT_EQ(field(repeating, "RepeatDays"), Value("Mon,Wed"));
  EXPECT_EQ(field(repeating, "EndDate"), Value("8/31/2026"));
  Value item = dict(events, Value(idText(kT + 3)));
  EXPECT_EQ(field(item, "Category"), Value("Groceries"));
  EXPECT_EQ(field(item, "DisplayFlag"), Value(1));
  // The array carries "2%" in slot 8, but a new item does not keep it. Changing an existing item
  // does store it, as a later test shows.
  EXPECT_EQ(field(item, "Comments"), Value(""));
  EXPECT_EQ(field(item, "Points"), Value(3));
  // A new item is kept in the container only, not in its list's order.
  EXPECT_TRUE(events->categoryList().asMap()->empty());
}

TEST_F(CalendarChangesTest, NoneMeansNowAndATakenIdentifierIsNeverReused) {
  seedEvents();
  freezeClock(kT);
  EXPECT_EQ(save(simpleValues(), "None"), Value(kT));
  EXPECT_EQ(save(simpleValues(), "None"), Value(kT + 0.01));
  // A time given outright is treated like the clock's. With .25 and .26 taken, the entry moves on
  // to .27, and the answer tells the client which identifier was really used.
  EXPECT_EQ(save(repeatingValues(), kT), Value(kT + 0.02));
  EXPECT_EQ(storedKeys(), (std::vector<std::string>{kTText, "1781234567.26", "1781234567.27"}));
}

// A batch starts one hundredth after the clock's time, so the first identifier is .26 and not .25.
// The second batch would start there as well, but .26 and .27 are taken, so it gets .28 and .29.
TEST_F(CalendarChangesTest, InlineSaveGivesIdentifiersApartByAHundredth) {
  seedEvents();
  freezeClock(kT);
  // The lists are nested three deep: the request's arguments, the one argument holding the batch,
  // and the value array of each entry.
  EXPECT_EQ(call("inlineSaveEvent", Value::newList({Value::newList({simpleValues(), repeatingValues()})})),
            Value(1));
  EXPECT_EQ(storedKeys(), (std::vector<std::string>{"1781234567.26", "1781234567.27"}));
  // A second batch at the same instant continues after the identifiers in use.
  EXPECT_EQ(call("inlineSaveEvent", Value::newList({Value::newList({simpleValues(), simpleValues()})})),
            Value(1));
  EXPECT_EQ(storedKeys(),
            (std::vector<std::string>{"1781234567.26", "1781234567.27", "1781234567.28", "1781234567.29"}));
}

// With the clock frozen, a move, three copies and one later copy all start from kT, so each has to
// find the next free hundredth. If any of them took the clock's time as it stands, it would
// replace an entry made just before.
TEST_F(CalendarChangesTest, MoveAndCopyAtOneFrozenInstantMakeDistinctAppointments) {
  seedEvents();
  save(repeatingValues(), 1000.5);
  save(listItemValues(), 2000.5);
  freezeClock(kT);
  // The new day comes before the old one in the arguments: the occurrence of 7/8, a Wednesday in
  // the schedule, goes to 7/9.
  EXPECT_EQ(call("MoveEvent", Value::newList({"1000.5", "7/9/2026", "7/8/2026"})), Value(1));
  EXPECT_EQ(
      call("CopyEvent", Value::newList({"2000.5", Value::newList({"7/10/2026", "7/11/2026", "7/12/2026"})})),
      Value(1));

  auto events = stored();
  // The moved occurrence: an appointment on the new day, the old day cancelled in the entry.
  Value moved = dict(events, Value(kTText));
  // The moved day is now an entry of its own, with time, place and people taken over from the
  // repeating entry. "WhoWith" is empty because the repeating entry had nothing in that slot.
  EXPECT_EQ(field(moved, "EventType"), Value("SimpleEntry"));
  EXPECT_EQ(field(moved, "StartDate"), Value("7/9/2026"));
  EXPECT_EQ(field(moved, "StartTime"), Value("4:00p"));
  EXPECT_EQ(field(moved, "Location"), Value("Field 3"));
  EXPECT_EQ(field(moved, "WhoDropsOff"), Value("Ann"));
  EXPECT_EQ(field(moved, "WhoWith"), Value(""));
  Value cancelled = field(dict(events, Value("1000.5")), "ExceptDates");
  // A cancelled day is kept as a period whose start and end are the same date. The repeating entry
  // itself goes on for its other days.
  ASSERT_EQ(cancelled.asList()->size(), 1u);
  EXPECT_EQ(field(cancelled.asList()->at(0), "StartDate"), Value("7/8/2026"));
  EXPECT_EQ(field(cancelled.asList()->at(0), "EndDate"), Value("7/8/2026"));

  // The copies follow the moved appointment's identifier, one hundredth apart.
  const char* days[] = {"7/10/2026", "7/11/2026", "7/12/2026"};
  const char* ids[] = {"1781234567.26", "1781234567.27", "1781234567.28"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(ids[i]);
    Value copy = dict(events, Value(ids[i]));
    EXPECT_EQ(field(copy, "EventType"), Value("SimpleEntry"));
    EXPECT_EQ(field(copy, "StartDate"), Value(days[i]));
    EXPECT_EQ(field(copy, "EventName"), Value("Milk"));
    EXPECT_EQ(field(copy, "Location"), Value(""));  // nothing is copied from a list item's place
  }
  // Two originals, one moved day and three copies.
  EXPECT_EQ(events->eventList().asMap()->size(), 6u);

  // Copying again at the same instant takes the next free identifier instead of replacing a copy.
  EXPECT_EQ(call("CopyEvent", Value::newList({"2000.5", Value::newList({"7/13/2026"})})), Value(1));
  // The container read before the last copy does not show it, so it has to be fetched again.
  events = stored();
  EXPECT_EQ(events->eventList().asMap()->size(), 7u);
  EXPECT_EQ(field(dict(events, Value("1781234567.26")), "StartDate"), Value("7/10/2026"));
  EXPECT_EQ(field(dict(events, Value("1781234567.29")), "StartDate"), Value("7/13/2026"));
}

TEST_F(CalendarChangesTest, ChangingAnAppointmentOnlyOnItsOwnDay) {
  seedEvents();
  save(simpleValues(), kT);
  // The identifier in slot 7 turns the save into a change. The day is left at 7/4, since a change
  // is accepted only for the appointment's own day.
  Value sameDay = simpleValues(kTText, "7/4/2026", "11:00a");
  sameDay.asList()->at(0) = "Dentist (moved up)";
  sameDay.asList()->at(9) = "Dr. Park";
  // The time sent with a change is just answered back. The appointment stays under its old
  // identifier and gets no entry at 5.0.
  EXPECT_EQ(save(sameDay, 5.0), Value(5.0));
  Value d = dict(stored(), Value(kTText));
  EXPECT_EQ(field(d, "EventName"), Value("Dentist (moved up)"));
  EXPECT_EQ(field(d, "EventDesc"), Value("Dentist (moved up)"));
  EXPECT_EQ(field(d, "StartTime"), Value("11:00a"));
  EXPECT_EQ(field(d, "WhoWith"), Value("Dr. Park"));

  const std::string before = snapshot();
  // The answer looks like success although nothing was changed. Putting an appointment on another
  // day is the work of MoveEvent.
  EXPECT_EQ(save(simpleValues(kTText, "7/5/2026", "8:00a"), 6.0), Value(6.0));
  EXPECT_EQ(snapshot(), before);
}

// Here the time sent along does become the key: the entry under "1000.5" is replaced by one under
// kT. The cancelled days are not part of the value array, so the handler has to carry them over
// from the old entry, or 7/8 would come back.
TEST_F(CalendarChangesTest, ChangingARepeatingEntryGivesItANewIdentifierAndKeepsItsCancelledDays) {
  seedEvents();
  save(repeatingValues(), 1000.5);
  call("DeleteEvent", Value::newList({"1000.5", "7/8/2026", 2}));
  EXPECT_EQ(save(repeatingValues("1000.5", "Soccer practice"), kT), Value(kT));

  auto events = stored();
  EXPECT_FALSE(events->eventList().asMap()->has(Value("1000.5")));
  Value d = dict(events, Value(kTText));
  EXPECT_EQ(field(d, "EventName"), Value("Soccer practice"));
  EXPECT_EQ(field(d, "EventID"), Value(kTText));
  Value cancelled = field(d, "ExceptDates");
  ASSERT_EQ(cancelled.asList()->size(), 1u);
  EXPECT_EQ(field(cancelled.asList()->at(0), "StartDate"), Value("7/8/2026"));
}

// values padded to the full array (the list fields empty) with reminder in its slot.
Value withReminder(Value values, const Value& reminder) {
  // A twelve-slot appointment array grows by thirteen blank slots, and slot 20 then takes the
  // reminder. An array that is already full is not lengthened.
  ValueList& v = *values.asList();
  while (v.size() < 25) v.append("");
  v.at(20) = reminder;
  return values;
}

// The "Reminder" of a stored entry's field map, or nothing when the map has none.
Value reminderIn(const Value& map) {
  const Value* r = map.asMap()->find(Value("Reminder"));
  return r != nullptr ? *r : Value();
}

// A reminder is kept only if the handler accepts its value, after blanks around it are stripped.
// The shape alone does not decide: "-PT5M" is written like "-PT10M" and is still dropped. A
// rejected reminder does not make the save fail; the entry is stored without one.
TEST_F(CalendarChangesTest, AppointmentsAndRepeatingEntriesKeepOnlyATimedReminder) {
  seedEvents();
  struct Case {
    Value reminder;
    Value stored;  // the field map's "Reminder"; nothing: no key (and the record's field is 0)
  } cases[] = {
      {"-PT10M", "-PT10M"}, {" -P1D ", "-P1D"}, {"PT0M", "PT0M"},      {"-P1W", "-P1W"},   {"0", Value()},
      {1, Value()},         {"1", Value()},     {"Birthday", Value()}, {"-PT5M", Value()}, {"", Value()},
  };
  double t = kT;
  for (const Case& c : cases) {
    for (const Value& values : {simpleValues(), repeatingValues()}) {
      SCOPED_TRACE(values.asList()->at(1).str() + " " + c.reminder.repr());
      // Both kinds of entry go into one store for all the cases, so each save needs a time of its
      // own to get its own key.
      t += 1;
      ASSERT_EQ(save(withReminder(values, c.reminder), t), Value(t));
      const Value entry = stored()->eventList().asMap()->get(Value(idText(t)));
      EXPECT_EQ(reminderIn(entry.as<records::EventObj>()->toDict()), c.stored);
      const RecordPtr& record = entry.asRecord();
      // The record and its field map differ when there is no reminder: the map has no such key,
      // while the record holds 0. A record without the field at all is counted as 0 too.
      const Value held = record->hasField("reminder") ? record->get("reminder") : Value(0);
      EXPECT_EQ(held, c.stored.isNone() ? Value(0) : c.stored);
    }
  }
  // "Birthday" on an appointment makes no yearly entry: it is on its own day only.
  const Value view = call("getEventsForMonth", Value::newList({Value::newList({"ann"}), 7, 2027, "all"}));
  // July 2027 is a year after the appointments, and the repeating entries ended on 8/31/2026. Only
  // an entry that came back yearly could show up in this month.
  EXPECT_TRUE(view.asMap()->empty()) << view.repr();
}

TEST_F(CalendarChangesTest, AReminderOutlivesChangesThatSayNothingOfIt) {
  seedEvents();
  save(withReminder(simpleValues(), "-PT1H"), 1000.5);
  save(withReminder(repeatingValues(), "-P1D"), 2000.5);

  // Arrays that stop before the reminder's slot (the design's own forms) keep it.
  Value later = simpleValues("1000.5", "7/4/2026", "11:00a");
  // Twelve slots end well before slot 20, so the change says nothing about the reminder. A missing
  // slot has to be told apart from one that holds "0", which clears the reminder at the end of
  // this test.
  save(later, 5.0);
  EXPECT_EQ(reminderIn(dict(stored(), Value("1000.5"))), Value("-PT1H"));
  // The changed repeating entry gets a new identifier, so its reminder has to be carried to the
  // new record, like its cancelled days.
  EXPECT_EQ(save(repeatingValues("2000.5", "Soccer practice"), 3000.5), Value(3000.5));
  EXPECT_EQ(reminderIn(dict(stored(), Value("3000.5"))), Value("-P1D"));

  // A moved day and a copy carry it; a list item's non-timed reminder does not travel.
  freezeClock(kT);
  // The three new appointments take the identifiers in the order of these calls: the moved day
  // .25, the copy of the appointment .26, the copy of the list item .27. Saving the item in
  // between uses none of them, as it has its own time.
  call("MoveEvent", Value::newList({"3000.5", "7/9/2026", "7/8/2026"}));
  call("CopyEvent", Value::newList({"1000.5", Value::newList({"7/10/2026"})}));
  save(listItemValues(), 4000.5);  // its reminder slot holds 1
  call("CopyEvent", Value::newList({"4000.5", Value::newList({"7/11/2026"})}));
  auto events = stored();
  EXPECT_EQ(reminderIn(dict(events, Value(kTText))), Value("-P1D"));
  EXPECT_EQ(reminderIn(dict(events, Value("1781234567.26"))), Value("-PT1H"));
  EXPECT_EQ(reminderIn(dict(events, Value("1781234567.27"))), Value());
  EXPECT_EQ(reminderIn(dict(events, Value("4000.5"))), Value(1));  // the item keeps its own as sent

  // A full array without a timed reminder clears it.
  save(withReminder(simpleValues("1000.5"), "0"), 6.0);
  EXPECT_EQ(reminderIn(dict(stored(), Value("1000.5"))), Value());
}

// The change is made on "12.0", the middle one of three items, so losing its place in the order
// would show. The seeded values for progress, place and task flag differ from what the change
// should leave behind.
TEST_F(CalendarChangesTest, ChangingAListItemKeepsItsPlaceAndClearsItsProgress) {
  // A list of three items as the list operations keep it: each in the container and in the order.
  {
    auto events = std::make_shared<EventListObj>();
    for (const char* id : {"11.0", "12.0", "13.0"}) {
      auto item = std::make_shared<ListMakerItem>(
          std::string("item ") + id, "", Value(std::make_shared<EventTypeObj>("ListMakerItem", "")),
          Value::newList({Value(std::make_shared<EventPeriodObj>("7/2/2026", " ", "7/2/2026", " "))}),
          members(), id, "", Value(), "",
          Value::newList({Value(std::make_shared<EventPeriodObj>("7/3/2026", "", "7/3/2026"))}), 1, Value(),
          0, 0, 0, 0, 0, "Groceries", 0, "aisle 4", "", "1", "row-7");
      // One member has a completed day before the change, so the empty map expected later proves
      // that the completion was cleared and not just never set.
      item->completedFlag().asMap()->set("ann", Value::newList({"7/2/2026"}));
      // The same record goes into the container and into the list's order. A change has to alter
      // it in place: a new record in the container alone would leave the old one in the list.
      events->addEvent(id, Value(item));
      events->addCategoryList("Groceries", Value(item), -1);
    }
    testsupport::seedRootKeys({{"Events", Value(events)}});
  }
  // As with an appointment, the time sent is answered but not used; the item stays under "12.0".
  EXPECT_EQ(save(listItemValues("12.0", "Oat milk"), kT), Value(kT));

  auto events = stored();
  EXPECT_EQ(events->eventList().asMap()->size(), 3u);
  auto item = events->eventList().asMap()->get(Value("12.0")).as<ListMakerItem>();
  const ValueList& order = *events->categoryList().asMap()->get(Value("Groceries")).asList();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.at(1).asRecord(), item);  // the same record, in the same place
  Value d = item->toDict();
  EXPECT_EQ(field(d, "EventID"), Value("12.0"));
  EXPECT_EQ(field(d, "EventName"), Value("Oat milk"));
  // On a change the description comes from slot 15, whereas a new item gets its title as the
  // description.
  EXPECT_EQ(field(d, "EventDesc"), Value("skimmed"));
  EXPECT_EQ(field(d, "DisplayFlag"), Value(0));  // kept, not taken from the client
  EXPECT_EQ(field(d, "CompletedFlag"), Value::newMap());
  EXPECT_EQ(field(d, "location"), Value(""));
  EXPECT_EQ(field(d, "TaskFlag"), Value("0"));
  EXPECT_EQ(field(d, "details"), Value("the blue one"));
  EXPECT_EQ(field(d, "Comments"), Value("2%"));
  EXPECT_EQ(field(field(d, "ExceptDates").asList()->at(0), "StartDate"), Value("7/3/2026"));

  // An override list name moves the item to that list, at the place it had in its old list.
  EXPECT_EQ(save(listItemValues("12.0", "Oat milk", "Weekend"), kT), Value(kT));
  events = stored();
  // The item leaves its old list as well as entering the other one. No "Weekend" list was seeded,
  // so the move has to create it.
  EXPECT_EQ(events->categoryList().asMap()->get(Value("Groceries")).asList()->size(), 2u);
  EXPECT_EQ(events->categoryList().asMap()->get(Value("Weekend")).asList()->size(), 1u);
  // The override wins over slot 22, which still says "Groceries".
  EXPECT_EQ(field(dict(events, Value("12.0")), "Category"), Value("Weekend"));
}

TEST_F(CalendarChangesTest, ChangingAChoreKeepsItsIdentifierAndResetsItsWeights) {
  {
    auto events = std::make_shared<EventListObj>();
    auto chore = std::make_shared<ChoreObj>(
        Value("Dishes"), "kitchen", Value(std::make_shared<EventTypeObj>("Chore", "")),
        Value::newList({Value(std::make_shared<EventPeriodObj>("7/1/2026", "", "8/1/2026", ""))}), members(),
        "21.0", "", Value(), "",
        Value::newList({Value(std::make_shared<EventPeriodObj>("7/3/2026", "", "7/3/2026"))}), 5, Value(), 1,
        1);
    events->addEvent("21.0", Value(chore));
    testsupport::seedRootKeys({{"Events", Value(events)}});
  }
  // The array is a repeating entry's, tag included, and would lead to a new identifier if the tag
  // sent were believed. Since the stored tag decides, the chore stays under "21.0" and takes the
  // new title and weekdays. Its description "kitchen" is emptied, its 5 points go back to 1, and
  // the cancelled day stays.
  EXPECT_EQ(save(repeatingValues("21.0", "Dishes and pans", "RepeatingEntry"), kT), Value(kT));
  Value d = dict(stored(), Value("21.0"));
  EXPECT_EQ(field(d, "EventType"), Value("Chore"));  // the stored tag decides
  EXPECT_EQ(field(d, "EventName"), Value("Dishes and pans"));
  EXPECT_EQ(field(d, "EventDesc"), Value(""));
  EXPECT_EQ(field(d, "Points"), Value(1));
  EXPECT_EQ(field(d, "TrackFlag"), Value(0));
  EXPECT_EQ(field(d, "RepeatDays"), Value("Mon,Wed"));
  EXPECT_EQ(field(d, "ExceptDates").asList()->size(), 1u);
}

// Mode 2 cancels the given day and mode 1 removes the whole entry; another mode changes nothing
// but still answers 1. An appointment is removed whatever the mode. Removing a whole list item
// answers its identifier, where the other cases answer 1, so callers cannot test for 1 alone.
TEST_F(CalendarChangesTest, DeleteByKindAndMode) {
  struct Case {
    const char* name;
    Value values;
    Value mode;
    Value wantAnswer;
    bool wantGone;
    int wantCancelled;  // cancelled days after the call, when the entry stays
  };
  const Case cases[] = {
      {"appointment, any mode", simpleValues(), 7, 1, true, 0},
      {"repeating, this day", repeatingValues(), 2, 1, false, 1},
      {"repeating, this day as text", repeatingValues(), "2", 1, false, 1},
      {"repeating, whole entry", repeatingValues(), 1, 1, true, 0},
      {"repeating, other mode", repeatingValues(), 3, 1, false, 0},
      {"list item, this day", listItemValues(), 2, 1, false, 1},
      {"list item, whole item", listItemValues(), 1, "100.5", true, 0},
      {"list item, other mode", listItemValues(), 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty calendar for each case keeps "100.5" free, so the save does not move on to the next
    // hundredth.
    seedEvents();
    save(c.values, 100.5);
    EXPECT_EQ(call("DeleteEvent", Value::newList({"100.5", "7/15/2026", c.mode})), c.wantAnswer);
    auto events = stored();
    ASSERT_EQ(!events->eventList().asMap()->has(Value("100.5")), c.wantGone);
    if (c.wantGone) continue;
    Value cancelled = field(dict(events, Value("100.5")), "ExceptDates");
    ASSERT_EQ(cancelled.asList()->size(), static_cast<size_t>(c.wantCancelled));
    if (c.wantCancelled == 0) continue;
    Value day = cancelled.asList()->at(0);
    EXPECT_EQ(field(day, "StartDate"), Value("7/15/2026"));
    EXPECT_EQ(field(day, "EndDate"), Value("7/15/2026"));
    const bool listItem = c.values.asList()->at(1) == Value("ListMakerItem");
    // The cancelled day of a repeating entry carries the entry's weekdays along, whereas that of a
    // list item has none.
    EXPECT_EQ(field(day, "RepeatDays"), Value(listItem ? "" : "Mon,Wed"));
  }
}

TEST_F(CalendarChangesTest, DeletingAListItemTakesItOutOfEveryOrder) {
  seedEvents();
  save(listItemValues(), 100.5);
  {
    // Saving an item does not place it in any order, so the test puts it into two lists by hand.
    // The block releases the lock before the request below takes it.
    MutexLock lock(odb::storeMutex());
    auto events = odb::getConn()->root()->getItem("Events").as<EventListObj>();
    Value item = events->eventList().asMap()->get(Value("100.5"));
    events->addCategoryList("Groceries", item, -1);
    events->addCategoryList("Weekend", item, -1);
    odb::getConn()->commit();
  }
  EXPECT_EQ(call("DeleteEvent", Value::newList({"100.5", "7/15/2026", 1})), Value("100.5"));
  auto events = stored();
  // The lists themselves remain, only without the item.
  EXPECT_TRUE(events->categoryList().asMap()->get(Value("Groceries")).asList()->empty());
  EXPECT_TRUE(events->categoryList().asMap()->get(Value("Weekend")).asList()->empty());
}

TEST_F(CalendarChangesTest, MovingAnAppointmentChangesOnlyItsStartDate) {
  seedEvents();
  save(simpleValues(), 100.5);
  EXPECT_EQ(call("MoveEvent", Value::newList({"100.5", "7/6/2026", "7/4/2026"})), Value(1));
  auto events = stored();
  // The appointment is changed in place and keeps its identifier, unlike a moved day of a
  // repeating entry, which becomes a second entry.
  EXPECT_EQ(events->eventList().asMap()->size(), 1u);
  Value d = dict(events, Value("100.5"));
  EXPECT_EQ(field(d, "StartDate"), Value("7/6/2026"));
  EXPECT_EQ(field(d, "EndDate"), Value("7/4/2026"));
}

TEST_F(CalendarChangesTest, FailingChangesLogTheirLineAndLeaveTheStoreAsItWas) {
  struct Case {
    const char* method;
    Value args;
    const char* line;
  };
  // The cases fail at different depths. Identifier 99.0 is not stored, a two-slot array ends
  // before its identifier, and a twelve-slot repeating array names the stored entry but lacks the
  // last day and weekdays in slots 12 and 13. That third one matters most, because the change
  // replaces the old entry and must not remove it before the new one can be built.
  const Case cases[] = {
      {"SaveEvent", Value::newList({simpleValues("99.0"), kT}),
       "error :  class   calendarHandler ; method  SaveEvent ;"},
      {"SaveEvent", Value::newList({Value::newList({"x", "RepeatingEntry"}), kT}),
       "error :  class   calendarHandler ; method  SaveEvent ;"},
      // The repeating entry's new values lack the schedule: nothing is removed.
      {"SaveEvent",
       Value::newList({Value::newList({"x", "RepeatingEntry", "7/1/2026", "", "", "", members(), "100.5", "",
                                       "", "", ""}),
                       kT}),
       "error :  class  calendarHandler ; method  SaveEvent ; eventtype  repeating entry ;"},
      {"DeleteEvent", Value::newList({"99.0", "7/1/2026", 1}),
       "error :  class  calendarHandler ; method DeleteEvent ;"},
      {"MoveEvent", Value::newList({"99.0", "7/1/2026", "7/2/2026"}),
       "error :  class  calendarHandler ;  method MoveEvent ;"},
      {"CopyEvent", Value::newList({"99.0", Value::newList({"7/1/2026"})}),
       "error :  class  calendarHandler ;  method copyevent ;"},
      // A chore has no place to copy.
      {"CopyEvent", Value::newList({"200.5", Value::newList({"7/1/2026"})}),
       "error :  class  calendarHandler ;  method copyevent ;"},
      {"setChoreCompleted", Value::newList({"99.0", "7/1/2026", "Ann", "7/1/2026"}),
       "error :  class  calendarHandler ; method processrequest ;"},
      {"inlineSaveEvent", Value::newList({"not a list"}),
       "error :  class : calendarHandler  method name :inlineSaveEvent"},
  };
  seedEvents();
  save(repeatingValues(), 100.5);
  {
    MutexLock lock(odb::storeMutex());
    auto events = odb::getConn()->root()->getItem("Events").as<EventListObj>();
    auto chore = std::make_shared<ChoreObj>(
        Value("Dishes"), "", Value(std::make_shared<EventTypeObj>("Chore", "")),
        Value::newList({Value(std::make_shared<EventPeriodObj>("7/1/2026", "", "8/1/2026", ""))}), members(),
        "200.5");
    events->addEvent("200.5", Value(chore));
    // snapshot() drops the connection before it reads, so the chore has to be committed to be part
    // of the state compared.
    odb::getConn()->commit();
  }
  const std::string before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A failed change answers None and does not let the error out to the caller.
    EXPECT_TRUE(call(c.method, c.args).isNone());
    EXPECT_TRUE(logged(c.line));
    // Comparing the whole store also catches a change that was half made before it failed.
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(CalendarChangesTest, WithoutTheEventContainerEveryEntryOperationFails) {
  struct Case {
    const char* method;
    Value args;
    const char* line;
  };
  const Case cases[] = {
      {"SaveEvent", Value::newList({simpleValues(), kT}),
       "error :  class   calendarHandler ; method  SaveEvent ;"},
      {"DeleteEvent", Value::newList({"1.0", "7/1/2026", 1}),
       "error :  class  calendarHandler ; method DeleteEvent ;"},
      {"MoveEvent", Value::newList({"1.0", "7/1/2026", "7/2/2026"}),
       "error :  class  calendarHandler ;  method MoveEvent ;"},
      {"CopyEvent", Value::newList({"1.0", Value::newList({"7/1/2026"})}),
       "error :  class  calendarHandler ;  method copyevent ;"},
      {"saveJournalEntry",
       Value::newList({Value::newList({"t", "Journal", "7/1/2026", "7/1/2026", "", members(), "d", ""})}),
       "error :  class   calendarHandler ;  method  saveJournalEntry "},
      {"setChoreCompleted", Value::newList({"1.0", "7/1/2026", "Ann", "7/1/2026"}),
       "error :  class  calendarHandler ; method processrequest ;"},
  };
  // Seeding some other key gives the store a root that simply has no "Events".
  testsupport::seedRootKeys({{"flag", 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_TRUE(call(c.method, c.args).isNone());
    EXPECT_TRUE(logged(c.line));
  }
  MutexLock lock(odb::storeMutex());
  odb::resetConnectionForTesting();
  // A failed request must not create the missing container on its way.
  EXPECT_FALSE(odb::getConn()->root()->has_key("Events"));
}

// Journal entries come through a method of their own and keep a number as key and identifier,
// where SaveEvent stores text. A second entry at the same instant still moves on by a hundredth.
TEST_F(CalendarChangesTest, JournalEntriesAreKeyedByTheirNumber) {
  seedEvents();
  freezeClock(kT);
  // The slots differ from those of SaveEvent: the last day follows the first, there is one time,
  // the members are in slot 5, then come the text and the writer.
  Value values =
      Value::newList({"Beach day", "Journal", "7/4/2026", "7/5/2026", "9:00a", members(), "sunny", "Ann"});
  EXPECT_EQ(call("saveJournalEntry", Value::newList({values})), Value(kT));
  EXPECT_EQ(call("saveJournalEntry", Value::newList({values})), Value(kT + 0.01));
  auto events = stored();
  Value d = dict(events, Value(kT));
  EXPECT_EQ(field(d, "EventID"), Value(kT));
  EXPECT_TRUE(field(d, "EventID").isDouble());
  EXPECT_EQ(field(d, "FromWho"), Value("Ann"));
  EXPECT_EQ(field(d, "DisplayFlag"), Value(1));
  EXPECT_EQ(field(d, "EndDate"), Value("7/5/2026"));
  EXPECT_EQ(field(d, "EventDesc"), Value("sunny"));
  EXPECT_TRUE(events->eventList().asMap()->has(Value(kT + 0.01)));
  // Looking up the text form finds nothing, so the two kinds of key are really distinct in the
  // container.
  EXPECT_FALSE(events->eventList().asMap()->has(Value(kTText)));
}

TEST_F(CalendarChangesTest, ChoreCompletionIsStored) {
  {
    auto events = std::make_shared<EventListObj>();
    auto chore = std::make_shared<ChoreObj>(
        Value("Dishes"), "", Value(std::make_shared<EventTypeObj>("Chore", "")),
        Value::newList({Value(std::make_shared<EventPeriodObj>("7/1/2026", "", "8/1/2026", ""))}), members(),
        "21.0", "", Value(), "", Value::newList(), 1, Value(), 0, 1);  // carry-over: the handler commits
    events->addEvent("21.0", Value(chore));
    testsupport::seedRootKeys({{"Events", Value(events)}});
  }
  EXPECT_EQ(call("setChoreCompleted", Value::newList({"21.0", "7/2/2026", "Ann", "7/2/2026"})), Value(1));
  Value done = field(dict(stored(), Value("21.0")), "CompletedFlag");
  // The member is sent as "Ann" but filed under "ann", and the days done are a list under that
  // name.
  EXPECT_EQ(done, Value::newMap({{"ann", Value::newList({"7/2/2026"})}}));
}

// Both records have to be in the root beforehand. Without them the reading and the adding calls
// alike answer None and log a line, and adding does not create the record.
TEST_F(CalendarChangesTest, LocationsNeedTheirRootRecords) {
  testsupport::seedRootKeys({{"flag", 0}});
  EXPECT_TRUE(call("getLocation", Value::newList()).isNone());
  EXPECT_TRUE(call("addLocation", Value::newList({"Pool"})).isNone());
  EXPECT_TRUE(call("getLocationHistory", Value::newList()).isNone());
  EXPECT_TRUE(call("addLocationHistory", Value::newList({"Swim", "Bob", "Pool"})).isNone());
  for (const char* line : {"error : class  calendar handler ; method   getLocation ;",
                           "error : class  calendar handler ; method   addLocation ;",
                           "error :  class  calendarHandler ;  method  getLocationHistory ;",
                           "error :  class   calendarHandler ; method addLocationHistory ;"}) {
    EXPECT_TRUE(logged(line)) << line;
  }

  testsupport::seedRootKeys({{"Locations", Value(std::make_shared<records::LocationObj>())},
                             {"LocationsHistory", Value(std::make_shared<records::LocationHistoryObj>())}});
  EXPECT_EQ(call("addLocation", Value::newList({"Pool"})), Value(1));
  EXPECT_EQ(call("addLocation", Value::newList({"Library"})), Value(1));
  EXPECT_EQ(call("addLocationHistory", Value::newList({"Swim", "Bob", "Pool"})), Value(1));
  // The answers below then come from the file and not from records still held in memory.
  odb::resetConnectionForTesting();
  // Locations come back in small letters and in alphabetical order, not in the order they were
  // added. The history keeps its letters as sent and joins the first two arguments with "~" into
  // one key.
  EXPECT_EQ(call("getLocation", Value::newList()), Value::newList({"library", "pool"}));
  EXPECT_EQ(call("getLocationHistory", Value::newList()), Value::newMap({{"Swim~Bob", "Pool"}}));
}

TEST_F(CalendarChangesTest, ActivitiesOfMembersWhoHaveThem) {
  auto group = [](const char* name, Value chosen) {
    return Value(std::make_shared<records::ActivityObj>(name, chosen));
  };
  auto ann = records::UserData::newMember("Ann", "Lee");
  // The answer joins the chosen activities of all groups into one list, in group order, and drops
  // the group names. Bob has no groups, so he is absent from the answer instead of having an empty
  // list.
  ann->setActivitiesArr(Value::newList(
      {group("Sports", Value::newList({"Soccer", "Swim"})), group("Music", Value::newList({"Piano"}))}));
  auto bob = records::UserData::newMember("Bob", "Lee");
  bob->setActivitiesArr(Value::newList());
  // Members are stored in the root directly under their names, which are the names the request
  // asks for.
  testsupport::seedRootKeys({{"Ann", Value(ann)}, {"Bob", Value(bob)}});
  odb::resetConnectionForTesting();
  EXPECT_EQ(call("getActivities", Value::newList({Value::newList({"Ann", "Bob"})})),
            Value::newMap({{"Ann", Value::newList({"Soccer", "Swim", "Piano"})}}));
  // One unknown name makes the whole request fail, unlike a known member without activities.
  EXPECT_TRUE(call("getActivities", Value::newList({Value::newList({"Nobody"})})).isNone());
  EXPECT_TRUE(logged("error : class   calendar handler ;method   getActivities ;"));
}

TEST_F(CalendarChangesTest, GetDatesAnswersTheScriptOutputAsItIs) {
  std::vector<std::string> seen;
  // The replacement stands in for the script run, so no outside program is needed. It records the
  // arguments it gets and answers two run-together dates, which shows that the handler does not
  // split or reformat the output.
  records::datescript::setRunnerForTesting([&](const std::vector<std::string>& args) {
    seen = args;
    return std::string("2026070400:00:002026071100:00:00");
  });
  EXPECT_EQ(call("getDates", Value::newList({"every saturday"})), Value("2026070400:00:002026071100:00:00"));
  // The phrase arrives as one argument with its blank inside, not as two words.
  EXPECT_EQ(seen, (std::vector<std::string>{"every saturday"}));
}

}  // namespace
}  // namespace domivo::handler::calendar
