// The appointment table's data over a real store: a member's day in time order, and which occurrences
// each block of a day takes and how it shows them.
//
// The family is Jane, Bob and Ann; the day is 9/2/2003.
#include "domain/calendar/appointments.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/simple_entry_obj.h"
#include "testing/records_fixture.h"

namespace domivo::domain::calendar {
namespace {

using Form = TableRow::Form;

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}

Value period(const char* start, const char* end, const char* startTime) {
  return Value(std::make_shared<records::EventPeriodObj>(start, startTime, end, "", "", "1w", ""));
}

std::shared_ptr<records::EventObj> appointment(const char* id, const char* title, const char* start,
                                               Value users) {
  return std::make_shared<records::SimpleEntryObj>(
      title, title, typeOf("SimpleEntry"), period("9/2/2003", "9/2/2003", start),
      Value(std::make_shared<records::PlaceObj>("")), "", users, id, "", "", "", "");
}

std::shared_ptr<records::EventObj> dailyChore(const char* id, const char* title, Value users,
                                              Value completed) {
  auto chore = std::make_shared<records::ChoreObj>(title, "", typeOf("Chore"),
                                                   Value::newList({period("9/1/2003", "9/30/2003", "")}),
                                                   users, id, "", Value(), "", Value::newList(), 1);
  chore->setCompletedFlag(std::move(completed));
  return chore;
}

class AppointmentTableTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    auto events = std::make_shared<records::EventListObj>();
    const Value everybody = names({"Jane", "Bob", "Ann"});
    for (const auto& e : {
             appointment("1.0", "Dinner", "6:00p", everybody),
             appointment("2.0", "Dentist", "9:00A", names({"Jane"})),
             appointment("3.0", "", "8:00a", names({"Jane"})),
             appointment("4.0", "Elsewhere", "8:00a", names({"Ann"})),
             dailyChore("5.0", "Trash", everybody,
                        Value::newMap({{"jane", names({"9/02/2003"})},
                                       {"bob", names({"9/01/2003", "9/02/2003"})},
                                       {"ann", names({"9/02/2003"})}})),
             dailyChore("6.0", "Sweep", everybody,
                        Value::newMap({{"jane", names({"9/02/2003"})}, {"bob", names({"9/02/2003"})}})),
             dailyChore("7.0", "Dishes", names({"Jane", "Bob"}),
                        Value::newMap({{"jane", names({"9/02/2003"})}})),
         }) {
      events->addEvent(e->eventID(), Value(e));
    }
    testsupport::seedRootKeys({{"Events", Value(events)}});
  }

  static std::vector<std::string> titles(const std::vector<Occurrence>& day) {
    std::vector<std::string> out;
    for (const Occurrence& o : day) out.push_back(o.title().value_or("?"));
    return out;
  }
};

TEST_F(AppointmentTableTest, AMembersDayIsTheirDayViewInTimeOrder) {
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  const DayList day = tableDay(store, {"JANE"}, 2, 9, 2003);
  // No time first in the view's order (the chores), then the morning, then the evening.
  EXPECT_EQ(titles(day.occurrences),
            (std::vector<std::string>{"Trash", "Sweep", "Dishes", "", "Dentist", "Dinner"}));
  EXPECT_EQ(day.occurrences[4].startTime(), "9:00a");
  EXPECT_TRUE(day.leftOut.empty());

  // A request the container refuses lists nothing: the container wrote its own line.
  ::testing::internal::CaptureStdout();
  const DayList refused = tableDay(store, {"jane"}, 2, 13, 2003);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("ValueError ==> "), std::string::npos);
  EXPECT_TRUE(refused.occurrences.empty());
  EXPECT_TRUE(refused.leftOut.empty());
}

