/*
 * Works out whether a list item recurs yearly and on which day of a month it falls. yearlyDayOf
 * tests the category and reminder first, so other items' dates are never parsed, then validates
 * the start date and compares the end date with it. The resulting YearlyDay answers dayIn by
 * arithmetic alone.
 */
#include "records/calendar/yearly_dates.h"

#include <exception>
#include <string_view>

#include "base/text.h"
#include "records/calendar/occurrences.h"

namespace domivo::records {
namespace {

constexpr int kLongestMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool textIs(const Value& v, std::string_view text) { return v.isString() && v.asString() == text; }

}  // namespace

int YearlyDay::dayIn(int m, int year) const {
  if (m != month || (firstYear != 0 && year < firstYear)) return 0;
  return month == 2 && day == 29 && !isLeap(year) ? 28 : day;
}

bool isBirthdayItem(const Value& category, const Value& reminder) noexcept {
  return textIs(category, kBirthdayList) || textIs(reminder, kBirthdayReminder) ||
         textIs(reminder, kAnniversaryReminder);
}

std::optional<YearlyDay> yearlyDayOf(const Value& category, const Value& reminder, const Value& startDate,
                                     const Value& endDate) noexcept {
  if (!isBirthdayItem(category, reminder)) return std::nullopt;
  // scheduleText and readDate throw, and an exception leaving this noexcept function would end the
  // process.
  try {
    const std::string_view startText = scheduleText(startDate);
    if (trim(startText).empty()) return std::nullopt;  // a free-form schedule
    const DateReading start = readDate(startText);
    // readDate lets months up to 99 through, so the month is tested before it indexes the table;
    // 2/29 passes in any year, 4/31 never.
    if (start.month < 1 || start.month > 12 || start.day < 1 || start.day > kLongestMonth[start.month - 1]) {
      return std::nullopt;
    }
    const std::string_view endText = scheduleText(endDate);
    if (!trim(endText).empty()) {
      const DateReading end = readDate(endText);
      // Years are not compared: 7/4/2003 to 7/4/2010 still repeats yearly.
      if (end.month != start.month || end.day != start.day) return std::nullopt;
    }
    return YearlyDay{start.month, start.day, start.year};
  } catch (const std::exception&) {
    return std::nullopt;  // left to the weekly expansion, which reports what it cannot read
  }
}

}  // namespace domivo::records
