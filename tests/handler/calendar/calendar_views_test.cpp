// The calendar handler's views: the month hash, time ordering, the time window test, the appointments
// of a set of days and the HTML appointment table.
//
// CalendarViewsTest works on hand-made field maps and day views and on appointments read straight from
// the container. CalendarViewsWithQueriesTest goes through the container's month and day queries.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/pieces.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/simple_entry_obj.h"
#include "testing/records_fixture.h"

namespace domivo::handler::calendar {
namespace {
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// ---- markup as the pages receive it ----
const std::string kEntryOpen =
    R"(<tr><td><table border=0 width=100% style="font-family: 'lucida sans unicode,helvetica'; font-size: 9pt; " cellpadding=0 cellspacing=0>)";
const std::string kEntryClose = "</table></td></tr>";
const std::string kAllTitle =
    R"(<tr><td colspan="3"><font class=calUserData color=#000000>All</font></td></tr>)";
const std::string kDayRule = R"(<tr><td colspan="3"><hr style="height: 1px;"></td></tr>)";
const std::string kNoAppointments =
    R"(<tr><td colspan="3"> <center><b><font color=green style="font-family: 'lucida sans unicode,helvetica'; font-size: 9pt; "  size=4>No Appointments</font></b></center></td></tr>)";
const std::string kTableOpen =
    R"(<table border=0 width=100%  style="font-family: 'lucida sans unicode,helvetica'; font-size: 9pt; " cellpadding=0 cellspacing=0><center>)";
const std::string kTableClose = "</center></table>";

// The title row stands between two horizontal rules, so two days following each other in a table
// show two rules in a row between them only if the first day ends in one. The text goes in
// unescaped, and a test passes it complete, for example "Wednesday, 05/7/2003".
std::string dayTitle(const std::string& text) {
  return kDayRule + R"(<tr bgcolor="#eeeeee"><td align="center" colspan="3">)" + text + "</td></tr>" +
         kDayRule;
}
// Neither argument is escaped here. A test that expects escaping has to pass the entities itself,
// as the o'neil test does with "o&#39;neil".
std::string memberTitle(const std::string& colour, const std::string& name) {
  return R"(<tr><td colspan="3"><font class=calUserData color=)" + colour + ">" + name + "</font></td></tr>";
}
// A row without a checkbox in the block for everybody. Its first cell holds a single space entity,
// where the member row below holds four; apart from that indent the two rows are the same markup.
std::string allPlainRow(const std::string& colour, const std::string& start, const std::string& title) {
  return "<tr><td width=15%>&nbsp;</td><td width=20%><font class=calUserData color=" + colour + ">" + start +
         "&nbsp;</font></td><td><font class=calUserData color=" + colour + ">" + title +
         "&nbsp;</font></td></tr>";
}
// The four space entities in the first cell are what tells this row from the one for everybody, so
// the two helpers cannot be swapped in an expectation.
std::string memberPlainRow(const std::string& colour, const std::string& start, const std::string& title) {
  return "<tr><td width=15%>&nbsp;&nbsp;&nbsp;&nbsp;</td><td width=20%><font class=calUserData color=" +
         colour + ">" + start + "&nbsp;</font></td><td><font class=calUserData color=" + colour + ">" +
         title + "&nbsp;</font></td></tr>";
}
// A completed entry. The number n is the entry's position in the day view passed in, counted over
// the whole view and not over the rows shown, so rows in one block may skip numbers. The members
// text is the comma-joined names that setCompleted receives, and viewDate has a one-based month.
// Unlike the plain rows, the start time has no space entity after it.
std::string tickedRow(int n, const std::string& id, const std::string& members, const std::string& viewDate,
                      const std::string& colour, const std::string& start, const std::string& title) {
  return "<tr><td width=15%><input type = checkbox checked name =check" + std::to_string(n) + " id=" + id +
         " onclick=setCompleted(this,\"" + members + "\",\"" + viewDate +
         "\")>&nbsp;</td><td width=20%><font id=font" + id +
         "  class=calUserData style=text-decoration:line-through color=" + colour + ">" + start +
         "</font></td><td><font class=calUserData id=EventName" + id +
         " style=text-decoration:line-through color=" + colour + ">" + title + "&nbsp;</font></td></tr>";
}
// An entry still to be done. Besides the text decoration it differs from the ticked row in blanks:
// two stand where "checked" would be, and two stand before id=EventName. The comparisons are on
// exact text, so these blanks must stay as they are.
std::string openRow(int n, const std::string& id, const std::string& members, const std::string& viewDate,
                    const std::string& colour, const std::string& start, const std::string& title) {
  return "<tr><td width=15%><input type = checkbox  name =check" + std::to_string(n) + " id=" + id +
         " onclick=setCompleted(this,\"" + members + "\",\"" + viewDate +
         "\")>&nbsp;</td><td width=20%><font id=font" + id +
         "  class=calUserData style=text-decoration:none color=" + colour + ">" + start +
         "</font></td><td><font class=calUserData  id=EventName" + id +
         " style=text-decoration:none color=" + colour + ">" + title + "&nbsp;</font></td></tr>";
}
// An entry's row sits in a table of its own inside an outer row. An empty row text gives just the
// wrapper, which is what an entry without a title leaves behind in a block.
std::string inner(const std::string& row) { return kEntryOpen + row + kEntryClose; }

// ---- data ----
Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}
Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

// The one date serves as both start and end, so the entry lies on a single day. The end time may
// be empty, which the window test treats as passing any window.
std::shared_ptr<records::SimpleEntryObj> appointment(const char* id, const char* title, const char* date,
                                                     const char* start, const char* end, Value users) {
  auto period = Value(std::make_shared<records::EventPeriodObj>(date, start, date, end));
  return std::make_shared<records::SimpleEntryObj>(title, title, typeOf("SimpleEntry"), period,
                                                   Value(std::make_shared<records::PlaceObj>("")), "", users,
                                                   id, "");
}

// A chore on every day of May 2003, with the given completion map.
std::shared_ptr<records::ChoreObj> dailyChore(const char* id, const char* title, Value users,
                                              Value completed) {
  auto periods = Value::newList(
      {Value(std::make_shared<records::EventPeriodObj>("5/1/2003", "", "5/31/2003", "", "", "1w", ""))});
  auto chore = std::make_shared<records::ChoreObj>(title, "", typeOf("Chore"), periods, users, id, "",
                                                   Value(), "", Value::newList(), 1);
  // The completion map goes from a lower-case member name to the list of dates on which that
  // member did the chore. An empty map means nobody has done it yet.
  chore->setCompletedFlag(std::move(completed));
  return chore;
}

// This list and the colours below go together by position: Bob is at index 1, so his block is
// drawn in "#00ff00". The order of either one cannot change without the other.
const Value kFamily = names({"Jane", "Bob", "Ann"});
const Value kColours = names({"#ff0000", "#00ff00", "#0000ff"});

// Gives each test a new handler over the store that the fixture base prepares. The handler keeps
// its month hash from one call to the next, so a new one per test is what keeps the hash of one
// test out of another. Nothing is seeded here: a test that wants an event container calls
// seedEvents, and the one about a missing container leaves it out.
class CalendarViewsTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  void SetUp() override {
    RecordsTest::SetUp();
    handler_ = std::make_unique<CalendarHandler>();
  }
  // The handler goes first, while the store lock is still held: the lock is a member and is
  // released only when the fixture itself is destroyed, after this has run.
  void TearDown() override { handler_.reset(); }

