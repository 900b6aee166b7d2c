// The month page and its print view, rendered from the typed month view over a real store.
//
// December 2026 begins on a Tuesday (stDay 2) and has 31 days; with today the 16th, today's row is the
// third (days 13 to 19).
#include <gtest/gtest.h>

#include <string>

#include "tests/handler/html/html_pages_fixture.h"

namespace domivo::handler::html {
namespace {

const Value kFamily = names({"Jane", "Bob"});
const Value kColours = names({"red", "blue"});

class MonthPageTest : public HtmlPagesTest {
 protected:
  std::string monthPage(const char* today = "12/16/2026") {
    const Value pieces =
        call("CalendarDisplay",
             Value::newList({names({"jane"}), 12, 2026, "all", kFamily, kColours, 2, 31, today}));
    EXPECT_TRUE(pieces.isList()) << appLog();
    return pieces.isList() ? joined(pieces) : std::string();
  }
  // What the day's cell holds between its activity cell's opening and its day number.
  static std::string dayEntries(const std::string& page, int day) {
    const std::string open = "onclick=getSeldate(\"12/" + std::to_string(day) + "/2026\") >";
    const std::string activity = R"(<td id="activity" height="50" width="70%" valign="top" >)";
    const std::size_t at = page.find(open);
    if (at == std::string::npos) return "(no cell)";
    const std::size_t from = page.find(activity, at) + activity.size();
    return page.substr(from, page.find("</td><td id=\"date\"", from) - from);
  }
};

TEST_F(MonthPageTest, ADayCellListsItsEntriesInTimeOrderCutToTheirLength) {
  seed({appointment("1.0", "Soccer practice", "12/16/2026", "9:30a", "", names({"Jane"})),
        appointment("2.0", "Fireworks", "12/16/2026", "9:00p", "", names({"Jane", "Bob"})),
        appointment("3.0", "Lunch", "12/16/2026", " ", "", names({"Jane"})),
        appointment("4.0", "Elsewhere", "12/16/2026", "8:00a", "", names({"Bob"}))});
  const std::string page = monthPage();
  // The blank after "Soccer" stays: the cut to 15 characters comes after the trimming.
  EXPECT_EQ(dayEntries(page, 16), R"(<font class="calDefUserData" style=color:red>Lunch</font><br>)"
                                  R"(<font class="calDefUserData" style=color:red>9:30a - Soccer </font><br>)"
                                  R"(<font  class="calDefUserData">9:00p - Firewor</font><br>)");
  EXPECT_NE(
      page.find(
          R"(<td id="Main" class="selected" style="border:1px solid" nowrap>)"
          R"(<table id=events border="0" width="100%" height="100%" cellpadding="0" cellspacing="0" tableLayout="auto" onclick=getSeldate("12/16/2026") >)"),
      std::string::npos);
  EXPECT_EQ(page.find("Elsewhere"), std::string::npos);  // not one of the selected members' entries
}

TEST_F(MonthPageTest, EachCellShowsAsManyEntriesAsItsWeekAllows) {
  std::vector<std::shared_ptr<Record>> entries;
  int id = 0;
  for (int day : {3, 24}) {
    for (const char* time : {"1:00p", "2:00p", "3:00p"}) {
      entries.push_back(appointment(std::to_string(++id).append(".0").c_str(), "Busy",
                                    ("12/" + std::to_string(day) + "/2026").c_str(), time, "",
                                    names({"Jane"})));
    }
  }
  seed(entries);
  const std::string page = monthPage();
  const std::string more = R"(<font class="calHoliday">...</font>)";
  const std::string past = dayEntries(page, 3), later = dayEntries(page, 24);
  EXPECT_EQ(past.find("3:00p"), std::string::npos) << past;  // an earlier day shows 2 and "..."
  EXPECT_NE(past.find(more), std::string::npos) << past;
  EXPECT_NE(later.find("3:00p - Busy"), std::string::npos) << later;  // a later week shows all 3
  EXPECT_EQ(later.find(more), std::string::npos) << later;
}

TEST_F(MonthPageTest, AnEntryThePageCannotShowIsLeftOutWithOneLine) {
  seed({appointment("1.0", "Soccer practice", "12/16/2026", "9:30a", "", names({"Jane"})),
        appointment("5.0", Value(42), "12/16/2026", "10:00a", "", names({"Jane"}))});
  EXPECT_EQ(dayEntries(monthPage(), 16),
            R"(<font class="calDefUserData" style=color:red>9:30a - Soccer </font><br>)");
  EXPECT_TRUE(logHas("error : month page left out entry 5.0 : TypeError ==> ")) << appLog();

  // The print page shows every entry whole, in the print fonts.
  const Value print =
      call("CalendarPrint", Value::newList({names({"jane"}), 12, 2026, "all", 2, 31, kFamily, kColours}));
  ASSERT_TRUE(print.isList()) << appLog();
  EXPECT_NE(
      joined(print).find(
          R"(<font class="calDefUserData" style=color:red size="-1">9:30a - Soccer practice</font><br>)"),
      std::string::npos);
  EXPECT_TRUE(logHas("error : print page left out entry 5.0 : TypeError ==> ")) << appLog();
}

TEST_F(MonthPageTest, AMonthTakesAsManyRowsAsItsWeeks) {
  seed({});
  struct Case {
    int month, stDay, days;
    std::size_t rows;
  } cases[] = {{2, 0, 28, 4}, {8, 6, 31, 6}, {12, 2, 31, 5}};
  for (const Case& c : cases) {
    const Value pieces =
        call("CalendarDisplay", Value::newList({names({"jane"}), c.month, 2026, "all", kFamily, kColours,
                                                c.stDay, c.days, "3/1/2026"}));
    ASSERT_TRUE(pieces.isList()) << c.month;
    const std::string page = joined(pieces);
    std::size_t rows = 0;
    for (std::size_t at = page.find("class=\"daysrow\""); at != std::string::npos;
         at = page.find("class=\"daysrow\"", at + 1)) {
      ++rows;
    }
    EXPECT_EQ(rows, c.rows) << c.month;
  }
}

TEST_F(MonthPageTest, WithoutAnEventContainerThePageAnswersNothing) {
  EXPECT_TRUE(call("CalendarDisplay",
                   Value::newList({names({"jane"}), 12, 2026, "all", kFamily, kColours, 2, 31, "12/16/2026"}))
                  .isNone());
  EXPECT_TRUE(logHas("error :    class   Htmlrender;method    CalendarDisplay")) << appLog();
}

}  // namespace
}  // namespace domivo::handler::html
