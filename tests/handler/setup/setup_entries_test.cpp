// The set-up pages' calendar entries against a real store file: the reminder date, the member names of
// an entry, and the activity, personal, birthday and holiday saves (replacing a page's entries,
// reminder copies, identifiers, and a failing row that leaves everything as it was).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "handler/setup/page_entries.h"
#include "handler/setup/setup_handler.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/lists/list_maker_item.h"
#include "records/records.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"
#include "testing/setup_pages.h"

namespace domivo::handler::setup {
namespace {

using testsupport::primaryPage;
using testsupport::texts;

// A fixed "now" with an exact hundredth, so identifiers are predictable.
constexpr double kNow = 1800000000.0;

// ---- the reminder date ----

TEST(ReminderDateTest, FiveDaysBeforeInTheFormOfTheMonthItFallsIn) {
  // The current year matters just for dates that come without a year, where it decides whether
  // February has 28 or 29 days.
  struct Case {
    const char* date;
    int currentYear;
    const char* expected;
  };
  // While day minus five is at least 1, the month stays and the numbers are plain. Otherwise the
  // result is added to the length of the month before, and month and day get two digits. For
  // 3/3/2004 that is 3 - 5 = -2 and 29 - 2 = 27, giving 02/27/2004. For 3/5/2003 it is 0 and 28 +
  // 0 = 28, giving 02/28/2003.
  const Case cases[] = {
      {"12/25/2003", 2026, "12/20/2003"},  // same month: plain numbers
      {"03/08/2003", 2026, "3/3/2003"},    // leading zeros dropped
      {"1/6/2004", 2026, "1/1/2004"},      // the last day that stays in the month
      {"3/3/2004", 2026, "02/27/2004"},    // into a leap February: two digits
      {"03/02/2003", 2026, "02/25/2003"},  // into a common February
      {"3/5/2003", 2026, "02/28/2003"},    // exactly the previous month's last day
      {"3/5/2000", 2026, "02/29/2000"},    // every 400 years a leap year
      {"3/5/1900", 2026, "02/28/1900"},    // a century is not
      {"1/3/2004", 2026, "12/29/2003"},    // back over the new year
      {"5/1/2004", 2026, "04/26/2004"},    // a 30-day month
      {"7/4", 2026, "06/29"},              // no year: none written
      {"3/1", 2028, "02/25"},              // no year: counted in the current (leap) year
      {"3/1", 2027, "02/24"},
      {"12/25/soon", 2026, "12/20"},  // a year that is not a number is left off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(reminderDate(c.date, c.currentYear), c.expected);
  }
}

TEST(ReminderDateTest, MonthOrDayThatIsNoDateFails) {
  // Month and day are strict where the year is lenient: an unreadable year is dropped from the
  // answer, but a missing, empty, zero or non-numeric day throws, and so does a month that is not
  // a number from 1 to 12.
  for (const char* date : {"x/3/2004", "3/y/2004", "13/1/2004", "0/4/2004", "3/0/2004", "3", "", "3//2004"}) {
    SCOPED_TRACE(date);
    EXPECT_THROW(reminderDate(date, 2026), ValueError);
  }
}

// ---- member names ----

TEST(MemberListTest, TextIsOneMemberAndListIsSeveral) {
  EXPECT_EQ(memberList("Ann"), texts({"Ann"}));
  EXPECT_EQ(memberList(texts({"Ann", "Bob"})), texts({"Ann", "Bob"}));
  EXPECT_EQ(memberList(Value::newList()), Value::newList());
  const Value sent = texts({"Ann"});
  // This compares the list handles and not their contents, so it fails if memberList hands back
  // the list it was given. Sharing it would let a later change to the sent row alter the stored
  // entry.
  EXPECT_NE(memberList(sent).asList(), sent.asList());  // the entry keeps its own copy
  // The last value shows that the elements are checked too: a list is refused when it holds
  // something other than text, though an empty list passes.
  for (const Value& bad : {Value(3), Value(), Value::newMap(), Value::newList({Value(1)})}) {
    SCOPED_TRACE(bad.repr());
    EXPECT_THROW(memberList(bad), TypeError);
  }
}

// ---- the saves ----

// An entry row as the pages send it.
Value entry(const char* desc, Value userName = "Ann", const char* start = "12/7/2026") {
  // One date serves as start and end. FreeFormSchedule is left empty so that the save has to fall
  // back on FreeText, which the activity test checks.
  return Value::newMap({{"StartDate", start},
                        {"StartTime", "9:00a"},
                        {"EndDate", start},
                        {"EndTime", "10:00a"},
                        {"UserName", userName},
                        {"EventDesc", desc},
                        {"FreeFormSchedule", ""},
                        {"FreeText", "every monday"},
                        {"DayOfWeek", "Mon"}});
}

// A page list keyed by positions "0", "1", ...
Value byPosition(std::initializer_list<Value> entries) {
  // Keys are the positions as text, counted from "0" without gaps. The failing-row test shows that
  // a list starting at "1" is refused.
  Value out = Value::newMap();
  int k = 0;
  for (const Value& e : entries) out.asMap()->set(std::to_string(k++), e);
  return out;
}

// Writes both lists even when they are empty, because a row without its chore list makes the whole
// save fail.
Value activityRow(const char* member, std::initializer_list<Value> activities,
                  std::initializer_list<Value> chores) {
  return Value::newMap(
      {{"UserName", member}, {"activityarr", byPosition(activities)}, {"chorearr", byPosition(chores)}});
}

// The key is the name of a section such as "anniversaries", not a member. The members of the
// entries come from usersArray, and the flag may be sent as text or as a number.
Value birthdayRow(const char* key, Value reminder, std::initializer_list<Value> dates) {
  return Value::newMap({{"UserName", key},
                        {"reminder", reminder},
                        {"usersArray", texts({"Ann", "Bob"})},
                        {"activityarr", byPosition(dates)}});
}

// The birthday is either an entry row or "", and "" makes no calendar entry.
Value personalRow(const char* name, Value birthday) {
  return Value::newMap({{"UserName", name},
                        {"url", "p.gif"},
                        {"color", "green"},
                        {"birthday", birthday},
                        {"dob", "1/2/1990"},
                        {"sex", "M"},
                        {"homeemail", "m@x"}});
}

class SetupEntriesTest : public testsupport::RecordsTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  // The clock is fixed before the first save, so the identifiers made from the time are known in
  // advance. The primary page must be saved next, because it creates the event container that the
  // other saves need.
  void SetUp() override {
    RecordsTest::SetUp();
    clock::setForTesting([] { return kNow; });
    ASSERT_EQ(call("savePrimaryInfo", {"familyinfo", primaryPage(texts({"Ann", "Bob"}))}),
              Value("familyinfo"));
  }
  // The fixed clock is global, so it would carry over into later tests if it were not taken away
  // here.
  void TearDown() override { clock::setForTesting({}); }

