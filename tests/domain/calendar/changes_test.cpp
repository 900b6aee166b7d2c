// The calendar's entry changes as plans: what each request decides (from a container held in memory,
// which planning leaves as it was), and what applying a plan does to the container.
#include "domain/calendar/changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "testing/records_fixture.h"

namespace domivo::domain::calendar {
namespace {

using records::EventPeriodObj;

// The tests build entries with the factories below, put them in an in-memory container and check
// the plan returned for a request as plain data. Those that go on to apply it take the store
// mutex, then a StoreToken, hand the plan's changes to apply, and read the container and the
// entries again. The container holds the same record pointers the tests keep, so an in-place
// change shows through both, while a replacement shows only in the container. Expected new keys
// follow from the time value: its own text when that key is free, one identifier step later when
// it is taken.
constexpr double kT = 1781234567.25;  // a time value with an exact two-digit fraction

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }
Value members() { return Value::newList({"Ann", "Bob"}); }

// Gives a list holding one period, unlike an appointment, which carries a bare period. 9/1/2003 is
// a Monday, so 9/8 and 9/15, the days the tests cancel, both fall on a "Mon" pattern. Chores and
// list items pass an empty string for the days.
Value weekly(const char* days) {
  return Value::newList(
      {Value(std::make_shared<EventPeriodObj>("9/1/2003", "9:00A", "9/30/2003", "10:00A", "", "1w", days))});
}

// Later checks read these literals back: "Kim" as whoWith in a copy, "Dentist" as the old title,
// "Clinic" as the place a form repeats. The form built by appointmentForm must agree with them, or
// the save of unchanged fields would count as a change.
RecordPtr appointment(const char* id, const char* title = "Dentist") {
  auto period = std::make_shared<EventPeriodObj>("9/4/2003", "9:00A", "9/4/2003", "10:00A");
  return std::make_shared<records::SimpleEntryObj>(title, title, typeOf("SimpleEntry"), Value(period),
                                                   Value(std::make_shared<records::PlaceObj>("Clinic", "")),
                                                   "", members(), id, "", "Kim", "Ann", "Bob");
}

// Swimming on Mondays at the pool: an activity with a place.
RecordPtr swimming(const char* id) {
  return std::make_shared<records::RepeatingEntryObj>(
      "Swimming", "Swimming", typeOf("RepeatingEntry"), weekly("Mon"),
      Value(std::make_shared<records::PlaceObj>("Pool", "")), "", members(), id, "", "Ann", "Bob", "", "",
      Value::newList());
}

// A chore is built without a place. Tests rely on this kind being refused as a copy source and
// giving an empty plan for a move.
RecordPtr dishes(const char* id) {
  return std::make_shared<records::ChoreObj>("Dishes", "", typeOf("Chore"), weekly(""), members(), id, "",
                                             Value(), "", Value::newList(), 1);
}

// The list name ends up in the category field, which container() reads to file the item in that
// list. Items built with the default therefore share "Groceries".
RecordPtr milk(const char* id, const char* list = "Groceries") {
  return std::make_shared<records::ListMakerItem>("Milk", "Milk", typeOf("ListMakerItem"), weekly(""),
                                                  members(), id, "", Value(), "", Value::newList(), 1,
                                                  Value(), 0, 0, 0, 0, 0, list, 1);
}

class CalendarChangesTest : public testsupport::RecordsTest {
 protected:
  // A container in memory holding the records under their identifiers (list items also in their list).
  records::EventListPtr container(const std::vector<RecordPtr>& entries) {
    auto events = std::make_shared<records::EventListObj>();
    for (const RecordPtr& e : entries) {
      // The key is the record's own eventID, so the identifier given to a factory is the one a
      // request must name.
      events->addEvent(e->get("eventID"), Value(e));
      // Kinds without a category, or with one that is not a string, stay out of the lists. The
      // list gets the same record as the map, which lets a test compare the two by pointer.
      if (e->hasField("category") && e->get("category").isString()) {
        events->addCategoryList(e->get("category"), Value(e), -1);
      }
    }
    return events;
  }

  // Answers 0 for an entry that has no exceptDates field or holds something other than a list
  // there, so one check serves appointments as well as repeating entries.
  static size_t cancelledDays(const Record& entry) {
    if (!entry.hasField("exceptDates")) return 0;
    const Value& days = entry.get("exceptDates");
    return days.isList() ? days.asList()->size() : 0;
  }

