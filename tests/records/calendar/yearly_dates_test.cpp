// Birthdays and anniversaries that fall on their day every year: which items repeat yearly, the day
// each year gives them, and the month and day views over an event container holding items shaped as
// the set-up pages store them.
#include "records/calendar/yearly_dates.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/lists/list_maker_item.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

TEST(YearlyDayTest, WhichItemsRepeatYearly) {
  struct Case {
    Value category, reminder;
    const char* start;
    const char* end;
    std::optional<std::pair<int, int>> monthDay;
    int firstYear;
  };
  const Case cases[] = {
      {kBirthdayList, "Birthday", "5/5/1990", "5/5/1990", {{5, 5}}, 1990},    // the personal page's birthday
      {kBirthdayList, "", "06/01/2030", "06/01/2030", {{6, 1}}, 2030},        // a birthday page row without a
                                                                              // reminder
      {Value(), "Anniversary", "05/27/2010", "05/27/2010", {{5, 27}}, 2010},  // a reminder copy
      {Value(), "Birthday", "2/29/2004", "2/29/2004", {{2, 29}}, 2004},
      {kBirthdayList, 0, "7/4", "7/4", {{7, 4}}, 0},  // no year: every year
      {kBirthdayList, 0, "Jul 4, 2003", "", {{7, 4}}, 2003},
      {kBirthdayList, 0, "7/4/2003", "7/4/2010", {{7, 4}}, 2003},     // the same day of another year
      {kBirthdayList, 0, "7/4/2003", "7/6/2003", std::nullopt, 0},    // several days: weekly expansion
      {kBirthdayList, 0, "", "", std::nullopt, 0},                    // free-form
      {kBirthdayList, 0, "4/31/2003", "4/31/2003", std::nullopt, 0},  // no such day
      {kBirthdayList, 0, "2/30/2003", "2/30/2003", std::nullopt, 0},
      {kBirthdayList, 0, "soon", "soon", std::nullopt, 0},
      {"Groceries", 0, "5/5/1990", "5/5/1990", std::nullopt, 0},  // another list
      {"Groceries", "1", "5/5/1990", "5/5/1990", std::nullopt, 0},
      {Value(), Value(), "5/5/1990", "5/5/1990", std::nullopt, 0},  // a chore: no list, no reminder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category.repr() + " " + c.reminder.repr() + " " + c.start + " " + c.end);
    const auto got = yearlyDayOf(c.category, c.reminder, c.start, c.end);
    ASSERT_EQ(got.has_value(), c.monthDay.has_value());
    if (!got) continue;
    EXPECT_EQ(std::pair(got->month, got->day), *c.monthDay);
    EXPECT_EQ(got->firstYear, c.firstYear);
  }
  EXPECT_FALSE(yearlyDayOf(kBirthdayList, 0, Value(7), "7/4/2003"));  // a date that is no text
}

TEST(YearlyDayTest, DayOfEachYear) {
  const YearlyDay leap{2, 29, 2004};
  const YearlyDay summer{7, 4, 2030};
  const YearlyDay always{7, 4, 0};
  struct Case {
    const YearlyDay& yearly;
    int month, year, day;
  };
  const Case cases[] = {
      {leap, 2, 2004, 29},  {leap, 2, 2005, 28},  {leap, 2, 2100, 28},
      {leap, 2, 2000, 0},  // before its year
      {leap, 2, 2400, 29},  {leap, 3, 2005, 0},   {summer, 7, 2029, 0},
      {summer, 7, 2030, 4}, {summer, 7, 2077, 4}, {summer, 6, 2077, 0},
      {always, 7, 1, 4},    {always, 7, 9999, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.yearly.month) + "/" + std::to_string(c.month) + "/" +
                 std::to_string(c.year));
    EXPECT_EQ(c.yearly.dayIn(c.month, c.year), c.day);
  }
}

// ---- the views ----

