// The appointments' data over a real store: the table's (a member's day in time order, and which
// occurrences each block of a day takes and how it shows them), and the appointments of chosen days
// within a time window.
//
// The family is Jane, Bob and Ann; the day is 9/2/2003.
#include "domain/calendar/appointments.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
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

// ---- appointments of chosen days ----

TEST(TimeWindowTest, TakesWhatThePageTakes) {
  struct Case {
    const char* windowStart;
    const char* windowEnd;
    const char* start;
    const char* end;
    bool in;
  };
  const Case cases[] = {
      {"11:00a", "2:00p", "9:00a", "", true},  // no end time: every window
      {"11:00a", "2:00p", "9:00a", " ", true},
      {"11:00a", "2:00p", "12:00p", "1:00p", true},  // starts inside
      {"11:00a", "2:00p", "9:00a", "10:00a", false},
      {"11:00a", "2:00p", "10:00a", "11:30a", true},  // the window starts inside it
      {"11:00a", "2:00p", "11:00a", "11:30a", true},  // starts with it
      {"9:00a", "10:00a", "9:30a", "11:00a", true},   // two a.m. times
      {"9:00a", "10:00a", "8:30a", "11:00a", false},  // starts before the window
      {"9:00a", "11:00a", "9:30a", "10:00a", false},  // ends before the window does
      {"6:00a", "10:00a", "6:30a", "11:00a", false},  // a window before 7:00a
      {"9:00a", "10:00a", "1:00p", "2:00p", true},    // a p.m. entry and a morning window
      {"9:00a", "10:00a", "9:30a", "1:00p", true},
      {"12:30a", "10:00a", "1:00p", "2:00p", false},  // 12:30a is 30, before 7:00a
      {"9:00p", "1:00a", "8:00p", "10:00p", true},    // p.m. to a.m.: ends after the window starts
      {"9:00p", "1:00a", "7:00p", "8:00p", false},
      {"12:15p", "1:00p", "12:15P", "1:00p", true},  // 12:15p is 1215; the marker in any case
      {"9p", "10p", "9:30p", "11p", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inWindow({c.windowStart, c.windowEnd}, c.start, c.end), c.in)
        << c.windowStart << "-" << c.windowEnd << " " << c.start << "-" << c.end;
  }
  // A time compared without its marker, or one whose hour is no number, cannot be tested.
  EXPECT_THROW(inWindow({"11:00", "2:00p"}, "12:00p", "1:00p"), ValueError);
  EXPECT_THROW(inWindow({"11:00a", "2:00p"}, "x:00p", "1:00p"), ValueError);
}

std::shared_ptr<records::EventObj> appointmentOn(const char* id, const char* title, const char* date,
                                                 const char* start, const char* end, Value users) {
  return std::make_shared<records::SimpleEntryObj>(
      title, title, typeOf("SimpleEntry"),
      Value(std::make_shared<records::EventPeriodObj>(date, start, date, end)),
      Value(std::make_shared<records::PlaceObj>("")), "", users, id, "", "", "", "");
}

class AppointmentsOnDaysTest : public testsupport::RecordsTest {
 protected:
  // Seeds the container with the entries, in order.
  void seed(std::initializer_list<std::shared_ptr<records::EventObj>> entries) {
    auto events = std::make_shared<records::EventListObj>();
    for (const auto& e : entries) events->addEvent(e->eventID(), Value(e));
    testsupport::seedRootKeys({{"Events", Value(events)}});
  }

  static Appointments find(const AppointmentsRequest& request) {
    MutexLock lock(odb::storeMutex());
    return appointmentsOn(StoreToken::takenHere(), request);
  }

  // "key: id id ..; key: .." of what was found.
  static std::string listed(const Appointments& found) {
    std::string out;
    for (const AppointmentDay& day : found.days) {
      out += (out.empty() ? "" : "; ") + day.key + ":";
      for (const Appointment& a : day.appointments) out += " " + a.id.str();
    }
    return out;
  }
};