  // Goes through the handler's dispatch by method name, as a request does, with the arguments
  // packed into one list. Tests that call a method on the handler directly bypass this step.
  Value call(const std::string& method, Value args) { return handler_->processRequest(method, args); }

  // Stores an event container holding the records, keyed by their identifiers.
  records::EventListPtr seedEvents(std::vector<std::shared_ptr<records::EventObj>> entries) {
    // The returned pointer and the stored root value share one container, so a test can alter the
    // container after seeding, or query it directly, and the handler sees the same object.
    auto events = std::make_shared<records::EventListObj>();
    for (const auto& e : entries) events->addEvent(e->eventID(), Value(e));
    testsupport::seedRootKeys({{"Events", Value(events)}});
    return events;
  }

  // Searches the whole log text for a substring. It proves that a line is there, but not how often
  // or in which order; tests that need that compare logTexts() instead.
  bool logHas(const std::string& text) const { return appLog().find(text) != std::string::npos; }

  std::unique_ptr<CalendarHandler> handler_;
};

// ---- time ordering ----

TEST_F(CalendarViewsTest, SortingOrdersUntimedThenMorningThenAfternoon) {
  // The first case shows the ordering: the map without a time comes first (3), then 12:30a, which
  // counts as half past midnight (4), 9:30a (1), 12:15p (2) and 1:00p (0). Equal times come out in
  // reverse: in the fourth case the five nine o'clock maps 0, 1, 2, 4 and 6 stand as 6, 4, 2, 1, 0
  // between 8a and 10a.
  struct Case {
    std::vector<const char*> times;  // nullptr: no "StartTime" field
    std::vector<int> order;          // positions of the given maps in the result
    std::vector<const char*> after;  // the start times of the given maps afterwards
  } cases[] = {
      {{"1:00p", "9:30a", "12:15p", nullptr, "12:30a"},
       {3, 4, 1, 2, 0},
       {"1:00p", "9:30a", "12:15p", nullptr, "12:30a"}},
      // Texts without a marker keep their place at the front; bare hours and 12 o'clock.
      {{"11:45a", " ", "12:00p", "9a", "", "1:05p", "noon"},
       {1, 4, 6, 3, 0, 2, 5},
       {"11:45a", " ", "12:00p", "9a", "", "1:05p", "noon"}},
      // Equal times are exchanged, as the pages have always shown them.
      {{"9:30a", "9:30a"}, {1, 0}, {"9:30a", "9:30a"}},
      // Several equal times among others: each pass brings the last of the earliest forward.
      {{"9a", "9:00a", "9:00A", "8a", "9a", "10a", "9.00a"},
       {3, 6, 4, 2, 1, 0, 5},
       {"9a", "9:00a", "9:00a", "8a", "9a", "10a", "9:00a"}},
      // Each minute has its own place, though 1.12 and 1.13 have no exact binary value.
      {{"1:12p", "1:13p", "2:29p", "2:30p"}, {0, 1, 2, 3}, {"1:12p", "1:13p", "2:29p", "2:30p"}},
      // The markers are found in any case and written back in small letters; "." reads as ":".
      {{"2:00P", "9.15a", "8:00A"}, {2, 1, 0}, {"2:00p", "9:15a", "8:00a"}},
  };
  for (const Case& c : cases) {
    Value given = Value::newList();
    for (size_t i = 0; i < c.times.size(); ++i) {
      // The index as name keeps maps with equal times distinguishable. The start time is set only
      // when the case gives one, because a missing field and an empty text are separate inputs
      // here.
      Value m = Value::newMap({{"EventName", std::to_string(i)}});
      if (c.times[i] != nullptr) m.asMap()->set("StartTime", c.times[i]);
      given.asList()->append(m);
    }
    const Value sorted = handler_->sorting(given);
    ASSERT_TRUE(sorted.isList()) << c.times[0];
    ASSERT_EQ(sorted.asList()->size(), c.order.size());
    for (size_t i = 0; i < c.order.size(); ++i) {
      // The result holds the given maps themselves.
      EXPECT_EQ(sorted.asList()->at(i).asMap().get(), given.asList()->at(c.order[i]).asMap().get())
          << c.times[0] << " position " << i;
    }
    // Sorting rewrites readable times inside the given maps, so they are checked by their given
    // position, not by their sorted one. "9.15a" becomes "9:15a", while "noon" and the blank texts
    // stay untouched.
    for (size_t i = 0; i < c.after.size(); ++i) {
      const Value* t = given.asList()->at(i).asMap()->find("StartTime");
      if (c.after[i] == nullptr) {
        EXPECT_EQ(t, nullptr);
      } else {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(*t, Value(c.after[i])) << c.times[0];
      }
    }
  }
}

// One bad entry must not cost the others their place. "3.30pm" ends in neither marker's one-letter
// form, and the bare text is no map; both are dropped with a log line, and the untimed map still
// comes before the 9:30 one. The line names the entry by its EventID, or by "?" when there is no
// map to read one from.
TEST_F(CalendarViewsTest, SortingLeavesOutAMapWhoseStartTimeIsNoNumber) {
  const Value morning = Value::newMap({{"EventID", "1"}, {"StartTime", "9:30A"}});
  const Value typed = Value::newMap({{"EventID", "2"}, {"StartTime", "3.30pm"}});
  const Value untimed = Value::newMap({{"EventID", "3"}});
  EXPECT_EQ(handler_->sorting(Value::newList({morning, typed, Value("no map"), untimed})),
            Value::newList({untimed, morning}));
  // The list comparison above cannot show this rewrite, since it compares the map with itself. The
  // marker must have become small in the given map.
  EXPECT_EQ(morning.asMap()->get("StartTime"), Value("9:30a"));
  EXPECT_EQ(typed.asMap()->get("StartTime"), Value("3.30pm"));  // left as given
  EXPECT_TRUE(logHas("error : time ordering left out entry 2 : ValueError ==> ")) << appLog();
  EXPECT_TRUE(logHas("error : time ordering left out entry ? : TypeError ==> ")) << appLog();

  // No list at all is the whole ordering's failure.
  CaptureStdout();
  // This failure is reported on the console and not in the log, so the output is captured around
  // the call.
  EXPECT_TRUE(handler_->sorting(Value()).isNone());  // a failed day view
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("exception in  sorting method of calendar handler \n"), std::string::npos) << out;
}

