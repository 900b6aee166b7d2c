// The calendar's typed views over a real store: the month placed by day in time order, one day of the
// month, the day and week views, and what a view leaves out.
//
// September 2003 has 30 days and begins on a Monday: Mondays 1, 8, 15, 22, 29.
#include "domain/calendar/views.h"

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
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"

namespace domivo::domain::calendar {
namespace {

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}

// The record's constructor wants the start time between the two dates, so the arguments are
// reordered here. Each period gets "1w", and days stays empty unless a weekday is named.
Value period(const char* start, const char* end, const char* startTime, const char* days = "") {
  return Value(std::make_shared<records::EventPeriodObj>(start, startTime, end, "", "", "1w", days));
}

// The one date serves as both start and end of the period, so the entry covers a single day. The
// title is passed twice, filling the first two constructor arguments.
std::shared_ptr<records::EventObj> appointment(const char* id, const char* title, const char* date,
                                               const char* start, Value users) {
  return std::make_shared<records::SimpleEntryObj>(
      title, title, typeOf("SimpleEntry"), period(date, date, start),
      Value(std::make_shared<records::PlaceObj>("")), "", users, id, "", "", "", "");
}

// The schedule goes in as a list of one period, where appointment() passes its period bare. The
// start time is a single blank, not an empty string.
std::shared_ptr<records::EventObj> mondays(const char* id, const char* title, Value users) {
  return std::make_shared<records::RepeatingEntryObj>(
      title, title, typeOf("RepeatingEntry"), Value::newList({period("9/1/2003", "9/30/2003", " ", "Mon")}),
      Value(std::make_shared<records::PlaceObj>("")), "", users, id, "", "", "", "", "", Value::newList());
}

// With no weekday named, the period stands for each day from 9/1 to 9/30; the tests below find the
// chore on the 2nd and the 3rd, a Tuesday and a Wednesday.
std::shared_ptr<records::EventObj> dailyChore(const char* id, const char* title, Value users,
                                              Value completed) {
  auto chore = std::make_shared<records::ChoreObj>(title, "", typeOf("Chore"),
                                                   Value::newList({period("9/1/2003", "9/30/2003", "")}),
                                                   users, id, "", Value(), "", Value::newList(), 1);
  // Completion is set after construction, so a test can hand in a value of the wrong shape for one
  // member, as "no list" for bob below.
  chore->setCompletedFlag(std::move(completed));
  return chore;
}

class CalendarDomainViewsTest : public testsupport::RecordsTest {
 protected:
  // Each entry is filed under the identifier it carries itself, so container key and record cannot
  // disagree. Calling this with the store lock already held would try to take it a second time.
  void seed(std::vector<std::shared_ptr<records::EventObj>> entries) {
    events_ = std::make_shared<records::EventListObj>();
    for (const auto& e : entries) events_->addEvent(e->eventID(), Value(e));
    testsupport::seedRootKeys({{"Events", Value(events_)}});
  }

  // An occurrence without a title becomes "?" instead of being dropped, so the positions of the
  // others still line up in a failed comparison.
  static std::vector<std::string> titles(const std::vector<Occurrence>& day) {
    std::vector<std::string> out;
    for (const Occurrence& o : day) out.push_back(o.title().value_or("?"));
    return out;
  }