TEST_F(AppointmentsOnDaysTest, TheMembersAppointmentsOnTheDaysOnceEachUnderTheirDayKey) {
  seed({appointmentOn("1.0", "Party", "5/8/2003", "7:00p", "", names({"Bob"})),
        appointmentOn("2.0", "Dentist", "5/7/2003", "9:00A", "10:00a", names({"Jane"})),
        appointmentOn("3.0", "Lunch", "5/7/2003", "12:00p", "1:00p", names({"jane", "Bob"})),
        appointmentOn("4.0", "Gym", "5/7/2003", "6:00p", "7:00p", names({"Ann"})),
        appointmentOn("5.0", "Padded", "05/07/2003", "8:00a", "9:00a", names({"Jane"})),
        dailyChore("6.0", "Dishes", names({"Jane"}), Value::newMap())});
  struct Case {
    std::vector<std::string> days;
    std::optional<TimeWindow> window;
    std::vector<std::string> members;
    const char* expected;
  };
  const Case cases[] = {
      // Keys in the order their first appointment is found; Lunch once for two of its members.
      {{"5/7/2003", "5/8/2003"}, std::nullopt, {"JANE", "bob"}, "200358: 1.0; 200357: 2.0 3.0"},
      // The party has no end time and passes any window.
      {{"5/7/2003", "5/8/2003"}, TimeWindow{"11:00a", "2:00p"}, {"Jane", "Bob"}, "200358: 1.0; 200357: 3.0"},
      // Days are compared as texts, and the key is the date as written.
      {{"05/07/2003"}, std::nullopt, {"jane"}, "20030507: 5.0"},
      {{"5/7/2003"}, std::nullopt, {"ann", "nobody"}, "200357: 4.0"},
      {{"5/9/2003"}, std::nullopt, {"jane"}, ""},
      {{"5/7/2003"}, std::nullopt, {}, ""},
  };
  for (const Case& c : cases) {
    const Appointments found = find({c.days, c.window, c.members});
    EXPECT_EQ(listed(found), c.expected);
    EXPECT_TRUE(found.notes.empty());
  }
  // An appointment's values, as the entry holds them (the start time as stored, the members' names
  // as typed).
  const Appointments found = find({{"5/7/2003"}, std::nullopt, {"bob"}});
  ASSERT_EQ(listed(found), "200357: 3.0");
  const Appointment& lunch = found.days[0].appointments[0];
  EXPECT_EQ(lunch.startDate, Value("5/7/2003"));
  EXPECT_EQ(lunch.startTime, Value("12:00p"));
  EXPECT_EQ(lunch.endTime, Value("1:00p"));
  EXPECT_EQ(lunch.description, Value("Lunch"));
  EXPECT_EQ(lunch.members, names({"jane", "Bob"}));
}

// What cannot be read is noted in order, and the rest answered: an entry left out with its line, and
// a window test that fails (once for each member it is tried for) includes nothing.
TEST_F(AppointmentsOnDaysTest, NotesWhatItCannotReadInOrder) {
  auto placeless = appointmentOn("1.0", "Lunch", "5/7/2003", "12:00p", "1:00p", names({"Jane"}));
  std::dynamic_pointer_cast<records::SimpleEntryObj>(placeless)->setEventPlace("");
  seed({placeless, appointmentOn("2.0", "Tea", "5/7/2003", "4:00", "5:00p", names({"Jane", "Bob"})),
        appointmentOn("3.0", "Dentist", "5/7/2003", "11:30a", "12:30p", names({"Jane"}))});
  const Appointments found = find({{"5/7/2003"}, TimeWindow{"11:00a", "2:00p"}, {"jane", "bob"}});
  EXPECT_EQ(listed(found), "200357: 3.0");
  ASSERT_EQ(found.notes.size(), 3u);
  EXPECT_EQ(found.notes[0].kind, AppointmentsNote::Kind::kLeftOut);
  EXPECT_EQ(found.notes[0].text.rfind("error : appointments left out entry 1.0 : TypeError ==> ", 0), 0u)
      << found.notes[0].text;
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(found.notes[i].kind, AppointmentsNote::Kind::kWindowFailed);
    EXPECT_EQ(found.notes[i].text.rfind("ValueError ==> ", 0), 0u) << found.notes[i].text;
  }
}

class AppointmentsWithoutEventsTest : public testsupport::RecordsTest {};

TEST_F(AppointmentsWithoutEventsTest, AStoreWithoutTheContainerIsAKeyError) {
  MutexLock lock(odb::storeMutex());
  EXPECT_THROW(appointmentsOn(StoreToken::takenHere(), {{"5/7/2003"}, std::nullopt, {"jane"}}), KeyError);
}

}  // namespace
}  // namespace domivo::domain::calendar