  // The appointment fields a form sends for the stored entry "1.0" of appointment().
  static EntryFields appointmentForm() {
    // The end date is left unset on purpose: the tests expect the notices made from this form to
    // carry none.
    EntryFields e;
    e.title = "Dentist";
    e.tag = "SimpleEntry";
    e.startDate = "9/4/2003";
    e.startTime = "9:00A";
    e.endTime = "10:00A";
    e.location = "Clinic";
    e.members = members();
    return e;
  }

  // The schedule fields a form sends for a weekly entry.
  static EntryFields weeklyForm(const char* tag, const char* title) {
    // Repeat days, place and category stay unset; a test adds those its kind needs, such as "Mon"
    // and "Lake" for swimming or "Groceries" for a list item.
    EntryFields e;
    e.title = title;
    e.tag = tag;
    e.startDate = "9/1/2003";
    e.startTime = "9:00A";
    e.endTime = "10:00A";
    e.endDate = "9/30/2003";
    e.members = members();
    return e;
  }
};

// What deleting decides, by the entry's kind and the scope.
TEST_F(CalendarChangesTest, DeletingOneDayOrTheWholeSeries) {
  struct Case {
    const char* name;
    // A plain function pointer that takes only the identifier. A default argument is no part of a
    // function's type, so milk and appointment have to be wrapped in captureless lambdas, while
    // swimming and dishes fit directly.
    RecordPtr (*entry)(const char*);
    DeleteScope scope;
    bool erased, cancelled, unordered, answerIdentifier, told;
    // Read only in rows that cancel a day; the others leave it empty.
    const char* cancelledRepeatType;  // of the cancelled day's period
  };
  // The scope matters for repeating kinds only: kNeither leaves a weekly entry alone but still
  // erases an appointment. A cancelled day keeps "1w" for a weekly entry and a chore, yet has an
  // empty repeat type for a list item. Erasing a list item also takes it out of its list and sets
  // answerIdentifier.
  const Case cases[] = {
      {"one day of a weekly entry", swimming, DeleteScope::kOneDay, false, true, false, false, true, "1w"},
      {"the whole weekly series", swimming, DeleteScope::kWholeSeries, true, false, false, false, true, ""},
      {"an unknown scope of a weekly entry", swimming, DeleteScope::kNeither, false, false, false, false,
       false, ""},
      {"one day of a chore", dishes, DeleteScope::kOneDay, false, true, false, false, true, "1w"},
      {"one day of a list item", [](const char* id) { return milk(id); }, DeleteScope::kOneDay, false, true,
       false, false, true, ""},
      {"a whole list item", [](const char* id) { return milk(id); }, DeleteScope::kWholeSeries, true, false,
       true, true, true, ""},
      {"an appointment, whatever the scope", [](const char* id) { return appointment(id); },
       DeleteScope::kNeither, true, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordPtr entry = c.entry("5.0");
    const auto events = container({entry});
    const DeletePlan plan = planDelete(events, {Value("5.0"), Value("9/8/2003"), c.scope});
    const EntryPlan& p = plan.changes;
    // The comparison holds only when the list is exactly this one key, so a row that expects
    // erasure also fails if a second key is erased.
    EXPECT_EQ(p.erased == std::vector<Value>{Value("5.0")}, c.erased);
    // An ASSERT, because the block below indexes the first cancelled day and must not run on an
    // empty list.
    ASSERT_EQ(p.cancelled.size(), c.cancelled ? 1u : 0u);
    if (c.cancelled) {
      EXPECT_EQ(p.cancelled[0].first, entry);
      // The cast to a reference throws std::bad_cast if the plan holds another kind of record,
      // which fails the test instead of reading a wrong type.
      const auto& day = dynamic_cast<const EventPeriodObj&>(*p.cancelled[0].second);
      // The cancelled period covers the requested day alone, from 9/8 to 9/8, while its start time
      // comes from the entry's own period.
      EXPECT_EQ(day.startDate(), Value("9/8/2003"));
      EXPECT_EQ(day.endDate(), Value("9/8/2003"));
      EXPECT_EQ(day.startTime(), Value("9:00A"));
      EXPECT_EQ(day.repeatType(), Value(c.cancelledRepeatType));
    }
    EXPECT_EQ(p.unordered.size(), c.unordered ? 1u : 0u);
    EXPECT_EQ(plan.answerIdentifier, c.answerIdentifier);
    EXPECT_EQ(p.deleted.has_value(), c.told);
    EXPECT_TRUE(p.stored.empty());
    // Planning changed nothing.
    EXPECT_TRUE(events->eventList().asMap()->has(Value("5.0")));
    // The entry is shared with the container, so a day cancelled during planning would already be
    // counted here.
    EXPECT_EQ(cancelledDays(*entry), 0u);
  }
}

TEST_F(CalendarChangesTest, ApplyingADeletionCancelsTheDayOrRemovesTheItemFromItsList) {
  const RecordPtr item = milk("5.0");
  const RecordPtr series = swimming("6.0");
  const auto events = container({item, series});
  // Declared before the token and kept to the end of the test, so each apply below runs with the
  // store locked.
  MutexLock lock(odb::storeMutex());
  auto token = StoreToken::takenHere();

  apply(token, planDelete(events, {Value("6.0"), Value("9/8/2003"), DeleteScope::kOneDay}).changes);
  EXPECT_EQ(cancelledDays(*series), 1u);
  // Planned after the first deletion was applied: the second Monday must be added to the cancelled
  // days, giving 2, and not replace the first.
  apply(token, planDelete(events, {Value("6.0"), Value("9/15/2003"), DeleteScope::kOneDay}).changes);
  EXPECT_EQ(cancelledDays(*series), 2u);

  // Removing a whole item needs no day, so none is given. The item leaves both the map and its
  // list, but the emptied list itself remains under "Groceries".
  apply(token, planDelete(events, {Value("5.0"), Value(), DeleteScope::kWholeSeries}).changes);
  EXPECT_FALSE(events->eventList().asMap()->has(Value("5.0")));
  EXPECT_TRUE(events->categoryList().asMap()->get(Value("Groceries")).asList()->empty());
}

TEST_F(CalendarChangesTest, AStoredAppointmentChangesInPlaceOnItsOwnDay) {
  const RecordPtr stored = appointment("1.0");
  const auto events = container({stored});

  // The same fields: changed in place, nobody told.
  SavePlan same = planSave(events, {Value("1.0"), appointmentForm(), Value(kT), Value()});
  ASSERT_TRUE(same.changes.edited.has_value());
  EXPECT_FALSE(same.changes.changed.has_value());
  // An edit in place keeps the old key, so no new identifier is used up.
  EXPECT_TRUE(same.used.isNone());

  // Another title: told, with the old one.
  EntryFields renamed = appointmentForm();
  renamed.title = "Orthodontist";
  renamed.location = "Surgery";
  SavePlan plan = planSave(events, {Value("1.0"), renamed, Value(kT), Value()});
  ASSERT_TRUE(plan.changes.changed.has_value());
  // The old title has to be captured in the plan, since after apply the record holds only the new
  // one.
  EXPECT_EQ(plan.changes.changed->oldTitle, Value("Dentist"));
  EXPECT_TRUE(plan.changes.changed->now.endDate.isNone());
  EXPECT_EQ(stored->get("eventName"), Value("Dentist"));  // planning changed nothing

  MutexLock lock(odb::storeMutex());
  auto token = StoreToken::takenHere();
  apply(token, plan.changes);
  EXPECT_EQ(stored->get("eventName"), Value("Orthodontist"));
  EXPECT_EQ(stored->get("eventPlace").as<records::PlaceObj>()->location(), Value("Surgery"));
  // Pointer equality shows that the stored record itself was edited and that no new record took
  // over its key.
  EXPECT_EQ(events->eventList().asMap()->get(Value("1.0")).asRecord(), stored);

  // Another day is a move, not a save: nothing changes.
  EntryFields moved = appointmentForm();
  moved.startDate = "9/5/2003";
  EXPECT_TRUE(planSave(events, {Value("1.0"), moved, Value(kT), Value()}).changes.empty());
}

TEST_F(CalendarChangesTest, AWeeklyEntryIsReplacedUnderANewKeyKeepingItsCancelledDays) {
  const RecordPtr stored = swimming("6.0");
  // One day is already cancelled before the save, so the replacement has something to carry over.
  stored->set("exceptDates", Value::newList({Value(std::make_shared<EventPeriodObj>("9/8/2003"))}));
  const RecordPtr taken = appointment(Value(kT).str().c_str());  // the key of t is taken
  const auto events = container({stored, taken});

  EntryFields form = weeklyForm("RepeatingEntry", "Swimming");
  form.location = "Lake";
  form.repeatDays = "Mon";
  const SavePlan plan = planSave(events, {Value("6.0"), form, Value(kT), Value()});
  // The text of kT is occupied by the appointment above, so the search moves on by one identifier
  // step. The value used is a number, while the key it is stored under is that number's text.
  EXPECT_EQ(plan.used, Value(kT + records::EventListObj::kIdentifierStep));
  ASSERT_EQ(plan.changes.stored.size(), 1u);
  EXPECT_EQ(plan.changes.stored[0].first, Value(plan.used.str()));
  EXPECT_EQ(plan.changes.erased, std::vector<Value>{Value("6.0")});
  EXPECT_FALSE(plan.changes.changed.has_value());  // the place is no part of a notice

  MutexLock lock(odb::storeMutex());
  auto token = StoreToken::takenHere();
  apply(token, plan.changes);
  const ValueMap& entries = *events->eventList().asMap();
  EXPECT_FALSE(entries.has(Value("6.0")));
  const RecordPtr& replacement = entries.get(Value(plan.used.str())).asRecord();
  EXPECT_EQ(replacement->get("eventPlace").as<records::PlaceObj>()->location(), Value("Lake"));
  // The form says nothing about cancelled days, so this one can only have come from the replaced
  // entry.
  EXPECT_EQ(cancelledDays(*replacement), 1u);

  // A form naming a kind that makes no entry only removes the old one.
  const auto again = container({swimming("7.0")});
  // The stored entry is a swimming series while the form says "Chore". No new entry is made, so no
  // identifier is used, yet the old key is still erased.
  const SavePlan gone = planSave(again, {Value("7.0"), weeklyForm("Chore", "Swimming"), Value(kT), Value()});
  EXPECT_TRUE(gone.used.isNone());
  EXPECT_TRUE(gone.changes.stored.empty());
  EXPECT_EQ(gone.changes.erased, std::vector<Value>{Value("7.0")});
}

TEST_F(CalendarChangesTest, AChoreAndAListItemAreReplacedInPlace) {
  const RecordPtr chore = dishes("2.0");
  const RecordPtr first = milk("3.0");
  const RecordPtr item = milk("4.0");
  const RecordPtr last = milk("5.0");
  // The item to be replaced sits between two others, so a replacement put at either end of the
  // list would be noticed.
  const auto events = container({chore, first, item, last});
  MutexLock lock(odb::storeMutex());
  auto token = StoreToken::takenHere();

  // Here the stored entry is a chore too, so the same tag gives a replacement under the old key
  // "2.0" and nothing is erased. The title goes from "Dishes" to "Wash up", which is why a notice
  // is planned.
  const SavePlan choreSave =
      planSave(events, {Value("2.0"), weeklyForm("Chore", "Wash up"), Value(kT), Value()});
  ASSERT_EQ(choreSave.changes.stored.size(), 1u);
  EXPECT_EQ(choreSave.changes.stored[0].first, Value("2.0"));
  ASSERT_TRUE(choreSave.changes.changed.has_value());
  EXPECT_TRUE(choreSave.changes.changed->now.chore);
  EXPECT_TRUE(choreSave.changes.erased.empty());

  EntryFields form = weeklyForm("ListMakerItem", "Oat milk");
  form.category = "Groceries";
  // The last argument names the list in which the item is to be swapped. The plan keeps a pointer
  // to the old item so that apply can find its place.
  const SavePlan itemSave = planSave(events, {Value("4.0"), form, Value(kT), Value("Groceries")});
  ASSERT_TRUE(itemSave.changes.reordered.has_value());
  EXPECT_EQ(itemSave.changes.reordered->replaced, item);
  apply(token, itemSave.changes);

  // The replacement holds the old item's key and its place in the list.
  const ValueList& order = *events->categoryList().asMap()->get(Value("Groceries")).asList();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.items()[1].asRecord()->get("eventName"), Value("Oat milk"));
  // The map and the list must hold the very same new record; if they differed, a later edit
  // through one would not show in the other.
  EXPECT_EQ(order.items()[1].asRecord(), events->eventList().asMap()->get(Value("4.0")).asRecord());
  EXPECT_EQ(order.items()[1].asRecord()->get("displayFlag"), Value(1));
}

TEST_F(CalendarChangesTest, MovingOneDayOfAnActivityMakesAnAppointmentAtItsPlace) {
  const RecordPtr series = swimming("6.0");
  const RecordPtr single = appointment("1.0");
  const auto events = container({series, single});

  // The new day comes before the old one in the request: the Monday 9/8 moves to the Tuesday 9/9.
  // The plan both stores a new appointment and cancels the old day in the series.
  const EntryPlan plan = planMove(events, {Value("6.0"), Value("9/9/2003"), Value("9/8/2003"), Value(kT)});
  ASSERT_EQ(plan.stored.size(), 1u);
  ASSERT_EQ(plan.cancelled.size(), 1u);
  ASSERT_TRUE(plan.moved.has_value());
  EXPECT_EQ(plan.moved->newDay, Value("9/9/2003"));
  EXPECT_EQ(cancelledDays(*series), 0u);

  MutexLock lock(odb::storeMutex());
  auto token = StoreToken::takenHere();
  apply(token, plan);
  // Nothing in this container holds the key of kT, so the new appointment gets exactly that text,
  // with no step added.
  const RecordPtr& made = events->eventList().asMap()->get(Value(Value(kT).str())).asRecord();
  EXPECT_EQ(made->get("eventType").asRecord()->get("eventType"), Value("SimpleEntry"));
  EXPECT_EQ(made->get("eventPeriod").as<EventPeriodObj>()->startDate(), Value("9/9/2003"));
  EXPECT_EQ(made->get("eventPlace").as<records::PlaceObj>()->location(), Value("Pool"));
  // Place and helper are taken from the series, not from the request, which carries only a key,
  // two days and a time value.
  EXPECT_EQ(made->get("whoDropsOff"), Value("Ann"));
  EXPECT_EQ(cancelledDays(*series), 1u);

  // An appointment only changes its day.
  const EntryPlan redate = planMove(events, {Value("1.0"), Value("9/5/2003"), Value("9/4/2003"), Value(kT)});
  EXPECT_TRUE(redate.stored.empty());
  apply(token, redate);
  // The pointer kept from before the move sees the new day, so the appointment was changed in
  // place.
  EXPECT_EQ(single->get("eventPeriod").as<EventPeriodObj>()->startDate(), Value("9/5/2003"));

  // A chore cannot move.
  const auto chores = container({dishes("2.0")});
  EXPECT_TRUE(planMove(chores, {Value("2.0"), Value("9/9/2003"), Value("9/8/2003"), Value(kT)}).empty());
}

TEST_F(CalendarChangesTest, ACopyIsAnAppointmentOfTheEntryOnEachDay) {
  const auto events = container({swimming("6.0"), appointment("1.0"), milk("5.0"), dishes("2.0")});

  const CopySource activity = copySource(*events, Value("6.0"));
  EXPECT_EQ(activity.appointment.location, Value("Pool"));
  // A repeating activity yields an empty whoWith, and a list item below yields an empty location,
  // where an appointment gives its own values. A chore is refused with AttributeError, and an
  // unknown key with KeyError.
  EXPECT_EQ(activity.appointment.whoWith, Value(""));
  EXPECT_EQ(copySource(*events, Value("1.0")).appointment.whoWith, Value("Kim"));
  EXPECT_EQ(copySource(*events, Value("5.0")).appointment.location, Value(""));
  EXPECT_THROW(copySource(*events, Value("2.0")), AttributeError);
  EXPECT_THROW(copySource(*events, Value("9.0")), KeyError);

  // 9/20/2003 is a Saturday, outside the Monday pattern: the copy takes the day it is given,
  // whatever the source's schedule.
  const NewEntryPlan day = planCopyDay(events, activity, Value("9/20/2003"), Value(kT));
  EXPECT_EQ(day.used, Value(kT));
  EXPECT_FALSE(day.changes.created.has_value());  // the copy's one notice names all its days
  ASSERT_EQ(day.changes.stored.size(), 1u);
  EXPECT_EQ(day.changes.stored[0].second->get("eventPeriod").as<EventPeriodObj>()->startDate(),
            Value("9/20/2003"));
}

TEST_F(CalendarChangesTest, ANewEntryTakesTheFirstFreeKeyAndIsTold) {
  // The only entry sits under the text of kT, which forces the new entry onto the next step.
  const auto events = container({appointment(Value(kT).str().c_str())});
  const NewEntryPlan plan = planNewEntry(events, appointmentForm(), Value(kT));
  EXPECT_EQ(plan.used, Value(kT + records::EventListObj::kIdentifierStep));
  ASSERT_TRUE(plan.changes.created.has_value());
  EXPECT_EQ(plan.changes.created->startTime, Value("9:00A"));
  EXPECT_TRUE(plan.changes.created->endDate.isNone());

  EntryFields chore = weeklyForm("Chore", "Dishes");
  // A chore form makes no entry here: no identifier is used, nothing is stored and nobody is told.
  const NewEntryPlan none = planNewEntry(events, chore, Value(kT));
  EXPECT_TRUE(none.used.isNone());
  EXPECT_TRUE(none.changes.empty());
  EXPECT_FALSE(none.changes.created.has_value());
}

}  // namespace
}  // namespace domivo::domain::calendar