  records::EventListPtr events_;
};

// Order is by time and not by text: "7:00p" sorts before "9:00A" as a string, yet Dinner comes
// last, and the blank time of Lunch comes first. Elsewhere belongs to Ann alone and Later falls in
// October, so neither may appear. Asking for "JANE" also shows that the case of a member's name
// does not matter.
TEST_F(CalendarDomainViewsTest, MonthViewPlacesEachDayInTimeOrder) {
  seed({appointment("1.0", "Dinner", "9/4/2003", "7:00p", names({"Jane"})),
        appointment("2.0", "Dentist", "9/4/2003", "9:00A", names({"Jane", "Bob"})),
        appointment("3.0", "Lunch", "9/4/2003", " ", names({"Jane"})),
        appointment("4.0", "Elsewhere", "9/4/2003", "8:00a", names({"Ann"})),
        appointment("5.0", "Later", "10/4/2003", "8:00a", names({"Jane"})),
        mondays("6.0", "Swim", names({"Jane"}))});
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  const MonthView month = monthView(store, {"JANE"}, 9, 2003);

  EXPECT_EQ(titles(month.on(4)), (std::vector<std::string>{"Lunch", "Dentist", "Dinner"}));
  for (int monday : {1, 8, 15, 22, 29}) EXPECT_EQ(titles(month.on(monday)), std::vector<std::string>{"Swim"});
  EXPECT_TRUE(month.on(2).empty());
  // Day numbers outside the month, such as 0 and 40, answer an empty day instead of failing.
  EXPECT_TRUE(month.on(0).empty());
  EXPECT_TRUE(month.on(40).empty());
  EXPECT_TRUE(month.leftOut.empty());

  // The typed fields and the field map they came from agree; the ordering wrote the time back in
  // small letters into both.
  const Occurrence& dentist = month.on(4)[1];
  EXPECT_EQ(dentist.id(), "2.0");
  EXPECT_EQ(dentist.type(), "SimpleEntry");
  EXPECT_TRUE(dentist.titleIsText());
  EXPECT_EQ(dentist.startDate(), "9/4/2003");
  EXPECT_EQ(dentist.startTime(), "9:00a");
  EXPECT_EQ(dentist.fields.asMap()->get("StartTime"), Value("9:00a"));
  // Member names come out in small letters, although the entry was seeded with "Jane" and "Bob".
  EXPECT_EQ(dentist.members(), (std::vector<std::string>{"jane", "bob"}));
  EXPECT_FALSE(dentist.hasCompletion());
  // A repeating entry's occurrence gets its own date, written with leading zeros, while an
  // appointment keeps the text it was stored with, "9/4/2003".
  EXPECT_EQ(month.on(8)[0].startDate(), "09/08/2003");
}

// "3.30pm" has a dot where the ordering needs a colon. Only that occurrence drops out: Cake on the
// same day stays, and one line names the entry by its identifier.
TEST_F(CalendarDomainViewsTest, WhatAViewCannotOrderItLeavesOutWithOneLine) {
  seed({appointment("1.0", "Tea", "9/5/2003", "3.30pm", names({"Jane"})),
        appointment("2.0", "Cake", "9/5/2003", "4:00p", names({"Jane"})),
        appointment("3.0", "Toast", "9/6/2003", "8:00a", names({"Jane"}))});
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  const MonthView month = monthView(store, {"jane"}, 9, 2003);
  EXPECT_EQ(titles(month.on(5)), std::vector<std::string>{"Cake"});
  ASSERT_EQ(month.leftOut.size(), 1u);
  // Calling rfind with position 0 can match only at the start, so this is a prefix test. The
  // error's own wording after the arrow is left open.
  EXPECT_EQ(month.leftOut[0].rfind("error : time ordering left out entry 1.0 : ValueError ==> ", 0), 0u)
      << month.leftOut[0];

  // One day of the month is ordered alone: another day's unreadable time is not its concern.
  const DayList sixth = monthViewDay(store, {"jane"}, 6, 9, 2003);
  EXPECT_EQ(titles(sixth.occurrences), std::vector<std::string>{"Toast"});
  EXPECT_TRUE(sixth.leftOut.empty());
  EXPECT_EQ(monthViewDay(store, {"jane"}, 5, 9, 2003).leftOut.size(), 1u);
}

// The chore has an empty start time and still comes after the 9:00a appointment here, whereas the
// blank-timed Lunch came first in the month view. Do not carry one view's expected order over to
// the other.
TEST_F(CalendarDomainViewsTest, DayAndWeekViewsCarryTheCompletionOfEachMember) {
  seed({dailyChore("1.0", "Dishes", names({"Jane", "Bob"}),
                   Value::newMap({{"jane", names({"9/02/2003"})}, {"bob", Value("no list")}})),
        appointment("2.0", "Dentist", "9/2/2003", "9:00a", names({"Jane"}))});
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  const DayList day = dayView(store, {"jane", "bob"}, 2, 9, 2003);
  ASSERT_EQ(titles(day.occurrences), (std::vector<std::string>{"Dentist", "Dishes"}));
  const Occurrence& dishes = day.occurrences[1];
  ASSERT_TRUE(dishes.hasCompletion());
  EXPECT_EQ(dishes.completedBy("jane"), std::vector<std::string>{"9/02/2003"});
  EXPECT_EQ(dishes.completedBy("bob"), std::nullopt);  // a value that is no list of dates: not completed
  // A member with no entry at all gets the same answer as one whose value is unusable.
  EXPECT_EQ(dishes.completedBy("ann"), std::nullopt);

  // Each request carries its own members and date, and the answers keep the order of the requests.
  // Ann takes part in nothing, but her request still yields a list, so positions match.
  const std::vector<DayList> week =
      weekView(store, {{{"jane"}, 2, 9, 2003}, {{"bob"}, 3, 9, 2003}, {{"ann"}, 3, 9, 2003}});
  ASSERT_EQ(week.size(), 3u);
  EXPECT_EQ(titles(week[0].occurrences), (std::vector<std::string>{"Dentist", "Dishes"}));
  EXPECT_EQ(titles(week[1].occurrences), std::vector<std::string>{"Dishes"});
  EXPECT_TRUE(week[2].occurrences.empty());
}

// Nothing is seeded, so the store's root has no "Events" key. Both views raise the error instead
// of passing the store off as an empty calendar.
TEST_F(CalendarDomainViewsTest, AStoreWithoutTheEventContainerIsAKeyError) {
  MutexLock lock(odb::storeMutex());  // after seeding, which takes it itself
  const StoreToken store = StoreToken::takenHere();
  EXPECT_THROW(monthView(store, {"jane"}, 9, 2003), KeyError);
  EXPECT_THROW(dayView(store, {"jane"}, 2, 9, 2003), KeyError);
}

// The death checks have to run before the lock is taken, because with the lock held both calls
// return normally, as the last lines show.
TEST(StoreTokenDeathTest, IsMadeOnlyWhileTheStoreLockIsHeld) {
  EXPECT_DEATH(StoreToken::takenHere(), "required but not held");
  EXPECT_DEATH(StoreToken::heldByDispatcher(), "required but not held");
  MutexLock lock(odb::storeMutex());
  const StoreToken taken = StoreToken::takenHere();
  const StoreToken held = StoreToken::heldByDispatcher();
  (void)taken;
  (void)held;
}

}  // namespace
}  // namespace domivo::domain::calendar