// ---- time window ----

TEST_F(CalendarViewsTest, CheckTimeTable) {
  // A case gives the window first and the entry second, in the order in which checkTime takes
  // them.
  struct Case {
    const char *windowStart, *windowEnd, *start, *end;
    // The answer is the number 1 or 0, not a truth value, and a failed test answers None, so there
    // are three outcomes to keep apart.
    int inside;
  } cases[] = {
      // No end time passes any window.
      {"9:00a", "10:00a", "3:00p", "", 1},
      {"1:00p", "2:00p", "8:00a", " ", 1},
      // A morning window and a morning entry: the window starts from 7:00 on, not after the entry's start,
      // and ends no later than the entry.
      {"8:00a", "9:00a", "8:30a", "9:30a", 1},
      {"8:00a", "10:00a", "8:30a", "9:30a", 0},
      {"6:00a", "9:00a", "8:30a", "9:30a", 0},
      {"9:00a", "10:00a", "8:30a", "9:30a", 0},
      {"8:00a", "9:00a", "8:30a", "1:00p", 1},
      {"12:30a", "9:00a", "12:45a", "9:30a", 0},  // 12:30 a.m. is half past midnight
      // A morning window and an afternoon entry.
      {"8:00a", "9:00a", "1:00p", "2:00p", 1},
      {"6:00a", "9:00a", "1:00p", "2:00p", 0},
      {"11:00a", "11:30a", "12:15p", "1:00p", 1},
      {"8:00a", "9:00a", "11:00p", "1:00a", 0},
      // A window from the evening into the morning.
      {"10:00p", "2:00a", "9:00p", "11:00p", 1},
      {"10:00p", "2:00a", "8:00p", "9:00p", 0},
      // Any other window: the entry starts inside it, or the window starts inside the entry, or both start
      // together.
      {"1:00p", "3:00p", "2:00p", "4:00p", 1},
      {"2:30p", "5:00p", "2:00p", "4:00p", 1},
      {"2:00p", "2:00p", "2:00p", "4:00p", 1},
      {"4:30p", "5:00p", "2:00p", "4:00p", 0},
      {"10:00a", "1:00p", "12:00p", "1:00p", 1},
      {"11:00a", "1:00p", "1:30p", "3:00p", 0},
      {"8p", "10p", "9p", "11p", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handler_->checkTime(c.windowStart, c.windowEnd, c.start, c.end), Value(c.inside))
        << c.windowStart << "-" << c.windowEnd << " / " << c.start << "-" << c.end;
  }
  // A failing window test logs a line with its method name. Its absence shows that each 0 in the
  // table is a real "outside" and that no time in it was unreadable.
  EXPECT_FALSE(logHas("checkTime"));
}

TEST_F(CalendarViewsTest, CheckTimeOfAnUnreadableTimeAnswersNothingAndLogs) {
  // "xa" has a proper marker but no number before it. The answer is None rather than 0, and two
  // lines are logged: the error itself and then the method's own line.
  EXPECT_TRUE(handler_->checkTime("9:00a", "10:00a", "xa", "11:00a").isNone());
  EXPECT_TRUE(logHas("ValueError ==> "));
  EXPECT_TRUE(logHas("error :   class  calendar handler ; method   checkTime ;"));
}

// ---- pieces of the table ----

TEST_F(CalendarViewsTest, FormArrayCutsPiecesOf4095Characters) {
  // The sizes are in bytes although the cut is by characters, which is what lets the last case
  // tell them apart: 4094 letters and one two-byte letter make 4095 characters but 4096 bytes, and
  // the "y" starts the second piece. A cut by bytes would split the two-byte letter.
  struct Case {
    std::string text;
    std::vector<size_t> pieceBytes;
  } cases[] = {
      {"", {}},
      {"x", {1}},
      {std::string(4095, 'a'), {4095}},
      {std::string(4096, 'b'), {4095, 1}},
      {std::string(3 * 4095 + 7, 'c'), {4095, 4095, 4095, 7}},
      // Characters, not bytes: the two-byte letter ends the first piece whole.
      {std::string(4094, 'd') + "\xc3\xa9" + "y", {4096, 1}},
  };
  for (const Case& c : cases) {
    // Empty text gives an empty list, not a list with one empty piece.
    const Value pieces = formArray(c.text);
    ASSERT_EQ(pieces.asList()->size(), c.pieceBytes.size()) << c.text.size();
    std::string joined;
    for (size_t i = 0; i < c.pieceBytes.size(); ++i) {
      EXPECT_EQ(pieces.asList()->at(i).asString().size(), c.pieceBytes[i]);
      joined += pieces.asList()->at(i).asString();
    }
    // The pieces joined in order must give back the text unchanged, since a table is put together
    // again that way.
    EXPECT_EQ(joined, c.text);
  }
}

// ---- month hash ----

