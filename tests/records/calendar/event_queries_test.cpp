/*
 * Checks what a calendar container answers when asked for a month, a day or a day's journal. The
 * small builders make entries of each kind, a test adds them to the fixture's container, runs a
 * view, and compares the answer as (EventID, StartDate) pairs in order. The views have effects
 * beyond their answer, and these are checked too: lines in the log and on the console, open
 * completion entries written into chores and list items, a completion percentage, and a count of
 * sketch lines read. Tests of free-form entries replace the script runner, which lives outside the
 * container and is put back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/record.h"
#include "odb/store.h"
#include "records/addressbook/contact.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"

namespace domivo::records {
namespace {

using testsupport::RecordsTest;

// September 2003 has 30 days and begins on a Monday: Mondays 1, 8, 15, 22, 29; Wednesdays 3, 10, 17, 24.

Value typeOf(const char* tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

// The default times are deliberately uneven in form: the month view is expected to turn "9a" into
// "9:00a" and "10:30 p" into "10:30p", while the day view returns "9a" untouched. Changing these
// defaults breaks the tests that compare times. Dates are handed on as text, so a test can also
// pass an empty or unreadable one.
Value period(const char* start, const char* end, const char* days = "", const char* startTime = "9a",
             const char* endTime = "10:30 p") {
  return Value(std::make_shared<EventPeriodObj>(start, startTime, end, endTime, "", "1w", days));
}

// Repeating entries, chores, list items and journals take a list of periods, while an appointment
// takes one bare period. Empty days give an occurrence on each day of the range; "Mon,Wed" limits
// it to those weekdays.
Value onePeriod(const char* start, const char* end, const char* days = "") {
  return Value::newList({period(start, end, days)});
}

// Tests mix the case of names between entries and queries on purpose, since the views match
// members without regard to case.
Value members(std::initializer_list<Value> names) { return Value::newList(names); }

// Start and end are the same date, and that text comes back as written: "9/15/2003" is listed as
// "9/15/2003", whereas occurrences worked out from a range come back padded, as "09/15/2003".
// Expected lists therefore show which path produced an entry.
std::shared_ptr<SimpleEntryObj> appointment(const char* id, const char* date, Value users) {
  return std::make_shared<SimpleEntryObj>("Dentist", "Dentist", typeOf("SimpleEntry"), period(date, date),
                                          Value(std::make_shared<PlaceObj>("Main St")), "", users, id, "", "",
                                          "", "");
}

// Cancelled days are themselves a list of periods, not of date texts; one test passes bare text
// here to make the entry unreadable. With a free-form expression the period's dates are left empty
// and the days come from the date script instead.
std::shared_ptr<RepeatingEntryObj> repeating(const char* id, Value periods, Value users,
                                             Value cancelled = Value::newList(), const char* freeForm = "") {
  return std::make_shared<RepeatingEntryObj>("Soccer", "Soccer", typeOf("RepeatingEntry"), periods,
                                             Value(std::make_shared<PlaceObj>("Park")), "", users, id, "", "",
                                             "", "", freeForm, cancelled);
}

// The points are what the chore is worth in the completion percentage. The completion map starts
// without members; tests fill it by lower-cased name.
std::shared_ptr<ChoreObj> chore(const char* id, Value periods, Value users, Value points) {
  return std::make_shared<ChoreObj>("Dishes", "Dishes", typeOf("Chore"), periods, users, id, "", "", "",
                                    Value::newList(), points);
}

// The parameter order differs from the constructor's, where track comes before carry and display
// is last. Display decides whether the month view lists the item; the day view lists it either
// way. Carry keeps an open item showing after its date, and track makes it count in the
// percentage.
std::shared_ptr<ListMakerItem> listItem(const char* id, Value periods, Value users, int display, int carry,
                                        int track = 0) {
  return std::make_shared<ListMakerItem>("Milk", "Milk", typeOf("ListMakerItem"), periods, users, id, "", "",
                                         "", Value::newList(), 1, Value(), track, carry, 0, 0, 0, "Groceries",
                                         display);
}

// (EventID, StartDate) of each answered map, in order.
std::vector<std::pair<std::string, std::string>> idsAndDates(const Value& answer) {
  std::vector<std::pair<std::string, std::string>> out;
  // Identifiers are compared as text, so a journal's numeric 8.5 appears as "8.5". The order of
  // the answer is kept, because the grouping by kind is part of what the tests check.
  for (const Value& m : *answer.asList()) {
    out.emplace_back(m.asMap()->get("EventID").str(), m.asMap()->get("StartDate").str());
  }
  return out;
}

using Listed = std::vector<std::pair<std::string, std::string>>;

// Each test gets a new fixture object and with it an empty container, so entries and sketch state
// don't carry over from one test to the next. The script runner and the date cache are not part of
// the fixture and have to be reset by hand.
class EventQueriesTest : public RecordsTest {
 protected:
  void TearDown() override {
    // A runner set by a test may refer to that test's local variables, so it must not outlive the
    // test. The cache goes too, or dates answered by one test's runner could be served to a later
    // test that uses the same expression.
    datescript::setRunnerForTesting({});
    datescript::clearCache();
  }

  // The entry is filed under its own identifier, so adding a second entry with the same one
  // replaces the first. Tests that need a key different from the identifier call addEvent
  // directly.
  void add(const std::shared_ptr<EventObj>& e) { events_->addEvent(e->eventID(), Value(e)); }

  // Month and year are Values rather than ints so that tests can pass numbers, digit texts such as
  // "9", or text that can't be converted, such as "Sept".
  Value monthView(Value users, Value month = 9, Value year = 2003) {
    return events_->getEventsByDateAndFilter(users, month, year, "all");
  }
  Value dayView(Value users, const char* day, const char* month = "09", const char* year = "2003") {
    return events_->getEventsForDateAndFilter(users, day, month, year, "all");
  }

  std::shared_ptr<EventListObj> events_ = std::make_shared<EventListObj>();
};

// The views skip what cannot touch their month from a sketch of the container; every kind of change
// a handler makes must show in the next view all the same.
TEST_F(EventQueriesTest, ViewsFollowEveryChangeOfTheEntries) {
  auto dentist = appointment("1", "9/15/2003", members({"jane"}));
  add(dentist);
  auto soccer = repeating("3", onePeriod("9/3/2003", "9/10/2003", "Wed"), members({"Jane"}));
  add(soccer);
  EXPECT_EQ(idsAndDates(monthView(members({"jane"}))),
            (Listed{{"1", "9/15/2003"}, {"3", "09/03/2003"}, {"3", "09/10/2003"}}));

  // The period is changed in place through the entry, with no call on the container. The view must
  // still notice: the appointment leaves September, and the later end date adds Wednesday the 17th
  // to the activity.
  dentist->eventPeriod().as<EventPeriodObj>()->setStartDate("10/2/2003");  // moved to October
  soccer->eventPeriodArr().asList()->at(0).as<EventPeriodObj>()->setEndDate("9/17/2003");
  EXPECT_EQ(idsAndDates(monthView(members({"jane"}))),
            (Listed{{"3", "09/03/2003"}, {"3", "09/10/2003"}, {"3", "09/17/2003"}}));
  EXPECT_EQ(idsAndDates(monthView(members({"jane"}), 10)), (Listed{{"1", "10/2/2003"}}));

  // Once the activity belongs to Bob alone, Jane's month holds only the new list item, although
  // the activity's dates still lie in September.
  soccer->setUsersArray(members({"Bob"}));
  add(listItem("5", onePeriod("9/5/2003", "9/5/2003"), members({"Jane"}), 1, 0));
  EXPECT_EQ(idsAndDates(monthView(members({"jane"}))), (Listed{{"5", "09/05/2003"}}));
  EXPECT_EQ(idsAndDates(dayView(members({"jane"}), "05")), (Listed{{"5", "09/05/2003"}}));

  events_->eventList().asMap()->erase(Value("5"));
  events_->markChanged();
  EXPECT_EQ(idsAndDates(monthView(members({"jane"}))), Listed{});
  // Replacing the whole map must discard what was known of the old one. The activity ends on 9/17,
  // so October is empty for Bob, and September has the 3rd, 10th and 17th, three in all.
  events_->setEventList(Value::newMap({{"3", Value(soccer)}}));
  EXPECT_EQ(idsAndDates(monthView(members({"bob"}), 10)), Listed{});
  EXPECT_EQ(idsAndDates(monthView(members({"bob"}))).size(), 3u);
}

// After changes the sketch reads again only the lines of what was marked. Each change below is made
// as a handler makes it; the next view answers what it should and what a container read from scratch
// answers, and the sketch has read as many lines as the change marked entries, their types or the
// periods they are scheduled by (none for a change outside the calendar).
TEST_F(EventQueriesTest, TheSketchRereadsOnlyWhatChangedAndNeverServesAStaleEntry) {
  // The appointment and the activity begin outside September: changes bring them in, where a stale
  // line would keep them out.
  auto dentist = appointment("1", "10/2/2003", members({"jane"}));
  // All four Mondays from the 4th to the 25th lie in August, so September shows nothing of this
  // entry until a case below moves its period.
  auto soccer = repeating("3", onePeriod("8/4/2003", "8/25/2003", "Mon"), members({"Jane"}));
  add(dentist);
  add(soccer);
  add(listItem("5", onePeriod("9/5/2003", "9/5/2003"), members({"Jane"}), 1, 0));
  // A hundred entries from 1999 never show in the answers. They are there to make the count of
  // lines read telling: a sketch that reread everything would report over a hundred lines where a
  // case expects none or one.
  for (int i = 0; i < 100; ++i)
    add(appointment(std::to_string(100 + i).c_str(), "9/15/1999", members({"jane"})));
  auto contact = std::make_shared<Contact>("Smith", "Ann");
  auto mondays = [](std::initializer_list<const char*> days) {
    Listed l;
    for (const char* d : days) l.emplace_back("3", std::string("09/") + d + "/2003");
    return l;
  };
  auto join = [](std::initializer_list<Listed> parts) {
    Listed l;
    for (const Listed& p : parts) l.insert(l.end(), p.begin(), p.end());
    return l;
  };
  // In the joined lists the appointment on the 15th precedes the one on the 6th: appointments are
  // not sorted by date, so the parts must be joined in the order the view answers them.
  const Listed dentistOn15{{"1", "9/15/2003"}}, milkOn5{{"5", "09/05/2003"}}, dentistOn6{{"6", "9/6/2003"}};
  const Listed all = mondays({"01", "08", "15", "22", "29"});
  const Listed wednesdays{{"3", "09/03/2003"}, {"3", "09/10/2003"}, {"3", "09/17/2003"}, {"3", "09/24/2003"}};
  // The cases run in order on the same container, and each one builds on the state the earlier
  // ones left. Adding, removing or moving a case alters the lists and line counts expected after
  // it.
  struct Case {
    const char* change;
    std::function<void()> make;
    Listed listed;
    size_t linesRead;
  } cases[] = {
      {"nothing", [] {}, milkOn5, 0},
      {"an address book's contact", [&] { contact->setPhone("555-0100"); }, milkOn5, 0},
      {"the appointment moved to September",
       [&] {
         dentist->eventPeriod().as<EventPeriodObj>()->setStartDate("9/15/2003");
         events_->markChanged();
       },
       join({dentistOn15, milkOn5}), 1},
      {"the activity extended into September",
       [&] {
         // Two setters on the same period still cost one line, since the count goes by entries to
         // reread and not by marks made.
         soccer->eventPeriodArr().asList()->at(0).as<EventPeriodObj>()->setStartDate("9/1/2003");
         soccer->eventPeriodArr().asList()->at(0).as<EventPeriodObj>()->setEndDate("9/30/2003");
       },
       join({dentistOn15, all, milkOn5}), 1},
      {"a cancelled day of the activity",
       [&] { soccer->setExceptDates(Value::newList({period("9/15/2003", "9/15/2003", "", " ", " ")})); },
       join({dentistOn15, mondays({"01", "08", "22", "29"}), milkOn5}), 1},
      {"the cancelled day changed (read by the view itself)",
       [&] {
         // The sketch doesn't hold the cancelled days themselves, so changing one in place costs
         // no line; the view reads it when it works out the occurrences. The 15th returns and the
         // 22nd goes.
         const auto day = soccer->exceptDates().asList()->at(0).as<EventPeriodObj>();
         day->setStartDate("9/22/2003");
         day->setEndDate("9/22/2003");
       },
       join({dentistOn15, mondays({"01", "08", "15", "29"}), milkOn5}), 0},
      {"the list item deleted",
       [&] {
         // A deletion leaves nothing to reread, hence zero lines, but the deleted entry must be
         // gone from the very next answer.
         events_->eventList().asMap()->erase(Value("5"));
         events_->markChanged();
       },
       join({dentistOn15, mondays({"01", "08", "15", "29"})}), 0},
      {"the activity's type tag changed to a chore",
       [&] { soccer->eventType().as<EventTypeObj>()->setEventType("Chore"); }, dentistOn15, 1},
      {"and back", [&] { soccer->eventType().as<EventTypeObj>()->setEventType("RepeatingEntry"); },
       join({dentistOn15, mondays({"01", "08", "15", "29"})}), 1},
      {"the activity replaced under its identifier",
       [&] { add(repeating("3", onePeriod("9/1/2003", "9/30/2003", "Wed"), members({"Jane"}))); },
       join({dentistOn15, wednesdays}), 1},
      {"a new entry", [&] { add(appointment("6", "9/6/2003", members({"Jane"}))); },
       join({dentistOn15, dentistOn6, wednesdays}), 1},
      {"more changes elsewhere than the log of marks holds",
       [&] {
         // The loop makes one mark more than the log can hold. The marks concern only a contact,
         // but once the log no longer reaches back to the last view the sketch can't tell what
         // changed and rereads all entries: 1, 3 and 6 plus the hundred old ones, 103.
         for (size_t i = 0; i <= Record::kMarkLogSize; ++i) contact->markChanged();
       },
       join({dentistOn15, dentistOn6, wednesdays}), 103},
  };
  // This first view builds the sketch, so its cost isn't charged to the first case, which expects
  // zero lines.
  monthView(members({"jane"}));
  for (const Case& c : cases) {
    // The counter keeps growing over the container's life, so each case is measured as the
    // difference around its change and the view after it.
    const uint64_t before = events_->sketchLinesRead();
    c.make();
    const Value answer = monthView(members({"jane"}));
    EXPECT_EQ(idsAndDates(answer), c.listed) << c.change;
    // The second container holds the same entries in a copied map but has no sketch yet, so its
    // answer can't rest on a stale line. Its reading doesn't add to the count taken from events_.
    EventListObj fresh;
    fresh.setEventList(Value(events_->eventList().asMap()->copy()));
    EXPECT_EQ(idsAndDates(answer),
              idsAndDates(fresh.getEventsByDateAndFilter(members({"jane"}), 9, 2003, "all")))
        << c.change;
    EXPECT_EQ(events_->sketchLinesRead() - before, c.linesRead) << c.change;
  }
}

// Entries erased in large numbers before the survivors: the survivors are read again, the answer stays.
TEST_F(EventQueriesTest, TheSketchFollowsManyEntriesErasedAtOnce) {
  for (int i = 0; i < 300; ++i) {
    add(appointment(std::to_string(100 + i).c_str(), i % 3 == 0 ? "9/15/2003" : "9/15/1999",
                    members({"jane"})));
  }
  EXPECT_EQ(monthView(members({"jane"})).asList()->size(), 100u);
  // The first 250 entries go, leaving i from 250 to 299. Those divisible by 3 run from 252 to 297,
  // which makes 16 dated in September 2003.
  for (int i = 0; i < 250; ++i) events_->eventList().asMap()->erase(Value(std::to_string(100 + i)));
  events_->markChanged();
  EXPECT_EQ(monthView(members({"jane"})).asList()->size(), 16u);  // 352, 355, ..., 397
}

// Entries are added in a different order from the one expected, which shows that the view groups
// them by kind. The activity's days are Mondays and Wednesdays from the 3rd to the 20th: 3, 8, 10,
// 15 and 17, less the cancelled 10th.
TEST_F(EventQueriesTest, MonthViewListsAppointmentsThenRepeatingThenListItems) {
  add(listItem("5", onePeriod("9/5/2003", "9/30/2003", "Fri"), members({"Jane"}), 1, 0));
  add(listItem("6", onePeriod("9/5/2003", "9/30/2003", "Fri"), members({"Jane"}), 0, 0));  // not displayed
  add(repeating("3", onePeriod("9/3/2003", "9/20/2003", "Mon,Wed"), members({"JANE", "Bob"}),
                Value::newList({period("9/10/2003", "9/10/2003", "", " ", " ")})));
  add(appointment("1", "9/15/2003", members({"jane"})));
  add(appointment("2", "10/15/2003", members({"Jane"})));                     // another month
  add(appointment("4", "9/16/2003", members({"Amy"})));                       // another member
  add(chore("7", onePeriod("9/1/2003", "9/30/2003"), members({"Jane"}), 1));  // not in the month view
  add(std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"), onePeriod("9/1/2003", "9/30/2003"),
                                members({"Jane"}), 8.0));

  Value answer = monthView(members({"jAne"}));
  EXPECT_EQ(idsAndDates(answer), (Listed{{"1", "9/15/2003"},
                                         {"3", "09/03/2003"},
                                         {"3", "09/08/2003"},
                                         {"3", "09/15/2003"},
                                         {"3", "09/17/2003"},
                                         {"5", "09/05/2003"},
                                         {"5", "09/12/2003"},
                                         {"5", "09/19/2003"},
                                         {"5", "09/26/2003"}}));
  const ValueList& l = *answer.asList();
  // Appointment: times normalised, member list lower-cased.
  EXPECT_EQ(l.at(0).asMap()->get("StartTime"), Value("9:00a"));
  EXPECT_EQ(l.at(0).asMap()->get("EndTime"), Value("10:30p"));
  // The map carries the entry's full member list and not just the members asked for: Bob is
  // included though only Jane was queried.
  EXPECT_EQ(l.at(1).asMap()->get("UsersArray"), members({"jane", "bob"}));
  EXPECT_EQ(l.at(1).asMap()->get("Location"), Value("Park"));
  // List item occurrences keep only their fields, in this order.
  EXPECT_EQ(testsupport::keysOf(l.at(5)),
            (std::vector<std::string>{"EventName", "EventDesc", "EventType", "StartDate", "StartTime",
                                      "EndTime", "UsersArray", "EventID", "Holiday", "Category", "details",
                                      "TaskFlag", "Points", "Reminder", "CarryoverFlag", "TrackFlag"}));
  EXPECT_EQ(l.at(5).asMap()->get("Category"), Value("Groceries"));
  EXPECT_EQ(l.at(5).asMap()->get("details"), Value(""));

  // Another member's month, and a month of another year.
  EXPECT_EQ(idsAndDates(monthView(members({"amy"}))), (Listed{{"4", "9/16/2003"}}));
  // A month without entries answers an empty list. None is kept for a view that failed, so callers
  // can tell the two apart.
  EXPECT_EQ(monthView(members({"jane"}), "9", "2004"), Value::newList());
}

TEST_F(EventQueriesTest, AnAppointmentIsListedOncePerIdentifier) {
  add(appointment("1", "9/15/2003", members({"Jane", "Bob"})));
  // The same identifier is stored under two keys, so the container's map alone can't prevent the
  // duplicate; the views have to compare the entries' own identifiers. Asking for two members of
  // one appointment must not list it twice either.
  events_->addEvent("1 copy", Value(appointment("1", "9/15/2003", members({"Jane"}))));
  EXPECT_EQ(monthView(members({"jane", "bob"})).asList()->size(), 1u);
  EXPECT_EQ(dayView(members({"jane", "bob"}), "15").asList()->size(), 1u);
  // The day view leaves times as stored.
  EXPECT_EQ(dayView(members({"jane"}), "15").asList()->at(0).asMap()->get("StartTime"), Value("9a"));
}

TEST_F(EventQueriesTest, ViewsLeaveTheRecordsAsStored) {
  auto soccer = repeating("3", onePeriod("9/3/2003", "9/20/2003", "Mon,Wed"), members({"Jane", "BOB"}));
  auto dishes = chore("7", onePeriod("9/1/2003", "9/30/2003"), members({"Jane"}), 2);
  // Jane already has a completion entry in both the chore and the list item. Without one the day
  // view would add an open entry for her, which is a real change to the record and would fail the
  // comparison below.
  dishes->completedFlag().asMap()->set("jane", Value::newList({"9/3/2003"}));
  auto milk = listItem("5", onePeriod("9/1/2003", "9/30/2003", "Wed"), members({"Jane"}), 1, 1);
  milk->completedFlag().asMap()->set("jane", Value::newList({"9/10/2003"}));
  const std::vector<std::shared_ptr<EventObj>> entries = {soccer, dishes, milk,
                                                          appointment("1", "9/3/2003", members({"Jane"}))};
  for (const auto& e : entries) add(e);
  testsupport::seedRootKeys({{"Events", Value(events_)}});

  // The container now belongs to the store, so the store's lock is held while the records are read
  // and for the rest of the test.
  MutexLock lock(odb::storeMutex());
  std::vector<std::string> before;
  for (const auto& e : entries) before.push_back(e->toDict().repr());
  // The entries have to start out unmarked, or the later checks of changed() would say nothing
  // about the views.
  ASSERT_FALSE(events_->changed());

  EXPECT_FALSE(monthView(members({"jane", "bob"})).asList()->empty());
  EXPECT_FALSE(events_->changed());
  EXPECT_FALSE(dayView(members({"jane"}), "03").asList()->empty());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]->toDict().repr(), before[i]) << entries[i]->eventID().str();
    EXPECT_FALSE(entries[i]->changed()) << entries[i]->eventID().str();
  }
  EXPECT_EQ(soccer->usersArray(), members({"Jane", "BOB"}));
  EXPECT_DOUBLE_EQ(events_->getPercentage().asDouble(), 50.0);  // jane did the 2-point chore on the 3rd
}

TEST_F(EventQueriesTest, CancelledDayAndUnreadableEntries) {
  add(repeating("3", onePeriod("9/1/2003", "9/30/2003", "Mon"), members({"Jane"}),
                Value::newList({period("9/15/2003", "9/15/2003", "", " ", " ")})));
  // A start date that can't be parsed drops only this entry, with one console line and one log
  // line from processDateRange. Entry 3 still answers its Mondays without the cancelled 15th.
  add(repeating("4", onePeriod("Smarch 4", "9/30/2003", "Mon"), members({"Jane"})));
  ::testing::internal::CaptureStdout();
  Value answer = monthView(members({"jane"}));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(idsAndDates(answer),
            (Listed{{"3", "09/01/2003"}, {"3", "09/08/2003"}, {"3", "09/22/2003"}, {"3", "09/29/2003"}}));
  EXPECT_EQ(console, "process range\n");
  EXPECT_EQ(logTexts(),
            std::vector<std::string>{"error :  class  eventListObj;  method   processDateRange;"});
}

// A view that can't convert its month answers None instead of throwing. The console and log texts
// are compared word for word, so rewording a message or changing the order in which they are
// written fails here.
TEST_F(EventQueriesTest, FailingViewsWriteTheirLines) {
  add(appointment("1", "9/15/2003", members({"Jane"})));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(monthView(members({"jane"}), "Sept").isNone());
  EXPECT_TRUE(dayView(members({"jane"}), "15", "Sept").isNone());
  EXPECT_TRUE(events_->getJournalForDateAndFilter(members({"jane"}), "15", "Sept", "2003", "all").isNone());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ValueError ==> invalid literal for int(): Sept\nerror on getJournalForDateAndFilter\n");
  // A month the calendar does not have fails the view once, not once per entry.
  EXPECT_TRUE(monthView(members({"jane"}), 13).isNone());
  EXPECT_EQ(logTexts(),
            (std::vector<std::string>{"ValueError ==> invalid literal for int(): Sept",
                                      "error :  class  eventListObj;  method   getEventsByDateAndFilter;",
                                      "error :  class  eventListObj;  method   getJournalForDateAndFilter;",
                                      "ValueError ==> month must be in 1..12: 13",
                                      "error :  class  eventListObj;  method   getEventsByDateAndFilter;"}));
}

// An entry whose field map cannot be built (here: a cancelled day stored as a bare date text instead
// of a period) is left out of every view with one log line naming it; the other entries are answered.
TEST_F(EventQueriesTest, AnEntryThatCannotBeReadIsLeftOutWithOneLine) {
  // The list holds a text where a period object is expected, which raises a TypeError as the field
  // map is built. That is a different path from an unreadable date inside a proper period.
  const Value bareDay = Value::newList({Value("9/8/2003")});
  add(appointment("1", "9/8/2003", members({"Jane"})));
  add(repeating("3", onePeriod("9/1/2003", "9/30/2003", "Mon"), members({"Jane"})));
  add(repeating("4", onePeriod("9/1/2003", "9/30/2003", "Mon"), members({"Jane"}), bareDay));
  add(std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"), onePeriod("9/1/2003", "9/30/2003"),
                                members({"Jane"}), 8.5));
  add(std::make_shared<Journal>("Old diary", "", typeOf("Journal"), onePeriod("9/1/2003", "9/30/2003"),
                                members({"Jane"}), 9.5, "", Value(), "", bareDay));
  add(listItem("5", onePeriod("9/8/2003", "9/8/2003"), members({"Jane"}), 1, 0));

  EXPECT_EQ(idsAndDates(monthView(members({"jane"}))), (Listed{{"1", "9/8/2003"},
                                                               {"3", "09/01/2003"},
                                                               {"3", "09/08/2003"},
                                                               {"3", "09/15/2003"},
                                                               {"3", "09/22/2003"},
                                                               {"3", "09/29/2003"},
                                                               {"5", "09/08/2003"}}));
  EXPECT_EQ(idsAndDates(dayView(members({"jane"}), "08")),
            (Listed{{"1", "9/8/2003"}, {"3", "09/08/2003"}, {"5", "09/08/2003"}}));
  EXPECT_EQ(idsAndDates(events_->getJournalForDateAndFilter(members({"jane"}), "08", "09", "2003", "all")),
            (Listed{{"8.5", "09/08/2003"}}));
  const std::vector<std::string> lines = logTexts();
  // Three views ran and each left out one entry. The month and day views report only entry 4, and
  // the journal view only 9.5, so a view doesn't report entries of kinds it doesn't list. The
  // assertion stops the test before the indexing below if lines are missing.
  ASSERT_EQ(lines.size(), 3u) << appLog();
  // Searching with rfind from position 0 tests that the line starts with the given text; what
  // follows the error's type is left open.
  EXPECT_EQ(lines[0].rfind("error : month view left out entry 4 : TypeError ==> ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("error : day view left out entry 4 : TypeError ==> ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("error : journal view left out entry 9.5 : TypeError ==> ", 0), 0u) << lines[2];
}

// The day and journal views compare the requested day with the occurrences as dates, so the day
// comes as the clients and the service's own callers send it.
TEST_F(EventQueriesTest, DayViewFindsTheDayInEveryWrittenForm) {
  add(appointment("1", "9/8/2003", members({"Jane"})));
  add(repeating("3", onePeriod("9/1/2003", "9/30/2003", "Mon"), members({"Jane"})));
  add(chore("7", onePeriod("9/1/2003", "9/30/2003"), members({"Jane"}), 1));
  add(listItem("5", onePeriod("9/8/2003", "9/8/2003"), members({"Jane"}), 0, 0));
  add(std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"), onePeriod("9/8/2003", "9/8/2003"),
                                members({"Jane"}), 8.5));
  // The day view's groups come in this order: appointments, repeating entries, chores, list items.
  // Item 5 is listed although its display flag is 0, as that flag matters only to the month view.
  const Listed all{{"1", "9/8/2003"}, {"3", "09/08/2003"}, {"7", "09/08/2003"}, {"5", "09/08/2003"}};
  struct Case {
    Value day, month, year;
  } cases[] = {{"08", "09", "2003"}, {"8", "9", "2003"}, {8, 9, 2003}, {" 8", "09 ", "2003"}};
  for (const Case& c : cases) {
    const std::string label = c.day.repr() + " " + c.month.repr() + " " + c.year.repr();
    EXPECT_EQ(
        idsAndDates(events_->getEventsForDateAndFilter(members({"jane"}), c.day, c.month, c.year, "all")),
        all)
        << label;
    EXPECT_EQ(
        idsAndDates(events_->getJournalForDateAndFilter(members({"jane"}), c.day, c.month, c.year, "all")),
        (Listed{{"8.5", "09/08/2003"}}))
        << label;
  }
  // The 9th is a Tuesday, so the Monday activity and the entries dated the 8th drop out, leaving
  // the chore that runs every day.
  EXPECT_EQ(idsAndDates(dayView(members({"jane"}), "9")), (Listed{{"7", "09/09/2003"}}));
  EXPECT_TRUE(logTexts().empty()) << appLog();
}

TEST_F(EventQueriesTest, OpenCarryOverItemStaysUntilCompleted) {
  auto milk = listItem("5", onePeriod("9/5/2003", "9/5/2003"), members({"Jane"}), 0, 1);
  add(milk);
  struct Case {
    const char* day;
    bool open;
    bool listed;
  } cases[] = {
      {"04", true, false}, {"05", true, true},  {"09", true, true},   {"30", true, true},
      {"05", false, true}, {"09", false, true}, {"10", false, false}, {"30", false, false},
  };
  for (const auto& c : cases) {
    // The text "false" marks the item as open and a date marks it as done on that day. Completed
    // on 9/9, the item due on 9/5 is still listed on the 9th but no longer on the 10th; while open
    // it shows on the 30th too, though not before its own date.
    milk->completedFlag().asMap()->set("jane", Value::newList({c.open ? "false" : "9/9/2003"}));
    Value answer = dayView(members({"jane"}), c.day);
    EXPECT_EQ(answer.asList()->size(), c.listed ? 1u : 0u) << c.day << (c.open ? " open" : " done");
  }
  // A member without an entry gets an open one from the day view; one not asked for does not.
  milk->completedFlag().asMap()->clear();
  milk->setUsersArray(members({"Jane", "Bob"}));
  // This view writes to the record: Jane was asked for and has no entry, so she gets an open one.
  // Bob is a member too but wasn't asked for, and the map stays without him.
  EXPECT_EQ(dayView(members({"Jane"}), "20").asList()->size(), 1u);
  EXPECT_EQ(milk->completedFlag(), Value::newMap({{"jane", Value::newList({"false"})}}));
}

TEST_F(EventQueriesTest, CarryOverLooksBackTwoMonthsAcrossTheYear) {
  // Seen from January 2004 the look-back reaches November 2003, so the month count has to cross
  // the year. The item is listed under its own date, 11/20/2003, and not under the day requested.
  add(listItem("5", onePeriod("11/20/2003", "11/20/2003"), members({"Jane"}), 0, 1));
  add(listItem("6", onePeriod("10/20/2003", "10/20/2003"), members({"Jane"}), 0, 1));  // three months back
  add(listItem("7", onePeriod("12/24/2003", "12/24/2003"), members({"Jane"}), 0, 0));  // not carried over
  EXPECT_EQ(idsAndDates(dayView(members({"jane"}), "10", "01", "2004")), (Listed{{"5", "11/20/2003"}}));
}

TEST_F(EventQueriesTest, WeeklyOpenCarryOverIsListedOncePerOccurrence) {
  // An open item counts separately for each date it fell due: on the 16th the Mondays 1, 8 and 15
  // are all still open, so one identifier appears three times. Appointments, in contrast, are
  // listed once per identifier.
  add(listItem("5", onePeriod("9/1/2003", "9/15/2003", "Mon"), members({"Jane"}), 0, 1));
  EXPECT_EQ(idsAndDates(dayView(members({"jane"}), "16")),
            (Listed{{"5", "09/01/2003"}, {"5", "09/08/2003"}, {"5", "09/15/2003"}}));
}

TEST_F(EventQueriesTest, DayViewGroupsAndCompletionPercentage) {
  auto dishes = chore("7", onePeriod("9/1/2003", "9/30/2003"), members({"Jane", "Bob", "Amy"}), 2);
  // Completion dates may be written with or without leading zeros; "09/03/2003" counts for the
  // 3rd.
  dishes->completedFlag().asMap()->set("jane", Value::newList({"9/2/2003", "09/03/2003"}));
  auto tracked = listItem("8", onePeriod("9/3/2003", "9/3/2003"), members({"Jane"}), 0, 0, 1);
  // An unreadable text among the completion dates must neither fail the view nor hide the valid
  // date beside it.
  tracked->completedFlag().asMap()->set("jane", Value::newList({"9/3/2003", "junk"}));
  add(tracked);
  add(dishes);
  add(repeating("3", onePeriod("9/1/2003", "9/30/2003", "Wed"), members({"Bob"})));
  add(appointment("1", "9/3/2003", members({"Jane"})));

  Value answer = dayView(members({"Jane", "bob"}), "03");
  EXPECT_EQ(idsAndDates(answer),
            (Listed{{"1", "9/3/2003"}, {"3", "09/03/2003"}, {"7", "09/03/2003"}, {"8", "09/03/2003"}}));
  // Chore worth 2 and tracked item worth 1: jane did both, bob neither: 2 of 3.
  EXPECT_NEAR(events_->getPercentage().asDouble(), 2.0 / 3 * 100, 1e-9);
  // Bob, asked for and a member of the chore, now has an open entry; Amy was not asked for.
  EXPECT_EQ(dishes->completedFlag().asMap()->get("bob"), Value::newList({"false"}));
  EXPECT_FALSE(dishes->completedFlag().asMap()->has("amy"));

  // A day without chores or tracked items: 0.
  add(appointment("2", "9/10/2003", members({"Carl"})));
  EXPECT_EQ(dayView(members({"carl"}), "10").asList()->size(), 1u);
  // The percentage is state left by the latest day view, so it has to be read before another one
  // runs. Here the new view replaces the earlier two thirds, and a day with nothing to count gives
  // 0 without dividing by zero.
  EXPECT_EQ(events_->getPercentage(), Value(0.0));
}

TEST_F(EventQueriesTest, JournalViewListsTheDaysEntries) {
  add(std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"), onePeriod("9/1/2003", "9/30/2003"),
                                members({"Jane"}), 8.5));
  // The 12th is a Friday, so this activity does fall on the requested day; the journal view must
  // leave it out because of its kind.
  add(repeating("3", onePeriod("9/1/2003", "9/30/2003", "Fri"), members({"Jane"})));
  Value answer = events_->getJournalForDateAndFilter(members({"JANE"}), "12", "09", "2003", "all");
  ASSERT_EQ(answer.asList()->size(), 1u);
  EXPECT_EQ(answer.asList()->at(0).asMap()->get("StartDate"), Value("09/12/2003"));
  // The identifier keeps its numeric type in the answer and is not turned into text.
  EXPECT_EQ(answer.asList()->at(0).asMap()->get("EventID"), Value(8.5));
  EXPECT_EQ(events_->getJournalForDateAndFilter(members({"bob"}), "12", "09", "2003", "all"),
            Value::newList());
}

TEST_F(EventQueriesTest, FreeFormEntriesUseTheScriptsDatesInsideTheMonth) {
  // The runner stands in for the script process, not for the stamp reader: a reader that answers
  // nothing fails here.
  ASSERT_EQ(datescript::stampDates("2003090900:00:00"), std::vector<std::string>{"09/09/2003"});
  std::vector<std::vector<std::string>> calls;
  // The fake script answers by command name, with date stamps run together without separators.
  // Each call's arguments are recorded so that the test can check what the script was asked.
  datescript::setRunnerForTesting([&](const std::vector<std::string>& args) {
    calls.push_back(args);
    std::string out;
    if (args[0] == "ParseRecur") {
      // Every day of September and, as the script answers, the end day: October 1st.
      for (int d = 1; d <= 30; ++d)
        out += "200309" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "00:00:00";
      return out + "2003100100:00:00";
    }
    // October 1st is in this answer and in the one for the month's days, so merely intersecting
    // the two would let it through. The view must also keep to September, which leaves the 9th and
    // the 23rd.
    return std::string("2003090900:00:00") + "2003092300:00:00" + "2003100100:00:00";
  });
  add(repeating("3", onePeriod("", ""), members({"Jane", "Bob"}), Value::newList(), "2nd and 4th tue"));

  EXPECT_EQ(idsAndDates(monthView(members({"jane", "bob"}))),
            (Listed{{"3", "09/09/2003"}, {"3", "09/23/2003"}}));
  EXPECT_EQ(idsAndDates(dayView(members({"bob"}), "23")), (Listed{{"3", "09/23/2003"}}));
  EXPECT_EQ(dayView(members({"bob"}), "10"), Value::newList());
  ASSERT_FALSE(calls.empty());
  // For a view of September 2003 the script gets the expression followed by three year-month
  // texts, the last of them the month after the one viewed. The order of the arguments is part of
  // the contract with the script.
  EXPECT_EQ(calls.back(),
            (std::vector<std::string>{"ParseDateString", "2nd and 4th tue", "200301", "200309", "200310"}));
  EXPECT_EQ(monthView(members({"amy"})), Value::newList());
}

TEST_F(EventQueriesTest, AFailingScriptLeavesTheEntryOut) {
  datescript::setRunnerForTesting(
      [](const std::vector<std::string>&) -> std::string { throw RuntimeError("no perl"); });
  add(repeating("3", onePeriod("", ""), members({"Jane"}), Value::newList(), "every friday"));
  add(repeating("4", onePeriod("9/1/2003", "9/30/2003", "Fri"), members({"Jane"})));
  // Only entry 4 answers, with the Fridays 5, 12, 19 and 26. The failure of the script stays with
  // the free-form entry and doesn't turn the whole view into None.
  EXPECT_EQ(monthView(members({"jane"})).asList()->size(), 4u);
  // One line per script run: the month's days, then the entry's expression.
  const std::vector<std::string> log = logTexts();
  EXPECT_EQ(std::count(log.begin(), log.end(), "error :  class  eventListObj;  method   processDateManip;"),
            2);
}

TEST_F(EventQueriesTest, ProcessDateRangeOnAFieldMap) {
  // Here the range is worked out straight from an entry's field map, without the container holding
  // the entry. The 20th is a Saturday, so the last match is Wednesday the 17th.
  auto soccer = repeating("3", onePeriod("9/3/2003", "9/20/2003", "Mon,Wed"), members({"Jane"}));
  Value occurrences = events_->processDateRange("9", 2003, soccer->toDict(), 1);
  EXPECT_EQ(idsAndDates(occurrences), (Listed{{"3", "09/03/2003"},
                                              {"3", "09/08/2003"},
                                              {"3", "09/10/2003"},
                                              {"3", "09/15/2003"},
                                              {"3", "09/17/2003"}}));
  EXPECT_EQ(occurrences.asList()->at(0).asMap()->get("StartTime"), Value("9:00a"));
  EXPECT_FALSE(occurrences.asList()->at(0).asMap()->has("Comments"));
}

}  // namespace
}  // namespace domivo::records
