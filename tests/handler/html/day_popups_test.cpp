// The day popup and the quick-edit popup, rendered from one day of the typed month view.
#include <gtest/gtest.h>

#include <string>

#include "records/lists/list_maker_item.h"
#include "records/lists/list_map_obj.h"
#include "tests/handler/html/html_pages_fixture.h"

namespace domivo::handler::html {
namespace {

// Members and colours pair by position. An entry of Jane alone is written in red, while one shared
// by Jane and Bob gets no colour style.
const Value kFamily = names({"Jane", "Bob"});
const Value kColours = names({"red", "blue"});

class DayPopupsTest : public HtmlPagesTest {
 protected:
  std::string popup(const char* vdate) {
    const Value pieces = call("CalendarDisplayPopup",
                              Value::newList({names({"jane"}), vdate, "all", kFamily, kColours, "Wed"}));
    // ASSERT cannot be used in a function that returns a value, so a wrong answer is recorded as a
    // failure with the log, and the empty string lets the caller go on.
    EXPECT_TRUE(pieces.isList()) << appLog();
    return pieces.isList() ? joined(pieces) : std::string();
  }
};

TEST_F(DayPopupsTest, TheDayPopupListsTheDayInTimeOrder) {
  // Lunch is seeded second but has a blank time, which sorts before 9:00p, so it becomes row 0.
  // The entry on 12/17 must not count towards the eventSize of 2.
  seed({appointment("1.0", "Fireworks", "12/16/2026", "9:00p", "10:00p", names({"Jane", "Bob"})),
        appointment("2.0", "Lunch", "12/16/2026", " ", "", names({"Jane"})),
        appointment("3.0", "Other day", "12/17/2026", "9:00a", "", names({"Jane"}))});
  const std::string html = popup("12/16/2026");
  // The start shared by both rows, up to the event id. The search below joins the two rows into
  // one text, so it succeeds only if they stand next to each other in this order.
  const std::string row =
      R"(<tr style="cursor:hand"  onmouseover=setColor(this,"PPEntryHighlightColor") onmouseout=setColor(this,"PPEntryNormalColor")  onclick=javascript:showOptionMenu(this,)";
  EXPECT_NE(html.find(row +
                      R"(2.0,"SimpleEntry") name=0 class="PopLink">)"
                      R"(<td width=35%><font class="calDefUserData" style=color:red><b> </b></font></td>)"
                      R"(<td><font class="calDefUserData" style=color:red><b>Lunch</b></font></td>)"
                      R"(<input type="hidden" id="eventId0" value="2.0"  size=20></tr>)" +
                      row +
                      R"(1.0,"SimpleEntry") name=1 class="PopLink">)"
                      R"(<td width=35%><font class="calDefUserData"><b>9:00p - 10:00p</b></font></td>)"
                      R"(<td><font class="calDefUserData"><b>Fireworks</b></font></td>)"
                      R"(<input type="hidden" id="eventId1" value="1.0"  size=20></tr>)"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(R"(value = "Quick Edit" onClick=setPopEditable("12/16/2026")>)"), std::string::npos);
  EXPECT_NE(html.find(R"(<input type=hidden id="eventSize" value="2" size=20>)"), std::string::npos);

  // A day without entries has no quick edit.
  const std::string empty = popup("12/18/2026");
  EXPECT_EQ(empty.find("Quick Edit"), std::string::npos);
  EXPECT_NE(empty.find(R"(<input type=hidden id="eventSize" value="0" size=20>)"), std::string::npos);
}

TEST_F(DayPopupsTest, TheQuickEditPopupWritesEachEntryAsItsQuickAddLine) {
  // The time is stored as "9:00A" and expected as "9:00a", both in the edit line and in the entry
  // map.
  auto periods = Value::newList({Value(
      std::make_shared<records::EventPeriodObj>("12/16/2026", "9:00A", "12/16/2026", "", "", "1w", ""))});
  auto milk = std::make_shared<records::ListMakerItem>(
      "Milk", "", typeTag("ListMakerItem"), periods, names({"Jane"}), "7.0", "", Value(), "",
      Value::newList(), 1, Value::newMap(), 1, 0, 0, 0, 1, "Groceries", 1, "", "2 litres");
  // The quick-add line names the list by its key in this map, so "Groceries" is written as "gr".
  auto keys = std::make_shared<records::listMapObj>();
  keys->setMapList(Value::newMap({{"gr", "Groceries"}}));
  // Milk is seeded first, but Dentist at 8:00a comes before it in the popup, so entry0 is Dentist.
  seed({milk, appointment("1.0", "Dentist", "12/16/2026", "8:00a", "8:30a", names({"Jane", "Bob"}))},
       {{"listMapObj", Value(keys)}});

  const Value answer =
      call("CalendarDisplayEditPopup", Value::newList({names({"jane"}), "12/16/2026", "all", "Wed"}));
  // The answer is a pair, the HTML and then the entry maps, and both are read without further
  // checks, so a failed call has to stop here.
  ASSERT_TRUE(answer.isList()) << appLog();
  const std::string html = answer.asList()->at(0).asString();
  EXPECT_NE(
      html.find(R"(<input type=text id="entry0" class="QAEditInput" value="Dentist,8:00a-8:30a,jane;bob")"),
      std::string::npos)
      << html;
  EXPECT_NE(
      html.find(
          R"(<input type=text id="entry1" class="QAEditInput" value="Milk,9:00a,jane|gr\r,t++2 litres++")"),
      std::string::npos)
      << html;
  // The length of Milk's line above. In the raw string the backslash and the r are two characters,
  // and both count towards the 34.
  EXPECT_NE(html.find(R"(<input type="hidden" id="Eventlen1" value="34">)"), std::string::npos);
  // The entry maps in shown order, as the client compares them with the edited lines: the ordering's
  // start time is in them.
  const ValueList& shown = *answer.asList()->at(1).asList();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.at(0).asMap()->get("EventID"), Value("1.0"));
  EXPECT_EQ(shown.at(1).asMap()->get("EventID"), Value("7.0"));
  EXPECT_EQ(shown.at(1).asMap()->get("StartTime"), Value("9:00a"));
}

}  // namespace
}  // namespace domivo::handler::html