  Value call(const char* method, std::initializer_list<Value> args) {
    return handler_.processRequest(method, Value::newList(args));
  }
  // Looks the container up through the current connection on each call, so the helpers built on it
  // still work after a test has reset the connection.
  records::EventListPtr events() {
    return odb::getConn()->root()->getItem("Events").as<records::EventListObj>();
  }
  Value page(const char* key) { return handler_.getSetupObj()->pageList().asMap()->get(key, Value()); }
  // Reads the identifiers that a page recorded for its own entries, under keys such as
  // "activityEvent". These decide which entries the next save of that page replaces.
  std::vector<std::string> ids(const char* key) {
    std::vector<std::string> out;
    for (const Value& id : *page(key).asList()) out.push_back(id.asString());
    return out;
  }
  // The identifiers of the items in a list, in order.
  std::vector<std::string> listed(const char* listName) {
    // A list that was never made and one that is empty both come back empty, so an empty answer
    // does not tell the two apart.
    std::vector<std::string> out;
    const Value* items = events()->categoryList().asMap()->find(listName);
    if (items == nullptr) return out;
    for (const Value& item : *items->asList()) out.push_back(item.asRecord()->get("eventID").asString());
    return out;
  }
  std::set<std::string> stored() {
    std::set<std::string> out;
    for (const auto& [key, value] : *events()->eventList().asMap()) out.insert(key.asString());
    return out;
  }
  std::shared_ptr<records::ListMakerItem> item(const std::string& id) {
    return events()->eventList().asMap()->get(id).as<records::ListMakerItem>();
  }
  // Reads the entry as a ChoreObj, which works for list items as well as chores, and returns its
  // first period.
  std::shared_ptr<records::EventPeriodObj> periodOf(const std::string& id) {
    return events()
        ->eventList()
        .asMap()
        ->get(id)
        .as<records::ChoreObj>()
        ->eventPeriodArr()
        .asList()
        ->at(0)
        .as<records::EventPeriodObj>();
  }
  // Matches a whole log line, so the expected text must have the same double spaces as the log.
  bool logHas(const std::string& text) const {
    auto lines = logTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  SetupHandler handler_;
};

TEST_F(SetupEntriesTest, ActivityPageMakesItemsAndChoresWithConsecutiveIdentifiers) {
  // Numbering runs row by row, with a row's items before its chores: Swim .01, Piano .02, Dishes
  // .03 and Chess .04. Dishes gets an identifier but, being a chore, does not appear in the list
  // "".
  Value rows = Value::newList({activityRow("Ann", {entry("Swim"), entry("Piano")}, {entry("Dishes")}),
                               activityRow("Bob", {entry("Chess", texts({"Bob", "Ann"}))}, {})});
  ASSERT_EQ(call("saveActivityInfo", {"activity", rows}), Value("activity"));

  const std::vector<std::string> made = ids("activityEvent");
  EXPECT_EQ(made,
            (std::vector<std::string>{"1800000000.01", "1800000000.02", "1800000000.03", "1800000000.04"}));
  // Each row's items are inserted at their positions in the list "": Bob's first item goes before
  // Ann's.
  EXPECT_EQ(listed(""), (std::vector<std::string>{"1800000000.04", "1800000000.01", "1800000000.02"}));

  auto swim = item(made[0]);
  EXPECT_EQ(swim->typeTag(), Value("ListMakerItem"));
  EXPECT_EQ(swim->eventName(), Value("Swim"));
  EXPECT_EQ(swim->eventDesc(), Value("Swim"));
  EXPECT_EQ(swim->usersArray(), texts({"Ann"}));
  EXPECT_EQ(swim->freeFormSchedule(), Value("every monday"));  // the free text stands in for ""
  EXPECT_EQ(swim->category(), Value(""));
  EXPECT_EQ(swim->reminder(), Value(""));
  // The row sends no points, display flag, completed flag or repeat type, so these values come
  // from the save itself.
  EXPECT_EQ(swim->points(), Value(1));
  EXPECT_EQ(swim->displayFlag(), Value(1));
  EXPECT_EQ(swim->completedFlag(), Value::newMap());
  auto period = periodOf(made[0]);
  EXPECT_EQ(period->startTime(), Value("9:00a"));
  EXPECT_EQ(period->endTime(), Value("10:00a"));
  EXPECT_EQ(period->repeatType(), Value("1w"));
  EXPECT_EQ(period->repeatDays(), Value("Mon"));

  // The type tag and the class name differ for a chore, "Chore" against "ChoreObj", so both are
  // checked.
  auto dishes = events()->eventList().asMap()->get(made[2]).as<records::ChoreObj>();
  EXPECT_EQ(dishes->typeTag(), Value("Chore"));
  EXPECT_EQ(dishes->className(), "ChoreObj");
  EXPECT_EQ(item(made[3])->usersArray(), texts({"Bob", "Ann"}));

  // The page detail is keyed by member and keeps the row as it was sent, not the records made from
  // it.
  EXPECT_EQ(page("activity").asMap()->get("Bob"), rows.asList()->at(1));
}

TEST_F(SetupEntriesTest, SavingAPageAgainReplacesItsEntriesAndKeepsOthers) {
  // An item of the same list that another page made stays, in its place.
  Value holiday = Value::newList({"Own", "", "ListMakerItem", texts({"Ann"}), "0", "", 0, 0, 0, 1, "", 1, "",
                                  "", "", "1/1/2026", "1/1/2026", "", 1});
  // Its category is "", the list that the activity items also go into, so the page's removal has a
  // foreign item to step around.
  const Value own = call("saveListEvent", {holiday});
  ASSERT_TRUE(own.isString());

  Value rows = Value::newList({activityRow("Ann", {entry("Swim"), entry("Piano")}, {entry("Dishes")})});
  ASSERT_EQ(call("saveActivityInfo", {"activity", rows}), Value("activity"));
  const std::vector<std::string> first = ids("activityEvent");
  ASSERT_EQ(call("saveActivityInfo", {"activity", rows}), Value("activity"));
  const std::vector<std::string> second = ids("activityEvent");

  ASSERT_EQ(second.size(), 3u);
  // Never an identifier that named a stored entry when the save began, though the clock stood still.
  for (const std::string& id : second) EXPECT_EQ(std::count(first.begin(), first.end(), id), 0) << id;
  // Comparing the full set shows both halves of the replacement: no entry of the first save is
  // left over, and the other page's entry is still there.
  std::set<std::string> expected(second.begin(), second.end());
  expected.insert(own.asString());
  EXPECT_EQ(stored(), expected);
  // Once the old items are gone the list holds just the other page's item. Swim goes in at
  // position 0 and Piano at position 1, which pushes that item to the end.
  EXPECT_EQ(listed(""), (std::vector<std::string>{second[0], second[1], own.asString()}));
}

TEST_F(SetupEntriesTest, FailingRowLeavesThePreviousEntriesAndPage) {
  Value good = Value::newList({activityRow("Ann", {entry("Swim")}, {entry("Dishes")})});
  ASSERT_EQ(call("saveActivityInfo", {"activity", good}), Value("activity"));
  const std::set<std::string> before = stored();
  const std::vector<std::string> beforeIds = ids("activityEvent");

  Value noMembers = entry("Late");
  noMembers.asMap()->erase("UserName");
  Value numberMembers = entry("Late");
  numberMembers.asMap()->set("UserName", 7);
  struct Case {
    const char* what;
    Value rows;
  };
  const Case cases[] = {
      {"chore without members", Value::newList({activityRow("Ann", {entry("A")}, {entry("B"), noMembers})})},
      {"members of another kind", Value::newList({activityRow("Ann", {entry("A"), numberMembers}, {})})},
      {"second row without a chore list",
       Value::newList({activityRow("Ann", {entry("A")}, {}),
                       Value::newMap({{"UserName", "Bob"}, {"activityarr", Value::newMap()}})})},
      {"a position missing",
       Value::newList({Value::newMap({{"UserName", "Ann"},
                                      {"activityarr", Value::newMap({{"1", entry("A")}})},
                                      {"chorearr", Value::newMap()}})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(call("saveActivityInfo", {"activity", c.rows}).isNone());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(listed("").size(), 1u);
    EXPECT_EQ(ids("activityEvent"), beforeIds);
    EXPECT_EQ(page("activity").asMap()->get("Ann"), good.asList()->at(0));
  }
  EXPECT_TRUE(logHas("error :  class  setupHandler;  method   saveActivityInfo;"));

  // And what was left is what the store holds after reopening.
  {
    testsupport::StoreLock lock;
    odb::resetConnectionForTesting();
  }
  EXPECT_EQ(stored(), before);
}

TEST_F(SetupEntriesTest, BirthdayPageReminderCopiesFollowEveryItem) {
  // Four items and a flag on the first and third rows make three copies: Ann's .05, Bob's .06 and
  // Rex's .07. The members "x" in the entries must not be used, since the row's usersArray takes
  // their place.
  Value rows = Value::newList(
      {birthdayRow("birthdays", "1",
                   {entry("Ann's day", "x", "3/3/2004"), entry("Bob's day", "x", "7/20/2026")}),
       birthdayRow("anniversaries", 0, {entry("Wedding", "x", "6/1/2010")}),
       birthdayRow("others", 1, {entry("Rex", "x", "1/2/2020")})});
  ASSERT_EQ(call("saveBirthdayInfo", {"birthdays", rows}), Value("birthdays"));

  // Items first (.01 to .04), then the copies of the rows with the flag set, each listed after its item.
  EXPECT_EQ(ids("birthdaysEvent"),
            (std::vector<std::string>{"1800000000.01", "1800000000.05", "1800000000.02", "1800000000.06",
                                      "1800000000.03", "1800000000.04", "1800000000.07"}));
  // The copies are stored and recorded for the page but left out of this list, so .05 to .07 are
  // missing from it.
  EXPECT_EQ(listed("Birthdays and Anniversaries"),
            (std::vector<std::string>{"1800000000.01", "1800000000.02", "1800000000.03", "1800000000.04"}));

  struct Expect {
    const char* id;
    const char* name;
    const char* start;
    const char* reminder;
  };
  // Copies take the name with " - Reminder" added and a date five days earlier. For Rex, 1/2/2020
  // gives 2 - 5 = -3 and 31 - 3 = 28, so the copy falls on 12/28/2019.
  const Expect expected[] = {
      {"1800000000.01", "Ann's day", "3/3/2004", "Birthday"},
      {"1800000000.05", "Ann's day - Reminder", "02/27/2004", "Birthday"},
      {"1800000000.06", "Bob's day - Reminder", "7/15/2026", "Birthday"},
      {"1800000000.03", "Wedding", "6/1/2010", ""},  // second row without its flag
      {"1800000000.04", "Rex", "1/2/2020", ""},      // third row: no reminder text even with its flag
      {"1800000000.07", "Rex - Reminder", "12/28/2019", ""},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    auto it = item(e.id);
    EXPECT_EQ(it->eventName(), Value(e.name));
    EXPECT_EQ(it->eventDesc(), Value(e.name));
    EXPECT_EQ(it->reminder(), Value(e.reminder));
    EXPECT_EQ(it->usersArray(), texts({"Ann", "Bob"}));  // the row's members, not the entry's
    EXPECT_EQ(periodOf(e.id)->startDate(), Value(e.start));
    EXPECT_EQ(periodOf(e.id)->endDate(), Value(e.start));
    // The row sent "9:00a", but birthday entries get a single blank as their start time. The end
    // time is kept as it was sent.
    EXPECT_EQ(periodOf(e.id)->startTime(), Value(" "));
    EXPECT_EQ(periodOf(e.id)->endTime(), Value("10:00a"));
  }
  EXPECT_EQ(stored().size(), 7u);
}

TEST_F(SetupEntriesTest, SavingTheBirthdayPageAgainKeepsThePersonalPagesBirthdays) {
  // Three rows but one birthday entry: Bob's is "", and the last row has no birthday field at all.
  Value personal = Value::newList({personalRow("Ann", entry("Ann born", "Ann", "5/5/1990")),
                                   personalRow("Bob", ""), Value::newMap({{"UserName", "Ann"}})});
  ASSERT_EQ(call("savePersonalInfo", {"personal", personal}), Value("personal"));
  const std::vector<std::string> born = ids("personalEvent");
  ASSERT_EQ(born.size(), 1u);
  auto ann = item(born[0]);
  EXPECT_EQ(ann->reminder(), Value("Birthday"));
  EXPECT_EQ(ann->usersArray(), texts({"Ann"}));
  EXPECT_EQ(periodOf(born[0])->startTime(), Value(" "));

  // Two dates, so that the second save has to take two neighbours out of the list. A loop that
  // removes while walking forward could skip the one that moves up.
  Value rows = Value::newList(
      {birthdayRow("birthdays", 1, {entry("A", "x", "2/2/2026"), entry("B", "x", "2/3/2026")})});
  ASSERT_EQ(call("saveBirthdayInfo", {"birthdays", rows}), Value("birthdays"));
  ASSERT_EQ(call("saveBirthdayInfo", {"birthdays", rows}), Value("birthdays"));
  const std::vector<std::string> now = ids("birthdaysEvent");
  // Two items with a copy after each, so positions 0 and 2 are the items and 1 and 3 their copies.
  ASSERT_EQ(now.size(), 4u);
  // The first save's two adjacent items are both gone from the list; the personal item stays first.
  EXPECT_EQ(listed("Birthdays and Anniversaries"), (std::vector<std::string>{born[0], now[0], now[2]}));
  std::set<std::string> expected(now.begin(), now.end());
  expected.insert(born[0]);
  EXPECT_EQ(stored(), expected);

  // The personal page replaces its own birthday (the members still get their records and groups).
  ASSERT_EQ(call("savePersonalInfo", {"personal", personal}), Value("personal"));
  // Birthday items are added at the end of their list, unlike activity items, which go in at their
  // row position. The replaced personal birthday therefore moves from first place to last.
  const std::vector<std::string> reborn = ids("personalEvent");
  ASSERT_EQ(reborn.size(), 1u);
  EXPECT_NE(reborn[0], born[0]);
  EXPECT_EQ(stored().count(born[0]), 0u);
  EXPECT_EQ(listed("Birthdays and Anniversaries"), (std::vector<std::string>{now[0], now[2], reborn[0]}));
}

// The set-up pages' birthdays, read back from the store file as a family's stored items are, come
// back in the month views of later years: the birthday, the reminder copy and the planned anniversary.
TEST_F(SetupEntriesTest, BirthdaysComeBackEveryYearFromTheStore) {
  Value personal = Value::newList({personalRow("Ann", entry("Ann born", "Ann", "5/5/1990")),
                                   personalRow("Bob", ""), Value::newMap({{"UserName", "Ann"}})});
  ASSERT_EQ(call("savePersonalInfo", {"personal", personal}), Value("personal"));
  Value rows = Value::newList({birthdayRow("birthdays", 1, {entry("Gran", "x", "3/8/1950")}),
                               birthdayRow("anniversaries", 0, {entry("Wedding", "x", "6/15/2030")})});
  ASSERT_EQ(call("saveBirthdayInfo", {"birthdays", rows}), Value("birthdays"));
  {
    testsupport::StoreLock lock;
    odb::resetConnectionForTesting();
  }
  auto namesOn = [&](int month, int year) {
    std::vector<std::string> out;
    const Value view = events()->getEventsByDateAndFilter(texts({"Ann"}), month, year, "all");
    for (const Value& occ : *view.asList()) {
      out.push_back(occ.asMap()->get("EventName").str() + " " + occ.asMap()->get("StartDate").str());
    }
    return out;
  };
  using Names = std::vector<std::string>;
  for (int year : {2027, 2031}) {
    SCOPED_TRACE(year);
    const std::string y = std::to_string(year);
    EXPECT_EQ(namesOn(5, year), Names{"Ann born 05/05/" + y});
    EXPECT_EQ(namesOn(3, year), (Names{"Gran 03/08/" + y, "Gran - Reminder 03/03/" + y}));
  }
  EXPECT_EQ(namesOn(6, 2029), Names{});
  EXPECT_EQ(namesOn(6, 2031), Names{"Wedding 06/15/2031"});
}

TEST_F(SetupEntriesTest, PersonalPageRowThatCannotBeReadChangesNothing) {
  Value personal =
      Value::newList({personalRow("Ann", entry("Ann born", "Ann", "5/5/1990")), Value::newMap()});
  ASSERT_EQ(call("savePersonalInfo", {"personal", personal}), Value("personal"));
  const std::set<std::string> before = stored();
  auto annBefore = odb::getConn()->root()->getItem("Ann");

  Value broken = entry("Bob born", "Bob", "6/6/1991");
  broken.asMap()->erase("UserName");
  // Ann's row is valid and comes before Bob's broken one. A save that handled members one at a
  // time would have rebuilt Ann's record before it failed.
  Value again = Value::newList({personalRow("Ann", entry("Ann born", "Ann", "5/5/1990")),
                                personalRow("Bob", broken), Value::newMap()});
  EXPECT_TRUE(call("savePersonalInfo", {"personal", again}).isNone());
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(odb::getConn()->root()->getItem("Ann"), annBefore);  // the member record was not rebuilt
  EXPECT_EQ(page("personal").asMap()->size(), 2u);
}

TEST_F(SetupEntriesTest, BirthdayPageWithADateThatIsNoDateChangesNothing) {
  Value rows = Value::newList({birthdayRow("birthdays", 1, {entry("A", "x", "2/2/2026")})});
  ASSERT_EQ(call("saveBirthdayInfo", {"birthdays", rows}), Value("birthdays"));
  const std::set<std::string> before = stored();
  // The reminder flag is set, so a reminder date must be worked out for each entry, and "Feb" is
  // not a month number. The valid first entry must not be stored either.
  Value bad = Value::newList(
      {birthdayRow("birthdays", 1, {entry("A", "x", "2/2/2026"), entry("B", "x", "Feb/3/2026")})});
  EXPECT_TRUE(call("saveBirthdayInfo", {"birthdays", bad}).isNone());
  EXPECT_EQ(stored(), before);
  // One item and its reminder copy from the first save.
  EXPECT_EQ(ids("birthdaysEvent").size(), 2u);
}

TEST_F(SetupEntriesTest, EntryMembersAsTextOrList) {
  struct Case {
    Value userName;
    Value expected;
  };
  // An empty list is allowed and gives an entry without members. Each pass saves the same page
  // again, so ids() returns just the entries of that pass.
  const Case cases[] = {{"Ann", texts({"Ann"})},
                        {texts({"Ann", "Bob"}), texts({"Ann", "Bob"})},
                        {Value::newList(), Value::newList()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userName.repr());
    Value rows =
        Value::newList({activityRow("Ann", {entry("Swim", c.userName)}, {entry("Dishes", c.userName)})});
    ASSERT_EQ(call("saveActivityInfo", {"activity", rows}), Value("activity"));
    for (const std::string& id : ids("activityEvent")) {
      EXPECT_EQ(events()->eventList().asMap()->get(id).as<records::ChoreObj>()->usersArray(), c.expected);
    }
  }
}

TEST_F(SetupEntriesTest, HolidaysAreSavedOneByOneAndRemovedTogether) {
  // saveListEvent takes its fields by position. The fifth is the identifier, where "0" asks for a
  // new one and a stored identifier replaces that entry, and the thirteenth is the category that
  // names the list.
  auto holiday = [](const char* name, Value id, Value members = texts({"Ann"})) {
    return Value::newList({name, name + std::string(" day"), "ListMakerItem", members, id, "", 0, 0, 0, 1, "",
                           1, "Holidays", " ", " ", "12/25/2026", "12/25/2026", "", 1});
  };
  const Value first = call("saveListEvent", {holiday("Xmas", "0")});
  ASSERT_EQ(first, Value("1800000000.0"));
  const Value second = call("saveListEvent", {holiday("Eve", "0", "Bob")});
  ASSERT_EQ(second, Value("1800000000.01"));  // the clock stood still: stepped past the stored one
  EXPECT_EQ(item("1800000000.01")->usersArray(), texts({"Bob"}));
  auto xmas = item(first.asString());
  EXPECT_EQ(xmas->holiday(), Value(1));
  EXPECT_EQ(xmas->category(), Value("Holidays"));
  EXPECT_EQ(xmas->eventDesc(), Value("Xmas day"));
  EXPECT_EQ(periodOf(first.asString())->startDate(), Value("12/25/2026"));

  // Saving under a stored identifier replaces the entry, in the list too.
  ASSERT_EQ(call("saveListEvent", {holiday("Christmas", first)}), first);
  EXPECT_EQ(item(first.asString())->eventName(), Value("Christmas"));
  // Replacing takes the old item out and adds the new one at the end, so the order changes from
  // first, second to second, first. The page's identifier list below keeps its order and gains no
  // duplicate.
  EXPECT_EQ(listed("Holidays"), (std::vector<std::string>{second.asString(), first.asString()}));
  // The list must hold the new record too. If it were updated in one place alone, the list would
  // go on showing "Xmas".
  EXPECT_EQ(events()->categoryList().asMap()->get("Holidays").asList()->at(1), Value(item(first.asString())));
  EXPECT_EQ(ids("HolidayEvent"), (std::vector<std::string>{first.asString(), second.asString()}));

  ASSERT_EQ(call("saveHolidayInfo", {"holidays", Value::newMap({{"Xmas", "yes"}})}), Value("holidays"));
  EXPECT_EQ(page("holidays"), Value::newMap({{"Xmas", "yes"}}));

  // The argument does not choose what goes: both holidays are removed here, and "" gives the same
  // answer when none are left.
  ASSERT_EQ(call("removeListEvent", {"anything"}), Value("removed"));
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(listed("Holidays").empty());
  EXPECT_EQ(ids("HolidayEvent").size(), 2u);                   // kept; later holidays are appended to it
  EXPECT_EQ(call("removeListEvent", {""}), Value("removed"));  // nothing left to remove

  EXPECT_TRUE(call("saveListEvent", {texts({"too", "few"})}).isNone());
  EXPECT_TRUE(logHas("error :  class  setupHandler;  method   saveListEvent;"));
}

TEST(SetupEntriesWithoutEventsTest, PagesThatNeedTheContainerFailWithoutIt) {
  // No primary page: the store has no event container.
  testsupport::ScratchStore store;
  records::registerRecordClasses();
  SetupHandler handler;
  testsupport::StoreLock lock;
  Value rows = Value::newList({activityRow("Ann", {entry("Swim")}, {})});
  EXPECT_TRUE(handler.processRequest("saveActivityInfo", Value::newList({"activity", rows})).isNone());
  EXPECT_TRUE(handler.processRequest("saveBirthdayInfo", Value::newList({"b", Value::newList()})).isNone());
  EXPECT_FALSE(odb::getConn()->root()->has_key("Events"));
  EXPECT_FALSE(handler.getSetupObj()->pageList().asMap()->has("activity"));
}

}  // namespace
}  // namespace domivo::handler::setup