TEST_F(CalendarViewsTest, PlaceEventsInHashGroupsByStartDay) {
  // An empty container is still needed: the month view used below to read the hash fails when
  // there is none.
  seedEvents({});
  const Value fourth1 = Value::newMap({{"EventName", "a"}, {"StartDate", "7/4/2003"}});
  const Value twelfth = Value::newMap({{"EventName", "b"}, {"StartDate", "07/12/2003"}});
  const Value fourth2 = Value::newMap({{"EventName", "c"}, {"StartDate", "07/04/2003"}});
  handler_->placeEventsInHash(Value::newList({fourth1, twelfth, fourth2}));

  // The month view of an empty container adds nothing; the answer is the hash.
  const Value hash = handler_->getEventsForUser(names({"Jane"}), 7, 2003, "all");
  // The key is the day number without a leading zero, so "7/4/2003" and "07/04/2003" share the key
  // "4". Within a day the maps keep the order in which they were given.
  EXPECT_EQ(hash,
            Value::newMap({{"4", Value::newList({fourth1, fourth2})}, {"12", Value::newList({twelfth})}}));

  // Every date form the calendar takes is placed on its day; a map whose start date names no day is
  // left out with its line, and the maps after it are placed all the same.
  const Value fifth = Value::newMap({{"StartDate", "7/5/2003"}});
  // A spelled month without a year is enough to find the day; this one must land under "6".
  const Value spelled = Value::newMap({{"EventID", "6"}, {"StartDate", "July 6"}});
  const Value noDay = Value::newMap({{"EventID", "7"}, {"StartDate", "soon"}});
  handler_->placeEventsInHash(
      Value::newList({fifth, spelled, noDay, Value::newMap({{"EventID", "8"}}), Value(3), fifth}));
  const Value placed = handler_->getEventsForUser(names({"Jane"}), 7, 2003, "all");
  // The same map was given twice and is listed twice: the hash does not remove duplicates. It also
  // still holds the days placed by the first call, which is why single keys are compared here and
  // not the whole hash.
  EXPECT_EQ(placed.asMap()->get("5"), Value::newList({fifth, fifth}));
  EXPECT_EQ(placed.asMap()->get("6"), Value::newList({spelled}));
  // The three left-out entries fail in different ways: a date text that names no day, a map
  // without a StartDate, and a value that is no map at all and so has no identifier to log.
  EXPECT_TRUE(logHas("error : month hash left out entry 7 : ValueError ==> ")) << appLog();
  EXPECT_TRUE(logHas("error : month hash left out entry 8 : KeyError ==> StartDate")) << appLog();
  EXPECT_TRUE(logHas("error : month hash left out entry ? : TypeError ==> ")) << appLog();

  // The month operation starts from an empty hash.
  EXPECT_EQ(call("getEventsForMonth", Value::newList({names({"Jane"}), 7, 2003, "all"})), Value::newMap());
}

// No container is seeded, so the operations must answer None instead of letting the failure out to
// the caller. They differ in where they report it, which the table records case by case.
TEST_F(CalendarViewsTest, ViewsWithoutAnEventContainerAnswerNothing) {
  const Value day = Value::newList({names({"Jane"}), "07", "05", "2003"});
  struct Case {
    const char* method;
    Value args;
    const char* logLine;  // nullptr: the failure goes to the console only
  } cases[] = {
      {"getEventsForMonth", Value::newList({names({"Jane"}), 5, 2003, "all"}),
       "error :  class  calendarHandler ; method getEventsForMonth ;"},
      {"getEventsForDate", day, "error :   class   calendar handler ;method    getEventsForDate ; "},
      {"getJournalForDate", day, "error :   class   calendar handler ;method    getJournalForDate ; "},
      {"getAppointments", Value::newList({names({"5/7/2003"}), "", names({"Jane"})}),
       "error :   class   calendar handler ; method    getAppointments ;"},
      {"getEventsForWeek", Value::newList({Value::newList({day})}), nullptr},
      {"getShowAppEvts", Value::newList({names({"Jane"}), names({"4/7/2003"}), kFamily, kColours}), nullptr},
  };
  for (const Case& c : cases) {
    // Only one capture of standard output may be open at a time, so each capture is closed before
    // the next one begins, also in cases where the output is then not looked at.
    CaptureStdout();
    EXPECT_TRUE(call(c.method, c.args).isNone()) << c.method;
    const std::string out = GetCapturedStdout();
    if (c.logLine != nullptr) {
      EXPECT_TRUE(logHas(c.logLine)) << c.method;
    } else {
      EXPECT_NE(out.find("TypeError ==> "), std::string::npos) << c.method << ": " << out;
    }
  }
  // The user operation logs its own line.
  EXPECT_TRUE(handler_->getEventsForUser(names({"Jane"}), 5, 2003, "all").isNone());
  EXPECT_TRUE(logHas("error :  class   calendarHandler ;  method  getEventsForUser ;"));
}

// The day and week views answer what the container's day query answers for the same values, with
// the same console lines, whatever form the client sends them in.
TEST_F(CalendarViewsTest, DayAndWeekViewsAnswerAsTheDayQuery) {
  // Three kinds of match for May 7: an entry of one member, a shared one whose names differ in
  // case, and a chore that only one of its two members has completed.
  auto events = seedEvents(
      {appointment("1.0", "Dentist", "5/7/2003", "9:00A", "10:00a", names({"Jane"})),
       appointment("2.0", "Lunch", "5/7/2003", "12:00p", "1:00p", names({"jane", "Bob"})),
       dailyChore("3.0", "Dishes", names({"Jane", "Bob"}), Value::newMap({{"jane", names({"5/07/2003"})}}))});
  const Value mixed = Value::newList({"Bob", 7, names({"x"})});
  // The values run from well-formed ones to numbers as padded text, a fraction, a member list with
  // values that are no names, a day beyond 32 bits, text that is no number, a month 13, a year 0
  // and a list in place of a number. No answers are written down here: the container's query
  // supplies them.
  const Value cases[][4] = {
      {names({"Jane"}), "07", "05", "2003"},
      {names({"JANE", "bob"}), 7, 5, 2003},
      {Value("jane"), " 7 ", 5.9, "2003"},
      {mixed, 7, "5", 2003},
      {Value(3), 7, 5, 2003},
      {names({"Jane"}), 40, 5, 2003},
      {names({"Jane"}), int64_t{1} << 40, 5, 2003},
      {names({"Jane"}), "x", 5, 2003},
      {names({"Jane"}), 7, " 13", 2003},
      {names({"Jane"}), 7, 5, "0"},
      {names({"Jane"}), 7, names({"5"}), 2003},
  };
  for (const auto& c : cases) {
    const Value args = Value::newList({c[0], c[1], c[2], c[3]});
    SCOPED_TRACE(args.repr());
    // The query leaves a percentage in the container as a side effect. Setting it to -1 before
    // both runs keeps the value left by the direct query from passing as the handler's own result.
    events->setPerc(Value(-1.0));
    CaptureStdout();
    const Value expected = events->getEventsForDateAndFilter(c[0], c[1], c[2], c[3], "all");
    const Value expectedPercentage = events->getPercentage();
    const std::string expectedOut = GetCapturedStdout();
    events->setPerc(Value(-1.0));
    CaptureStdout();
    EXPECT_EQ(call("getEventsForDate", args), expected);
    EXPECT_EQ(GetCapturedStdout(), expectedOut);
    EXPECT_EQ(events->getPercentage(), expectedPercentage);
    CaptureStdout();
    // The arguments nest twice: the request's argument list holds one list of days, and that holds
    // the argument list of each day. The same day twice must give two equal answers and the
    // console output twice, so a day that cannot be answered still keeps its place in the week.
    EXPECT_EQ(call("getEventsForWeek", Value::newList({Value::newList({args, args})})),
              Value::newList({expected, expected}));
    EXPECT_EQ(GetCapturedStdout(), expectedOut + expectedOut);
  }
  // Even the malformed values are dealt with by the container's query, so the handler's own
  // failure line must not appear.
  EXPECT_FALSE(logHas("getEventsForDate")) << appLog();
}