Value typeOf(const char* tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

// A list item as the set-up pages store one: its period the one day, no start time, every weekday.
std::shared_ptr<ListMakerItem> item(const char* id, const char* date, Value reminder, Value category,
                                    Value cancelled = Value::newList()) {
  Value periods =
      Value::newList({Value(std::make_shared<EventPeriodObj>(date, " ", date, "", "", "1w", ""))});
  return std::make_shared<ListMakerItem>(id, id, typeOf("ListMakerItem"), std::move(periods),
                                         Value::newList({"Ann"}), id, Value(), Value(), "", cancelled, 1,
                                         Value(), 0, 0, 0, 0, reminder, category, 1);
}

Value cancelledOn(const char* date) {
  return Value::newList({Value(std::make_shared<EventPeriodObj>(date, " ", date, "", "", "1w", ""))});
}

using Listed = std::vector<std::pair<std::string, std::string>>;

Listed idsAndDates(const Value& answer) {
  Listed out;
  if (!answer.isList()) return out;
  for (const Value& m : *answer.asList()) {
    out.emplace_back(m.asMap()->get("EventID").str(), m.asMap()->get("StartDate").str());
  }
  return out;
}

class YearlyViewsTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // A yearly item never needs the date script.
    datescript::setRunnerForTesting([](const std::vector<std::string>&) -> std::string {
      ADD_FAILURE() << "the date script was run";
      return "";
    });
    add(item("born", "5/5/1990", "Birthday", kBirthdayList));
    add(item("wedding", "05/20/2030", "", kBirthdayList, cancelledOn("05/20/2032")));  // planned
    add(item("leap", "2/29/2004", "Birthday", kBirthdayList));
    add(item("born - Reminder", "04/30/1990", "Birthday", Value()));  // the birthday page's copy
    add(item("milk", "5/5/1990", "0", "Groceries"));                  // another list: its day only
  }
  void TearDown() override {
    datescript::setRunnerForTesting({});
    datescript::clearCache();
    RecordsTest::TearDown();
  }

  void add(const std::shared_ptr<ListMakerItem>& e) { events_->addEvent(e->eventID(), Value(e)); }
  Listed month(int m, int y) {
    return idsAndDates(events_->getEventsByDateAndFilter(Value::newList({"ann"}), m, y, "all"));
  }
  Listed day(const char* d, const char* m, const char* y) {
    return idsAndDates(events_->getEventsForDateAndFilter(Value::newList({"Ann"}), d, m, y, "all"));
  }

  std::shared_ptr<EventListObj> events_ = std::make_shared<EventListObj>();
};

TEST_F(YearlyViewsTest, MonthViewShowsEachOnItsDayFromItsFirstYearOn) {
  EXPECT_EQ(month(5, 1990), (Listed{{"born", "05/05/1990"}, {"milk", "05/05/1990"}}));
  EXPECT_EQ(month(4, 1990), (Listed{{"born - Reminder", "04/30/1990"}}));
  EXPECT_EQ(month(5, 1989), Listed{});  // never before the birth
  EXPECT_EQ(month(5, 2027), (Listed{{"born", "05/05/2027"}}));
  EXPECT_EQ(month(4, 2027), (Listed{{"born - Reminder", "04/30/2027"}}));
  EXPECT_EQ(month(5, 2029), (Listed{{"born", "05/05/2029"}}));
  EXPECT_EQ(month(5, 2030), (Listed{{"born", "05/05/2030"}, {"wedding", "05/20/2030"}}));
  EXPECT_EQ(month(5, 2032), (Listed{{"born", "05/05/2032"}}));  // that year's day cancelled
  EXPECT_EQ(month(5, 2033), (Listed{{"born", "05/05/2033"}, {"wedding", "05/20/2033"}}));
  EXPECT_EQ(month(2, 2027), (Listed{{"leap", "02/28/2027"}}));
  EXPECT_EQ(month(2, 2028), (Listed{{"leap", "02/29/2028"}}));
  EXPECT_EQ(month(2, 2003), Listed{});
  EXPECT_EQ(month(3, 2027), Listed{});
}

TEST_F(YearlyViewsTest, DayViewShowsThemOnTheirDayOnly) {
  EXPECT_EQ(day("05", "05", "2027"), (Listed{{"born", "05/05/2027"}}));
  EXPECT_EQ(day("06", "05", "2027"), Listed{});
  EXPECT_EQ(day("20", "05", "2031"), (Listed{{"wedding", "05/20/2031"}}));
  EXPECT_EQ(day("20", "05", "2029"), Listed{});
  EXPECT_EQ(day("28", "02", "2027"), (Listed{{"leap", "02/28/2027"}}));
  EXPECT_EQ(day("28", "02", "2028"), Listed{});
  EXPECT_EQ(day("29", "02", "2028"), (Listed{{"leap", "02/29/2028"}}));
  EXPECT_EQ(day("05", "05", "1990"), (Listed{{"born", "05/05/1990"}, {"milk", "05/05/1990"}}));
}

}  // namespace
}  // namespace domivo::records
