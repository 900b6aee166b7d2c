/*
 * Tables of inputs and expected results pin down how schedule text becomes calendar days. The
 * first tests cover the small readers of day selections, day and month names, times and dates;
 * later ones feed such texts to expandMonth, which returns the days of one month, and to
 * mayFallIn, the cheaper check on the same range. Weekdays count from Monday as 0, months from
 * January as 1. The tests share only constants and a helper, so their order does not matter.
 */
#include "records/calendar/occurrences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"

namespace domivo::records {
namespace {

// September 2003 has 30 days and begins on a Monday: Mondays 1, 8, 15, 22, 29; Tuesdays 2, 9, 16, 23, 30.
constexpr int kSep = 9;
constexpr int kYear = 2003;

// Lists the chosen day numbers in ascending order, so a set compares with a plain list and a
// repeated name such as "Mon,Mon" still shows as one 0.
std::vector<int> selected(const DaySet& days) {
  std::vector<int> out;
  for (int d = 0; d < 7; ++d) {
    if (days.test(d)) out.push_back(d);
  }
  return out;
}

// Case and surrounding spaces are ignored, and blank text selects all seven days. A name counts
// once its beginning fits one day, so "t" and "s" select nothing. An unknown name in a list is
// skipped ("xyz,fri" gives 4), but a group word counts only as the whole text: "weekend,mon" loses
// even the Monday. A backward range such as "Sat-Mon" is empty and does not wrap around the week.
TEST(OccurrencesTest, DaySelectionGrammar) {
  struct Case {
    const char* text;
    std::vector<int> days;
  } cases[] = {
      {"", {0, 1, 2, 3, 4, 5, 6}},
      {"  ", {0, 1, 2, 3, 4, 5, 6}},
      {"Mon,Wed", {0, 2}},
      {"mon, wed ,FRI", {0, 2, 4}},
      {"Mon,Mon", {0}},
      {"Mon-Fri", {0, 1, 2, 3, 4}},
      {"tue - thu", {1, 2, 3}},
      {"Sat-Mon", {}},
      {"Mon-Wed-Fri", {}},
      {"Mon-xyz", {}},
      {"weekday", {0, 1, 2, 3, 4}},
      {"Weekdays", {0, 1, 2, 3, 4}},
      {"wd", {0, 1, 2, 3, 4}},
      {"weekend", {5, 6}},
      {"WEEKENDS", {5, 6}},
      {"wee", {5, 6}},
      {"weekend,mon", {}},
      {"every weekday", {}},
      {"thursday", {3}},
      {"tuesday", {1}},
      {"t", {}},
      {"s", {}},
      {"Sunday", {6}},
      {"Sa", {5}},
      {"MWF", {0}},  // one token, read by its beginning
      {"xyz,fri", {4}},
      {"holiday", {}},
  };
  // The quotes in the failure message make the empty and the blank text distinguishable.
  for (const auto& c : cases) EXPECT_EQ(selected(daySelection(c.text)), c.days) << '"' << c.text << '"';
}

// A failed day lookup gives -1 because 0 is Monday, while a failed month lookup can give 0 because
// January is 1. One letter is enough where it fits one name: "w" is Wednesday, but "t" fits two
// days and "ju" fits two months, so both fail.
TEST(OccurrencesTest, DayAndMonthNames) {
  struct DayCase {
    const char* name;
    int number;
  } days[] = {{"Monday", 0}, {"tu", 1}, {"Wed", 2}, {"th", 3}, {"FRIDAY", 4}, {"sat", 5},
              {"sun", 6},    {"t", -1}, {"", -1},   {"x", -1}, {" w ", 2}};
  for (const auto& c : days) EXPECT_EQ(getDayNumber(c.name), c.number) << c.name;

  struct MonthCase {
    const char* name;
    int number;
  } months[] = {{"Jan", 1},  {"february", 2}, {"MAR", 3}, {"Sept", 9},
                {"dec", 12}, {"ju", 0},       {"7", 0},   {"", 0}};
  for (const auto& c : months) EXPECT_EQ(getMonthNumber(c.name), c.number) << c.name;

  // Both ends belong to the list: tue is 1 and fri is 4, giving 1, 2, 3, 4.
  EXPECT_EQ(createDayList("tue", "fri"), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(createDayList("sun", "sun"), (std::vector<int>{6}));
  EXPECT_TRUE(createDayList("sat", "mon").empty());
  // An unknown name gives an empty list here, not an exception.
  EXPECT_TRUE(createDayList("mon", "nope").empty());
}

// Spaces are dropped and ":00" is put before the letter only when minutes are absent, so "9:30 p"
// just loses its space. Empty text stays empty.
TEST(OccurrencesTest, TimeRule) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"9a", "9:00a"}, {"9:30 p", "9:30p"}, {"12:00p", "12:00p"}, {" 10 a", "10:00a"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formatTime(c.in), c.out) << c.in;
}

// Year 0 means that the text named no year. A two-digit year has 2000 added, so 99 becomes 2099,
// whereas the single digit in "1/2/5" stays 5.
TEST(OccurrencesTest, DateReading) {
  struct Case {
    const char* text;
    int month, day, year;
  } cases[] = {
      {"Jul 4, 2003", 7, 4, 2003},        {"Jul 4,2003", 7, 4, 2003}, {"7/4/03", 7, 4, 2003},
      {"07/04/2003", 7, 4, 2003},         {"7/4", 7, 4, 0},           {"July 4", 7, 4, 0},
      {"December  31, 99", 12, 31, 2099}, {"1/2/5", 1, 2, 5},
  };
  for (const auto& c : cases) {
    DateReading r = readDate(c.text);
    EXPECT_EQ(r.month, c.month) << c.text;
    EXPECT_EQ(r.day, c.day) << c.text;
    EXPECT_EQ(r.year, c.year) << c.text;
  }
  // Month and day are padded to two digits.
  EXPECT_EQ(dateText(7, 4, 2003), "07/04/2003");
  // After a month name the year needs a comma, so "Jul 4 2003" fails although "Jul 4,2003" is
  // read. A missing day, an empty part and a five-digit year fail as well.
  for (const char* bad :
       {"", "Jul", "Smarch 4", "7/x/2003", "7//2003", "a/b", "7/4/20031", "Jul 4 2003", "-1/4"}) {
    EXPECT_THROW(readDate(bad), ValueError) << bad;
  }
}

// Both range ends are included: from the 3rd to the 20th, Mondays 8 and 15 and Wednesdays 3, 10
// and 17 remain. Week steps count from the first matching day inside the requested month, not from
// the start of the range. A three-week Monday entry running since January therefore gives 1 and 1
// + 21 = 22.
TEST(OccurrencesTest, ExpansionInOneMonth) {
  struct Case {
    const char* what;
    // These are values and not plain text so that a case can pass None, as the one without an end
    // date does.
    Value start, end, type, days;
    int month, year;
    std::vector<int> out;
  } cases[] = {
      {"Mon,Wed from the 3rd to the 20th",
       "9/3/2003",
       "9/20/2003",
       "1w",
       "Mon,Wed",
       kSep,
       kYear,
       {3, 8, 10, 15, 17}},
      {"every day from the 30th of a 30-day month", "9/30/2003", "10/31/2003", "1w", "", kSep, kYear, {30}},
      {"the same entry in October", "9/30/2003", "10/31/2003", "1w", "", 10, kYear, {1,  2,  3,  4,  5,  6,
                                                                                     7,  8,  9,  10, 11, 12,
                                                                                     13, 14, 15, 16, 17, 18,
                                                                                     19, 20, 21, 22, 23, 24,
                                                                                     25, 26, 27, 28, 29, 30,
                                                                                     31}},
      {"every 2 weeks on Tuesday", "9/1/2003", "12/31/2003", "2w", "Tue", kSep, kYear, {2, 16, 30}},
      {"every 2 weeks, range starting mid-month",
       "9/5/2003",
       "12/31/2003",
       "2w",
       "Tue",
       kSep,
       kYear,
       {9, 23}},
      {"every 3 weeks", "1/1/2003", "12/31/2003", "3w", "Mon", kSep, kYear, {1, 22}},
      {"weekend", "1/1/2003", "12/31/2003", "1w", "weekend", kSep, kYear, {6, 7, 13, 14, 20, 21, 27, 28}},
      {"Sat-Mon selects nothing", "1/1/2003", "12/31/2003", "1w", "Sat-Mon", kSep, kYear, {}},
      {"empty end date", "9/1/2003", "", "1w", "Mon", kSep, kYear, {}},
      {"no end date at all", "9/1/2003", Value(), "1w", "Mon", kSep, kYear, {}},
      {"range years exclude the year", "1/1/2001", "12/31/2002", "1w", "Mon", kSep, kYear, {}},
      {"range spanning years", "11/1/2002", "2/1/2004", "1w", "Mon", kSep, kYear, {1, 8, 15, 22, 29}},
      {"spelled dates", "Sep 10, 2003", "Sep 12,2003", "1w", "", kSep, kYear, {10, 11, 12}},
      {"years from the other date", "9/10", "9/12/2003", "1w", "", kSep, kYear, {10, 11, 12}},
      {"no years: the requested one", "9/10", "Sep 12", "1w", "", kSep, 2004, {10, 11, 12}},
      {"two-digit years", "9/29/03", "10/2/03", "1w", "", kSep, kYear, {29, 30}},
      {"repeat type read only with day names", "9/1/2003", "9/3/2003", "zz", "", kSep, kYear, {1, 2, 3}},
      {"leap February", "1/1/2004", "12/31/2004", "1w", "Sun", 2, 2004, {1, 8, 15, 22, 29}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandMonth(c.start, c.end, c.type, c.days, c.month, c.year), c.out) << c.what;
    // The quick test the queries make first may only pass over entries without days.
    if (!c.out.empty()) {
      EXPECT_TRUE(mayFallIn(c.start, c.end, c.month, c.year)) << c.what;
    }
  }
  // The quick test works on the range alone, without day names. An unreadable start answers true,
  // which leaves it to expandMonth to raise the error; an empty end answers false, in line with
  // the empty expansion above.
  struct Quick {
    Value start, end;
    int month, year;
    bool may;
  } quick[] = {
      {"1/5/2003", "6/20/2003", kSep, kYear, false},  {"9/30/2003", "10/2/2003", kSep, kYear, true},
      {"10/1/2003", "10/2/2003", kSep, kYear, false}, {"8/1/2003", "8/31/2003", kSep, kYear, false},
      {"9/1/2003", "", kSep, kYear, false},           {"Sep 1, 2002", "Sep 2, 2002", kSep, kYear, false},
      {"Smarch 1", "9/2/2003", kSep, kYear, true},    {"12/1/2002", "1/31/2004", kSep, kYear, true},
  };
  for (const auto& c : quick) {
    EXPECT_EQ(mayFallIn(c.start, c.end, c.month, c.year), c.may) << c.start.str() << " - " << c.end.str();
  }
}

// The repeat type matters only when days are named: "w1" with "Mon" fails here, while "zz" with no
// days passes in the expansion table.
TEST(OccurrencesTest, UnreadableSchedulesFail) {
  EXPECT_THROW(expandMonth("Smarch 4", "9/30/2003", "1w", "", kSep, kYear), ValueError);
  EXPECT_THROW(expandMonth("9/1/2003", "9/30/2003", "w1", "Mon", kSep, kYear), ValueError);
  EXPECT_THROW(expandMonth("9/1/2003", "9/30/2003", Value(), "Mon", kSep, kYear), ValueError);
  // A number in place of date text is an error of type, not of value.
  EXPECT_THROW(expandMonth(Value(42), "9/30/2003", "1w", "Mon", kSep, kYear), TypeError);
  // The requested month is checked too, even when both dates are readable.
  EXPECT_THROW(expandMonth("9/1/2003", "9/30/2003", "1w", "Mon", 13, kYear), ValueError);
}

TEST(OccurrencesTest, CloneKeepsSharedValuesAndDropsEmptyTexts) {
  Value completed = Value::newMap({{"jane", Value::newList({"false"})}});
  Value fm = Value::newMap({{"EventName", "Swim"},
                            {"StartDate", "9/1/2003"},
                            {"StartTime", "9a"},
                            {"EndTime", " "},
                            {"Comments", ""},
                            {"Points", 0},
                            {"CompletedFlag", completed}});
  // The clone is passed on, not the field map, so the new date and the reformatted time must not
  // show up in fm.
  Value occ = occurrenceOn(cloneObj(fm), "09/08/2003");
  const ValueMap& o = *occ.asMap();
  EXPECT_EQ(o.get("StartDate"), Value("09/08/2003"));
  EXPECT_EQ(o.get("StartTime"), Value("9:00a"));
  // A single space is not empty text, so the key survives the clone unchanged.
  EXPECT_EQ(o.get("EndTime"), Value(" "));
  EXPECT_FALSE(o.has("Comments"));
  // Zero is kept: only empty texts are dropped, not values that merely count as false.
  EXPECT_EQ(o.get("Points"), Value(0));
  EXPECT_EQ(o.get("CompletedFlag").asMap(), completed.asMap());  // the same map, not a copy
  EXPECT_EQ(fm.asMap()->get("StartTime"), Value("9a"));          // the field map itself is untouched
}

TEST(OccurrencesTest, StampsAndScriptArguments) {
  // The first eight characters are year, month and day, and the time follows without a separator.
  // Seven characters are too few, and a letter among the digits fails.
  EXPECT_EQ(parseDateFrmStr("2003090900:00:00"), "09/09/2003");
  EXPECT_THROW(parseDateFrmStr("2003090"), ValueError);
  EXPECT_THROW(parseDateFrmStr("2003x90900:00:00"), ValueError);

  using Args = std::vector<std::string>;
  // After the script name and the rule come January of the year, the requested month and the month
  // after it.
  EXPECT_EQ(dateScriptArgs(9, 2003, "2nd tuesday", "ParseDateString"),
            (Args{"ParseDateString", "2nd tuesday", "200301", "200309", "200310"}));
  // The month after December moves into the next year: 200312 is followed by 200401.
  EXPECT_EQ(dateScriptArgs(12, 2003, "every day", "ParseRecur"),
            (Args{"ParseRecur", "every day", "200301", "200312", "200401"}));
  // A rule that is itself a date range turns into "every day", and its trimmed ends replace the
  // last two month arguments; the January argument stays.
  EXPECT_EQ(dateScriptArgs(9, 2003, " 9/3/2003 - 9/5/2003 ", "ParseDateString"),
            (Args{"ParseDateString", "every day", "200301", "9/3/2003", "9/5/2003"}));
}

}  // namespace
}  // namespace domivo::records