// The journal view answers what the container's journal query answers for the same values, with the
// same console and log lines, whatever form the client sends them in.
TEST_F(CalendarViewsTest, JournalViewAnswersAsTheJournalQuery) {
  // A journal running through May, stored beside an ordinary appointment, so that the journal
  // query has an entry of another kind to pass over.
  auto diary = std::make_shared<records::Journal>(
      "Diary", "Diary", typeOf("Journal"),
      Value::newList(
          {Value(std::make_shared<records::EventPeriodObj>("5/1/2003", "", "5/31/2003", "", "", "1w", ""))}),
      names({"Jane"}), 8.5);
  auto events =
      seedEvents({diary, appointment("1.0", "Dentist", "5/7/2003", "9:00a", "10:00a", names({"Jane"}))});
  const Value cases[][4] = {
      {names({"Jane"}), "07", "05", "2003"}, {names({"JANE", "bob"}), 7, 5, 2003},
      {Value("jane"), " 7 ", 5.9, "2003"},   {Value::newList({"Bob", 7, names({"x"})}), 7, "5", 2003},
      {names({"Bob"}), 7, 5, 2003},          {Value(3), 7, 5, 2003},
      {names({"Jane"}), 40, 5, 2003},        {names({"Jane"}), int64_t{1} << 40, 5, 2003},
      {names({"Jane"}), "x", 5, 2003},       {names({"Jane"}), 7, " 13", 2003},
      {names({"Jane"}), 7, 5, "0"},          {names({"Jane"}), 7, names({"5"}), 2003},
  };
  for (const auto& c : cases) {
    const Value args = Value::newList({c[0], c[1], c[2], c[3]});
    SCOPED_TRACE(args.repr());
    // The log grows through the whole test, so the number of lines before a call marks where that
    // call's lines begin.
    std::size_t logged = logTexts().size();
    CaptureStdout();
    const Value expected = events->getJournalForDateAndFilter(c[0], c[1], c[2], c[3], "all");
    const std::string expectedOut = GetCapturedStdout();
    const std::vector<std::string> all = logTexts();
    // These are the lines of the direct query alone. If 5 lines stood before it and it added 2,
    // this holds the lines at 5 and 6, and the mark then moves to 7 for the handler's call.
    const std::vector<std::string> expectedLog(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    logged = all.size();
    CaptureStdout();
    EXPECT_EQ(call("getJournalForDate", args), expected);
    EXPECT_EQ(GetCapturedStdout(), expectedOut);
    const std::vector<std::string> after = logTexts();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(logged), after.end()),
              expectedLog);
  }
  // The blank and semicolon after the name belong to the handler's own failure line. Without them
  // the search would also match a line naming getJournalForDateAndFilter.
  EXPECT_FALSE(logHas("getJournalForDate ;")) << appLog();
}

// ---- the blocks of the appointment table ----

class AppointmentBlocksTest : public CalendarViewsTest {
 protected:
  // A hand-made day view of 5/7/2003 (zero-based day 4/7/2003), in the order the table shows it.
  Value dayView() const {
    // The maps are built anew with each call of dayView, so nothing a block method might write
    // into them carries over to the next expectation. The position in the final list is the number
    // a row's checkbox gets: Dishes is 2, Trash 3, Sweep 4, Milk 5 and Bread 6.
    auto entry = [](const char* id, const char* type, const char* title, const char* start, Value users) {
      return Value::newMap({{"EventID", id},
                            {"EventType", type},
                            {"EventName", title},
                            {"StartTime", start},
                            {"UsersArray", std::move(users)}});
    };
    Value everybodyDinner = entry("1.0", "SimpleEntry", "Dinner", "6:00p", names({"Jane", "Bob", "Ann"}));
    Value script = entry("2.0", "SimpleEntry", "<script>alert('x')</script>", "9:30a", names({"Bob"}));
    Value dishes = entry("3.0", "Chore", "Dishes", "", names({"jane", "bob"}));
    // Jane completed this chore on the viewed day among others, while Bob's list holds no date at
    // all, so the same chore is ticked for Jane and open for Bob.
    dishes.asMap()->set("CompletedFlag", Value::newMap({{"jane", names({"5/6/2003", "5/7/2003"})},
                                                        {"bob", names({"false"})}}));
    Value trash = entry("4.0", "Chore", "Trash", "", names({"jane", "bob", "ann"}));
    trash.asMap()->set("CompletedFlag", Value::newMap({{"jane", names({"5/7/2003"})},
                                                       {"bob", names({"5/7/2003"})},
                                                       {"ann", names({"5/7/2003"})}}));
    // Ann has no entry in the completion map. For a chore of the whole family that one gap is
    // enough to leave it open, while Trash, with all three names, is ticked.
    Value sweep = entry("5.0", "Chore", "Sweep", "", names({"jane", "bob", "ann"}));
    sweep.asMap()->set("CompletedFlag",
                       Value::newMap({{"jane", names({"5/7/2003"})}, {"bob", names({"5/7/2003"})}}));
    // Tracked but not carried over: the completion counts for its own day only, so being done on
    // 5/6 leaves it open on 5/7.
    Value milk = entry("6.0", "ListMakerItem", "Milk", "", names({"bob"}));
    milk.asMap()->set("TrackFlag", "1");
    milk.asMap()->set("CarryoverFlag", "0");
    milk.asMap()->set("CompletedFlag", Value::newMap({{"bob", names({"5/6/2003"})}}));
    // Carried over: the completion on 5/3 still ticks it on 5/7. The flags are numbers here and
    // texts in the items around it, and both forms must be understood.
    Value bread = entry("7.0", "ListMakerItem", "Bread", "", names({"bob"}));
    bread.asMap()->set("TrackFlag", 0);
    bread.asMap()->set("CarryoverFlag", 1);
    bread.asMap()->set("CompletedFlag", Value::newMap({{"bob", names({"5/3/2003"})}}));
    // With both flags off, a list item has nothing to tick and is shown as a plain row without a
    // checkbox.
    Value eggs = entry("8.0", "ListMakerItem", "Eggs", "7:00a", names({"bob"}));
    eggs.asMap()->set("TrackFlag", "0");
    eggs.asMap()->set("CarryoverFlag", "0");
    // An entry with an empty title yields an empty row text, so Bob's block ends in a bare wrapper
    // for it.
    Value untitled = entry("9.0", "SimpleEntry", "", "8:00a", names({"bob"}));
    return Value::newList({everybodyDinner, script, dishes, trash, sweep, milk, bread, eggs, untitled});
  }
};