TEST_F(AppointmentTableTest, EachBlockTakesItsOccurrencesAndTellsTheirCompletion) {
  std::vector<Occurrence> day;
  {
    MutexLock lock(odb::storeMutex());
    day = tableDay(StoreToken::takenHere(), {"jane"}, 2, 9, 2003).occurrences;
  }
  // Hand-made list items after the stored entries: one carried over (completed on some day), one
  // tracked (completed on another day), one neither (a plain row).
  auto item = [](const char* id, const char* title, Value track, Value carry, Value completed) {
    return readOccurrence(Value::newMap({{"EventID", id},
                                         {"EventType", "ListMakerItem"},
                                         {"EventName", title},
                                         {"UsersArray", names({"bob"})},
                                         {"TrackFlag", std::move(track)},
                                         {"CarryoverFlag", std::move(carry)},
                                         {"CompletedFlag", std::move(completed)}}));
  };
  day.push_back(item("8.0", "Bread", 0, 1, Value::newMap({{"bob", "9/1/2003"}})));
  day.push_back(item("9.0", "Milk", "1", "0", Value::newMap({{"bob", names({"9/01/2003"})}})));
  day.push_back(item("10.0", "Eggs", "0", "0", Value::newMap()));

  struct Expected {
    std::size_t position;
    const char* title;
    Form form;
    bool completed;
  };
  struct Case {
    const char* name;
    TableBlock block;
    std::vector<Expected> rows;
  } cases[] = {
      {"everybody",
       {3, true, {"jane", "bob", "ann"}, "9/02/2003"},
       {{0, "Trash", Form::kCheckbox, true},
        {1, "Sweep", Form::kCheckbox, false},
        {5, "Dinner", Form::kPlain, false}}},
      // The date is compared as written: the same day written otherwise completes nothing.
      {"everybody, the date written otherwise",
       {3, true, {"jane", "bob", "ann"}, "9/2/2003"},
       {{0, "Trash", Form::kCheckbox, false},
        {1, "Sweep", Form::kCheckbox, false},
        {5, "Dinner", Form::kPlain, false}}},
      // No names to complete it: every checkbox row is ticked.
      {"everybody, nobody to complete",
       {3, true, {}, "9/02/2003"},
       {{0, "Trash", Form::kCheckbox, true},
        {1, "Sweep", Form::kCheckbox, true},
        {5, "Dinner", Form::kPlain, false}}},
      {"jane",
       {3, false, {"jane"}, "9/02/2003"},
       {{2, "Dishes", Form::kCheckbox, true},
        {3, "", Form::kEmpty, false},
        {4, "Dentist", Form::kPlain, false},
        {6, "Bread", Form::kCheckbox, false},
        {7, "Milk", Form::kCheckbox, false},
        {8, "Eggs", Form::kPlain, false}}},
      {"bob",
       {3, false, {"bob"}, "9/02/2003"},
       {{2, "Dishes", Form::kCheckbox, false},
        {3, "", Form::kEmpty, false},
        {4, "Dentist", Form::kPlain, false},
        {6, "Bread", Form::kCheckbox, true},  // carried over: completed on any day
        {7, "Milk", Form::kCheckbox, false},  // tracked: completed on another day only
        {8, "Eggs", Form::kPlain, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockRows rows = blockRows(day, c.block);
    EXPECT_TRUE(rows.leftOut.empty());
    ASSERT_EQ(rows.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const TableRow& row = rows.rows[i];
      EXPECT_EQ(row.position, c.rows[i].position) << i;
      EXPECT_EQ(row.title, c.rows[i].title) << i;
      EXPECT_EQ(row.form, c.rows[i].form) << i;
      EXPECT_EQ(row.completed, c.rows[i].completed) << i;
      EXPECT_EQ(row.id, day[row.position].id().value_or("")) << i;
      EXPECT_EQ(row.startTime, day[row.position].startTime().value_or("")) << i;  // "" when absent
    }
  }
}

TEST_F(AppointmentTableTest, AnOccurrenceWithoutAMemberListIsLeftOutWithOneLine) {
  const std::vector<Occurrence> day = {
      readOccurrence(Value::newMap({{"EventID", "1.0"}, {"EventName", "Lost"}})),
      readOccurrence(Value::newMap({{"EventID", "2.0"}, {"EventName", "Odd"}, {"UsersArray", "jane"}})),
      readOccurrence(
          Value::newMap({{"EventID", "3.0"}, {"EventName", "Kept"}, {"UsersArray", names({"jane"})}})),
  };
  const BlockRows rows = blockRows(day, {3, false, {"jane"}, "9/02/2003"});
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].title, "Kept");
  EXPECT_EQ(rows.rows[0].position, 2u);  // the positions count what was left out
  ASSERT_EQ(rows.leftOut.size(), 2u);
  EXPECT_EQ(rows.leftOut[0].rfind("error : appointment table left out entry 1.0 : KeyError ==> ", 0), 0u)
      << rows.leftOut[0];
  EXPECT_EQ(rows.leftOut[1].rfind("error : appointment table left out entry 2.0 : TypeError ==> ", 0), 0u)
      << rows.leftOut[1];
}

}  // namespace
}  // namespace domivo::domain::calendar