// Only the entries whose users are the whole family appear: Dinner, Trash and Sweep out of nine.
// Names are matched without regard to case, since the family list has "Jane" and the chores have
// "jane". Dinner is no chore and gets no checkbox.
TEST_F(AppointmentBlocksTest, AllBlockListsTheEntriesForEverybody) {
  const std::string viewDate = "5/7/2003";
  const std::string expected = kAllTitle + inner(allPlainRow("#000000", "6:00p", "Dinner")) +
                               inner(tickedRow(3, "4.0", "jane,bob,ann", viewDate, "#000000", "", "Trash")) +
                               inner(openRow(4, "5.0", "jane,bob,ann", viewDate, "#000000", "", "Sweep"));
  EXPECT_EQ(handler_->getAllHtml(dayView(), kFamily, "4/7/2003"), Value(expected));
  // The day may also come as its three parts in a list. In both forms the month counts from zero,
  // so month 4 becomes 5 in the date handed to setCompleted.
  EXPECT_EQ(handler_->getAllHtml(dayView(), kFamily, names({"4", "7", "2003"})), Value(expected));
  // No entry for everybody: no block at all.
  EXPECT_EQ(handler_->getAllHtml(Value::newList(), kFamily, "4/7/2003"), Value(""));
}

// The three entries for the whole family are left out of a member's block, because the block for
// everybody shows them. The other six remain, in the order of the view, and keep their numbers
// from it.
TEST_F(AppointmentBlocksTest, MemberBlockListsTheMembersOwnEntriesInTheirColour) {
  const std::string d = "5/7/2003";
  // The title and the setCompleted argument both use the name as the caller wrote it, here "bob",
  // and the script title must arrive as harmless text.
  const std::string bobBlock =
      memberTitle("#00ff00", "bob") +
      inner(memberPlainRow("#00ff00", "9:30a", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;")) +
      inner(openRow(2, "3.0", "bob", d, "#00ff00", "", "Dishes")) +
      inner(openRow(5, "6.0", "bob", d, "#00ff00", "", "Milk")) +     // tracked, completed on another day
      inner(tickedRow(6, "7.0", "bob", d, "#00ff00", "", "Bread")) +  // carried over, completed
      inner(memberPlainRow("#00ff00", "7:00a", "Eggs")) + inner("");
  // Names compare without regard to case; the block is titled with the name as given.
  EXPECT_EQ(handler_->displayAppointments("bob", dayView(), kFamily, kColours, "4/7/2003"), Value(bobBlock));

  // The chore of two is ticked in the block of the member who completed it.
  const Value janeView = Value::newList({dayView().asList()->at(2)});
  // The view has just one entry now, so its number is 0. Although the chore belongs to two
  // members, the checkbox names only Jane, because a tick in her block concerns her alone.
  EXPECT_EQ(
      handler_->displayAppointments("Jane", janeView, kFamily, kColours, "4/7/2003"),
      Value(memberTitle("#ff0000", "Jane") + inner(tickedRow(0, "3.0", "Jane", d, "#ff0000", "", "Dishes"))));

  // A member outside the family list, or one without a colour, is shown in black.
  const Value two = Value::newList({dayView().asList()->at(7)});
  // Eggs belongs to Bob, yet it is shown for Zed and for Ann: the method does not filter by the
  // entry's users, so the caller has to pass a view already made for that member. Ann is at index
  // 2 of the family, beyond the single colour given in the second call.
  const std::string eggs = inner(memberPlainRow("#000000", "7:00a", "Eggs"));
  EXPECT_EQ(handler_->displayAppointments("Zed", two, kFamily, kColours, "4/7/2003"),
            Value(memberTitle("#000000", "Zed") + eggs));
  EXPECT_EQ(handler_->displayAppointments("Ann", two, kFamily, names({"#ff0000"}), "4/7/2003"),
            Value(memberTitle("#000000", "Ann") + eggs));
}

TEST_F(AppointmentBlocksTest, FamilyTextsAreEscapedWherePlacedIntoTheTable) {
  // Markup characters stand in every text that reaches the table: identifier, title, start time,
  // member name and, below, the colour. The family has a second member, so this entry of one user
  // is not taken for an entry of everybody. The chore carries no completion map and must come out
  // open.
  Value entry = Value::newMap({{"EventID", "1\"><b>"},
                               {"EventType", "Chore"},
                               {"EventName", "Tom & Jerry"},
                               {"StartTime", "<i>"},
                               {"UsersArray", names({"o'neil"})}});
  const std::string html =
      handler_
          ->displayAppointments("o'neil", Value::newList({entry}), names({"O'Neil", "Pat"}),
                                names({"red\" x=\"y", "#000000"}), "4/7/2003")
          .asString();
  // The row helpers escape nothing, so the entities are written out here. The date is made of
  // numbers and needs none.
  EXPECT_EQ(html, memberTitle("red&quot; x=&quot;y", "o&#39;neil") +
                      inner(openRow(0, "1&quot;&gt;&lt;b&gt;", "o&#39;neil", "5/7/2003",
                                    "red&quot; x=&quot;y", "&lt;i&gt;", "Tom &amp; Jerry")));
}

TEST_F(CalendarViewsTest, ShowAppEvtsOfDaysWithoutEntriesIsNoApp) {
  seedEvents({});
  // With nothing on any of the days the answer is this plain text instead of a list of table
  // pieces, so a caller has to tell the two apart.
  EXPECT_EQ(call("getShowAppEvts", Value::newList({names({"Jane", "Bob"}), names({"4/6/2003", "4/7/2003"}),
                                                   kFamily, kColours})),
            Value("NoApp"));
  // A day that is not in the calendar fails the table (February has no 30th).
  CaptureStdout();
  EXPECT_TRUE(
      call("getShowAppEvts", Value::newList({names({"Jane"}), names({"1/30/2003"}), kFamily, kColours}))
          .isNone());
  EXPECT_NE(GetCapturedStdout().find("ValueError ==> "), std::string::npos);
}

// ---- appointments ----

TEST_F(CalendarViewsTest, AppointmentsOfMembersOnDaysOncePerEntry) {
  // The capital marker is kept on purpose: the end of the test checks that the stored text still
  // has it after the answer has been ordered.
  auto dentist = appointment("100.0", "Dentist", "5/7/2003", "9:00A", "10:00a", names({"Jane"}));
  auto lunch = appointment("101.0", "Lunch", "5/7/2003", "12:00p", "1:00p", names({"jane", "Bob"}));
  auto party = appointment("102.0", "Party", "5/8/2003", "7:00p", "", names({"Bob"}));
  auto gym = appointment("103.0", "Gym", "5/7/2003", "6:00p", "7:00p", names({"Ann"}));
  auto padded = appointment("104.0", "Padded", "05/07/2003", "8:00a", "9:00a", names({"Jane"}));
  auto chore = dailyChore("105.0", "Dishes", names({"Jane"}), Value::newMap());
  seedEvents({dentist, lunch, party, gym, padded, chore});

  // Builds the expected answer from the record's own fields. The users are stored under
  // "UsersArray" but answered under "UserArray", without the "s".
  auto expect = [](const std::shared_ptr<records::SimpleEntryObj>& e) {
    const Value d = e->toDict();
    const ValueMap& f = *d.asMap();
    return Value::newMap({{"EventID", f.get("EventID")},
                          {"StartDate", f.get("StartDate")},
                          {"StartTime", f.get("StartTime")},
                          {"EndTime", f.get("EndTime")},
                          {"EventDesc", f.get("EventDesc")},
                          {"UserArray", f.get("UsersArray")}});
  };
  const Value days = names({"5/7/2003", "5/8/2003"});
  const Value all = call("getAppointments", Value::newList({days, "", names({"JANE", "bob"})}));
  // The key is year, month and day run together without padding, so 5/7/2003 gives "200357", with
  // months counted from one here. Lunch matches both requested members and still appears once. Gym
  // is Ann's, the chore is not listed among appointments, and the entry stored as "05/07/2003" is
  // not found under "5/7/2003".
  EXPECT_EQ(all, Value::newMap({{"200357", Value::newList({expect(dentist), expect(lunch)})},
                                {"200358", Value::newList({expect(party)})}}));

  // Lunch starts inside the window; the party has no end time and passes any window.
  const Value windowed =
      call("getAppointments", Value::newList({days, "11:00a-2:00p", names({"Jane", "Bob"})}));
  // The dentist's hour from 9:00 to 10:00 is over before the window opens at 11:00, so it drops
  // out and only the day's other entry stays.
  EXPECT_EQ(windowed, Value::newMap({{"200357", Value::newList({expect(lunch)})},
                                     {"200358", Value::newList({expect(party)})}}));

  // The maps are the view's own: ordering them leaves the stored records as they were.
  ASSERT_TRUE(handler_->sorting(all.asMap()->get("200357")).isList());
  // Ordering wrote the small marker into the answer's map; the checks below show that it went no
  // further.
  EXPECT_EQ(all.asMap()->get("200357").asList()->at(0).asMap()->get("StartTime"), Value("9:00a"));
  // The fixture holds a store lock already, so this second one on the same thread relies on the
  // lock being re-entrant.
  testsupport::StoreLock lock;
  auto stored = odb::getRootData("Events").as<records::EventListObj>();
  // Both the container and the record must still count as unchanged: a view only reads, and a
  // change mark would mean that answering a request had altered stored data.
  EXPECT_FALSE(stored->changed());
  auto storedDentist = stored->eventList().asMap()->get("100.0").as<records::SimpleEntryObj>();
  EXPECT_FALSE(storedDentist->changed());
  EXPECT_EQ(storedDentist->eventPeriod().asRecord()->get("startTime"), Value("9:00A"));

  // A time range without "-" fails the request.
  EXPECT_TRUE(call("getAppointments", Value::newList({days, "11:00a", names({"Jane"})})).isNone());
  EXPECT_TRUE(logHas("error :   class   calendar handler ; method    getAppointments ;"));
}

// An entry the appointments cannot read (here: an appointment stored without its place record, and a
// value that is no record at all) is left out with one line; the others are answered.
TEST_F(CalendarViewsTest, AppointmentsLeaveOutWhatTheyCannotRead) {
  auto dentist = appointment("100.0", "Dentist", "5/7/2003", "9:00a", "10:00a", names({"Jane"}));
  auto placeless = appointment("101.0", "Lunch", "5/7/2003", "12:00p", "1:00p", names({"Jane"}));
  // A text now stands where the appointments expect a place record, which makes reading this entry
  // fail with a TypeError.
  placeless->setEventPlace("");
  auto events = seedEvents({placeless, dentist});
  // Written straight into the container's map after seeding, since seedEvents accepts only event
  // records. Such a value has no identifier, hence the "?" in its log line.
  events->eventList().asMap()->set("102.0", "a bare text");
  const Value all = call("getAppointments", Value::newList({names({"5/7/2003"}), "", names({"Jane"})}));
  ASSERT_TRUE(all.isMap()) << appLog();
  ASSERT_EQ(all.asMap()->get("200357").asList()->size(), 1u);
  EXPECT_EQ(all.asMap()->get("200357").asList()->at(0).asMap()->get("EventID"), Value("100.0"));
  EXPECT_TRUE(logHas("error : appointments left out entry 101.0 : TypeError ==> ")) << appLog();
  EXPECT_TRUE(logHas("error : appointments left out entry ? : TypeError ==> ")) << appLog();
}

// An appointment whose window test fails is not answered: the failure and the test's own line are
// logged in that order, once for each requested member it is tried for.
TEST_F(CalendarViewsTest, AppointmentsLogAFailingWindowTestAsTheTestDoes) {
  // The start "4:00" has no morning or afternoon marker, so the window test cannot read it. Lunch
  // has readable times and must still be answered.
  seedEvents({appointment("100.0", "Tea", "5/7/2003", "4:00", "5:00p", names({"Jane", "Bob"})),
              appointment("101.0", "Lunch", "5/7/2003", "12:00p", "1:00p", names({"Jane"}))});
  const std::size_t logged = logTexts().size();
  const Value found =
      call("getAppointments", Value::newList({names({"5/7/2003"}), "11:00a-2:00p", names({"jane", "bob"})}));
  ASSERT_TRUE(found.isMap()) << appLog();
  ASSERT_EQ(found.asMap()->get("200357").asList()->size(), 1u);
  EXPECT_EQ(found.asMap()->get("200357").asList()->at(0).asMap()->get("EventID"), Value("101.0"));
  const std::vector<std::string> lines = logTexts();
  // Tea belongs to both requested members and is tried once for each, and each try logs two lines:
  // 2 times 2 makes 4. Lunch adds none.
  ASSERT_EQ(lines.size(), logged + 4) << appLog();
  // Steps by pairs: the error comes first and the window test's own line directly after it.
  for (std::size_t i = logged; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i].rfind("ValueError ==> ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "error :   class  calendar handler ; method   checkTime ;");
  }
}

// ---- through the container's month and day queries ----

class CalendarViewsWithQueriesTest : public CalendarViewsTest {};

// The handler's month hash outlives a call. The month operation empties it before filling, so
// asking twice gives the same 2 and 1, while the user operation adds to what is there: 2 becomes 4
// and then 6. The last call shows that the month operation also clears what the user operation
// piled up.
TEST_F(CalendarViewsWithQueriesTest, MonthOperationStartsEmptyAndTheUserOperationAddsUp) {
  seedEvents({appointment("1.0", "Dentist", "7/4/2003", "9:00a", "10:00a", names({"Jane"})),
              appointment("2.0", "Fireworks", "7/4/2003", "9:00p", "10:00p", names({"Jane", "Bob"})),
              appointment("3.0", "Lunch", "7/12/2003", "12:00p", "1:00p", names({"Jane"})),
              appointment("4.0", "Elsewhere", "7/12/2003", "12:00p", "1:00p", names({"Ann"}))});
  // Reduces the hash to pairs of day and entry count in the order of the map. That order is
  // checked too: "4" must come before "12", although plain text order would put "12" first.
  auto sizes = [](const Value& hash) {
    std::vector<std::pair<std::string, size_t>> out;
    for (const auto& [day, list] : *hash.asMap()) out.emplace_back(day.asString(), list.asList()->size());
    return out;
  };
  using Sizes = std::vector<std::pair<std::string, size_t>>;
  const Value args = Value::newList({names({"Jane"}), 7, 2003, "all"});
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(sizes(call("getEventsForMonth", args)), (Sizes{{"4", 2}, {"12", 1}})) << round;
  }
  EXPECT_EQ(sizes(handler_->getEventsForUser(names({"Jane"}), 7, 2003, "all")), (Sizes{{"4", 4}, {"12", 2}}));
  EXPECT_EQ(sizes(handler_->getEventsForUser(names({"Jane"}), 7, 2003, "all")), (Sizes{{"4", 6}, {"12", 3}}));
  EXPECT_EQ(sizes(call("getEventsForMonth", args)), (Sizes{{"4", 2}, {"12", 1}}));
}

// The same empty day gives two results. Alone it makes the whole answer "NoApp"; next to a day
// with an appointment it gets its title and the "No Appointments" row, so that the table shows all
// the days asked for.
TEST_F(CalendarViewsWithQueriesTest, ShowAppEvtsWritesNoAppointmentsOnlyBesideADayWithAppointments) {
  seedEvents({appointment("1.0", "Dentist", "5/7/2003", "9:00a", "10:00a", names({"Jane"}))});
  const Value selected = names({"Jane"});
  EXPECT_EQ(call("getShowAppEvts", Value::newList({selected, names({"4/6/2003"}), kFamily, kColours})),
            Value("NoApp"));

  const Value pieces =
      call("getShowAppEvts", Value::newList({selected, names({"4/6/2003", "4/7/2003"}), kFamily, kColours}));
  ASSERT_TRUE(pieces.isList());
  ASSERT_EQ(pieces.asList()->size(), 1u);
  // The title pads the month but takes the day as it was sent: "4/6/2003" becomes "05/6/2003", and
  // in the next test "4/07/2003" becomes "05/07/2003". One opening and one closing tag enclose all
  // the days together.
  EXPECT_EQ(pieces.asList()->at(0),
            Value(kTableOpen + dayTitle("Tuesday, 05/6/2003") + kNoAppointments +
                  dayTitle("Wednesday, 05/7/2003") + memberTitle("#ff0000", "Jane") +
                  inner(memberPlainRow("#ff0000", "9:00a", "Dentist")) + kTableClose));
}

// Takes completion from stored chores through to the table. The requested day is written
// "4/07/2003" with its zero, and so are the dates in the completion maps, so that the date built
// for the view, "5/07/2003", has the same form as they do.
TEST_F(CalendarViewsWithQueriesTest, ChoresAreTickedPerMemberAndForEverybody) {
  seedEvents({
      dailyChore("1.0", "Dishes", names({"Jane", "Bob"}), Value::newMap({{"jane", names({"5/07/2003"})}})),
      dailyChore("2.0", "Trash", names({"Jane", "Bob", "Ann"}),
                 Value::newMap({{"jane", names({"5/07/2003"})},
                                {"bob", names({"5/06/2003", "5/07/2003"})},
                                {"ann", names({"5/07/2003"})}})),
      dailyChore("3.0", "Sweep", names({"Jane", "Bob", "Ann"}),
                 Value::newMap({{"jane", names({"5/07/2003"})}, {"bob", names({"5/07/2003"})}})),
  });
  const Value pieces = call(
      "getShowAppEvts", Value::newList({names({"Jane", "Bob"}), names({"4/07/2003"}), kFamily, kColours}));
  ASSERT_TRUE(pieces.isList());
  // The table arrives in pieces of at most 4095 characters, so the pieces are joined before
  // comparing and the test does not depend on where the cuts fall.
  std::string table;
  for (const Value& p : *pieces.asList()) table += p.asString();
  const std::string d = "5/07/2003";
  // Only Jane and Bob are selected, but the block for everybody goes by the whole family, so Trash
  // and Sweep need Ann among their users. Dishes has the number 0 in both member blocks, ticked
  // for Jane and open for Bob, while Trash and Sweep keep 1 and 2 from the order of the day.
  EXPECT_EQ(table, kTableOpen + dayTitle("Wednesday, 05/07/2003") + kAllTitle +
                       inner(tickedRow(1, "2.0", "jane,bob,ann", d, "#000000", "", "Trash")) +
                       inner(openRow(2, "3.0", "jane,bob,ann", d, "#000000", "", "Sweep")) +
                       memberTitle("#ff0000", "Jane") +
                       inner(tickedRow(0, "1.0", "Jane", d, "#ff0000", "", "Dishes")) +
                       memberTitle("#00ff00", "Bob") +
                       inner(openRow(0, "1.0", "Bob", d, "#00ff00", "", "Dishes")) + kTableClose);
}

}  // namespace
}  // namespace domivo::handler::calendar
