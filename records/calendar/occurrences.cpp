/*
 * Works out on which days of a month a repeating calendar entry falls, and builds the per-date
 * records and the date script arguments. Date texts become month, day and year through readDate,
 * then single integers that sort in calendar order, so range tests are plain comparisons.
 * mayFallIn looks at the dates alone; expandMonth also applies the weekdays and the week interval
 * and returns day numbers. cloneObj prepares an entry's map, and occurrenceOn puts one date into a
 * copy of it. Weekdays count from Monday as 0 throughout.
 */
#include "records/calendar/occurrences.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "records/calendar/date_script.h"

namespace domivo::records {
namespace {

// No prefix here begins another, so the order of the search does not matter. A lone "t" or "s"
// matches nothing.
constexpr std::array<std::pair<std::string_view, int>, 7> kDayPrefixes = {
    {{"m", 0}, {"tu", 1}, {"w", 2}, {"th", 3}, {"f", 4}, {"sa", 5}, {"su", 6}}};

constexpr std::array<std::string_view, 12> kMonthPrefixes = {"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};

// The white space of base/text.h, tested without a search: every date of every entry a query looks
// at passes through here.
constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A non-negative decimal number of at most maxDigits digits, blanks around it allowed; *digits (when
// given) receives how many digits it has. One pass without allocation: every query reads the dates
// of every entry it looks at.
int readNumber(std::string_view text, size_t maxDigits, std::string_view whole, size_t* digits = nullptr) {
  size_t i = 0;
  size_t n = text.size();
  while (i < n && isBlank(text[i])) ++i;
  while (n > i && isBlank(text[n - 1])) --n;
  // The length limit also keeps the sum below from overflowing: callers allow at most 4 digits.
  // Blanks alone count as unreadable, not as 0.
  if (i == n || n - i > maxDigits) throw ValueError("unreadable date: " + std::string(whole));
  if (digits != nullptr) *digits = n - i;
  int out = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    // Signs, points and inner blanks end here too, so the result is never negative.
    if (c < '0' || c > '9') throw ValueError("unreadable date: " + std::string(whole));
    out = out * 10 + (c - '0');
  }
  return out;
}

// A year as written: two digits mean 20xx, anything else is taken as it is.
int readYear(std::string_view text, std::string_view whole) {
  size_t digits = 0;
  const int year = readNumber(text, 4, whole, &digits);
  // The count of digits decides, not the value: "24" gives 2024, while "0024" gives 24.
  return digits == 2 ? 2000 + year : year;
}

// The blank-separated parts of a text (runs of white space separate; no empty parts).
std::vector<std::string_view> words(std::string_view text) {
  // The parts are views into text and must not outlive it.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isWhiteSpace(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// For 5 March 2024 this gives 20240305. Keys compare like dates as long as month and day stay
// below 100, which the two-digit limit of the readers ensures.
int dateKey(int year, int month, int day) { return (year * 100 + month) * 100 + day; }

}  // namespace

// Gives 0 for Monday to 6 for Sunday, or -1 for an unknown name. Only the start of the word
// counts, so "Tue" and "tuesday" both give 1.
int getDayNumber(std::string_view day) {
  const std::string lower = lowerAscii(trim(day));
  for (const auto& [prefix, number] : kDayPrefixes) {
    if (lower.starts_with(prefix)) return number;
  }
  return -1;
}

// Compares just the first three letters, so "Sept" gives 9. The text is not trimmed, and 0 means
// no month was recognized.
int getMonthNumber(std::string_view month) {
  if (month.size() < 3) return 0;
  const std::string lower = lowerAscii(month.substr(0, 3));
  for (size_t i = 0; i < kMonthPrefixes.size(); ++i) {
    if (lower == kMonthPrefixes[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Both ends are included: "tue" to "thu" gives 1, 2, 3. An unknown name, or a first day later in
// the week than the last, gives an empty list.
std::vector<int> createDayList(std::string_view sdow, std::string_view edow) {
  const int first = getDayNumber(sdow);
  const int last = getDayNumber(edow);
  std::vector<int> days;
  if (first < 0 || last < 0) return days;
  for (int d = first; d <= last; ++d) days.push_back(d);
  return days;
}

DaySet daySelection(std::string_view repeatDays) {
  const std::string text = lowerAscii(trim(repeatDays));
  DaySet days;
  // No text means no restriction, so all seven days are set.
  if (text.empty()) return days.set();
  // These words must be caught before the prefix search, which would take "weekend" for Wednesday
  // because of its "w". A longer text that merely contains one of them, such as "mon,weekend",
  // selects nothing.
  if (text.find("wee") != std::string::npos || text.find("wd") != std::string::npos) {
    // Bit 0 is Monday, so the low five bits are Monday to Friday and the next two are Saturday and
    // Sunday.
    if (text == "weekday" || text == "weekdays" || text == "wd") return DaySet(0b0011111);
    if (text == "weekend" || text == "weekends" || text == "wee") return DaySet(0b1100000);
    return days;
  }
  if (size_t dash = text.find('-'); dash != std::string::npos) {
    std::string_view view(text);
    // A second "-" makes the range unreadable: it selects nothing.
    if (view.find('-', dash + 1) != std::string_view::npos) return days;
    for (int d : createDayList(view.substr(0, dash), view.substr(dash + 1))) days.set(d);
    return days;
  }
  std::string_view rest(text);
  while (true) {
    const size_t comma = rest.find(',');
    const int d = getDayNumber(rest.substr(0, comma));
    // Unknown names in a list are skipped and the others still count: "mon,xyz,fri" sets bits 0
    // and 4.
    if (d >= 0) days.set(d);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return days;
}

// The last character is kept aside as the marker, so that ":00" can go in before it: "9p" becomes
// "9:00p", and "9:30a" stays as it is.
std::string formatTime(std::string_view time) {
  if (time.empty()) return std::string();
  const char marker = time.back();
  std::string rest(trim(time.substr(0, time.size() - 1), " "));
  if (rest.find(':') == std::string::npos) rest += ":00";
  rest += marker;
  return rest;
}

// Accepts "3/4", "3/4/24", "Mar 4", "Mar 4,2024" and "Mar 4, 2024", month first in each. A slash
// anywhere selects the numeric form. Without a written year r.year is left alone, and readBounds
// fills it in when it is 0. Numbers are limited in digits, not checked against the calendar.
DateReading readDate(std::string_view text) {
  DateReading r;
  if (text.find('/') != std::string_view::npos) {
    const size_t first = text.find('/');
    const size_t second = text.find('/', first + 1);
    r.month = readNumber(text.substr(0, first), 2, text);
    if (second == std::string_view::npos) {
      r.day = readNumber(text.substr(first + 1), 2, text);
    } else {
      r.day = readNumber(text.substr(first + 1, second - first - 1), 2, text);
      r.year = readYear(text.substr(second + 1), text);
    }
    return r;
  }
  const std::vector<std::string_view> parts = words(text);
  if (parts.size() < 2) throw ValueError("unreadable date: " + std::string(text));
  r.month = getMonthNumber(parts[0]);
  if (r.month == 0) throw ValueError("unreadable date: " + std::string(text));
  if (parts.size() >= 3) {
    r.day = readNumber(parts[1].substr(0, parts[1].size() - 1), 2, text);  // "4," without its comma
    r.year = readYear(parts[2], text);
  } else if (size_t comma = parts[1].find(','); comma != std::string_view::npos) {
    r.day = readNumber(parts[1].substr(0, comma), 2, text);
    r.year = readYear(parts[1].substr(comma + 1), text);
  } else {
    r.day = readNumber(parts[1], 2, text);
  }
  return r;
}

std::string dateText(int month, int day, int year) {
  // Values too wide for the fixed layout go through snprintf, which lets the fields grow. The rest
  // are written digit by digit into a ready-made text.
  if (month < 0 || month > 99 || day < 0 || day > 99 || year < 0 || year > 9999) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, day, year);
    return buf;
  }
  std::string out = "00/00/0000";
  out[0] = static_cast<char>('0' + month / 10);
  out[1] = static_cast<char>('0' + month % 10);
  out[3] = static_cast<char>('0' + day / 10);
  out[4] = static_cast<char>('0' + day % 10);
  // The year is filled from its last digit backwards, so 2024 puts 4 at index 9 and 2 at index 6.
  for (int i = 9; i >= 6; --i, year /= 10) out[i] = static_cast<char>('0' + year % 10);
  return out;
}

// None counts as empty text, and any other value that is not a string throws. The result is a view
// and owns nothing, so v must outlive it.
std::string_view scheduleText(const Value& v) {
  if (v.isNone()) return {};
  if (!v.isString()) throw TypeError(std::string("a date or day text is needed, not ") + v.kindName());
  return v.asString();
}

namespace {

// The first and last day of a schedule as year/month/day keys (year * 10000 + month * 100 + day), the
// years shared as the expansion shares them; nullopt for an entry without an end date.
std::optional<std::pair<int, int>> readBounds(const Value& startDate, const Value& endDate, int year) {
  const std::string_view endText = scheduleText(endDate);
  // Tested before the start date is read, so an entry without an end never throws over its start.
  if (trim(endText).empty()) return std::nullopt;
  DateReading start = readDate(scheduleText(startDate));
  DateReading end = readDate(endText);
  // With no year on either side the schedule recurs yearly: "6/1" to "8/31" asked for 2024 gives
  // 20240601 and 20240831. With one year written, the other side takes it over.
  if (start.year == 0 && end.year == 0) start.year = end.year = year;
  if (start.year == 0) start.year = end.year;
  if (end.year == 0) end.year = start.year;
  return std::pair{dateKey(start.year, start.month, start.day), dateKey(end.year, end.month, end.day)};
}

}  // namespace

namespace {

// The key of the form the system itself writes, digits "/" digits "/" four digits and nothing else,
// read in one pass; false for any other text (readDate decides those).
bool quickDateKey(const Value& v, int& key) {
  if (!v.isString()) return false;
  int parts[3] = {0, 0, 0};
  int part = 0;
  int digits = 0;
  for (const char c : v.asString()) {
    if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + (c - '0');
      // Checked at every digit, so a long run of digits is refused before the number can overflow.
      if (++digits > (part == 2 ? 4 : 2)) return false;
    } else if (c == '/' && part < 2 && digits > 0) {
      ++part;
      digits = 0;
    } else {
      return false;
    }
  }
  if (part != 2 || digits != 4) return false;
  // key is written only on success; a refused text leaves it untouched.
  key = dateKey(parts[2], parts[0], parts[1]);
  return true;
}

}  // namespace

bool fullDateWindow(const Value& startDate, const Value& endDate, int& lower, int& upper) noexcept {
  // lower may already be set when the end date is refused, so the two results count only if this
  // returns true.
  return quickDateKey(startDate, lower) && quickDateKey(endDate, upper);
}

bool mayFallIn(const Value& startDate, const Value& endDate, int month, int year) noexcept {
  int lower = 0;
  int upper = 0;
  if (quickDateKey(startDate, lower) && quickDateKey(endDate, upper)) {
    // Days 0 and 99 enclose every possible day of the month. For February 2024 the window is
    // 20240200 to 20240299, so a schedule from 20240115 to 20240210 overlaps it. Weekdays are not
    // looked at, so true does not promise an occurrence.
    return lower <= dateKey(year, month, 99) && dateKey(year, month, 0) <= upper;
  }
  try {
    const auto bounds = readBounds(startDate, endDate, year);
    return bounds && bounds->first <= dateKey(year, month, 99) && dateKey(year, month, 0) <= bounds->second;
  } catch (const std::exception&) {
    return true;  // the expansion itself reports what it cannot read
  }
}

std::vector<int> expandMonth(const Value& startDate, const Value& endDate, const Value& repeatType,
                             const Value& repeatDays, int month, int year) {
  using namespace std::chrono;
  if (month < 1 || month > 12) throw ValueError("month must be in 1..12");
  if (year < 1 || year > 9999) throw ValueError("year is out of range");
  std::vector<int> out;
  const auto bounds = readBounds(startDate, endDate, year);
  // Dividing by 10000 leaves the year of a key. Leaving here means that the repeat fields are not
  // read, and cannot throw, for a year outside the schedule.
  if (!bounds || year < bounds->first / 10000 || year > bounds->second / 10000) return out;

  const std::string_view daysText = scheduleText(repeatDays);
  const DaySet days = daySelection(daysText);
  int interval = 7;
  // Without day text the entry falls on every day in range and the repeat type is not needed.
  // Otherwise its first character gives the weeks: "0" and "1" both mean 7 days, "2" means 14.
  if (!daysText.empty()) {
    const std::string_view type = scheduleText(repeatType);
    if (type.empty() || type[0] < '0' || type[0] > '9') {
      throw ValueError("repeat type is not a number of weeks: " + std::string(type));
    }
    const int weeks = type[0] - '0';
    if (weeks > 1) interval = 7 * weeks;
  }

  const year_month ym{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}};
  const int lastDay = static_cast<int>(static_cast<unsigned>((ym / last).day()));
  // The ISO encoding runs from Monday 1 to Sunday 7; subtracting 1 matches the bits of DaySet.
  const int firstWeekday = static_cast<int>(weekday{sys_days{ym / 1}}.iso_encoding()) - 1;  // Monday 0
  // Plain copies, not a structured binding: clang 14 cannot capture a binding in the lambda below.
  const int lower = bounds->first;
  const int upper = bounds->second;
  auto inRange = [&](int d) {
    const int key = dateKey(year, month, d);
    return lower <= key && key <= upper;
  };

  const size_t wanted = days.count();
  std::vector<int> firstFound;
  // Finds the first date in range for each wanted weekday. The range has no gaps, so these hits
  // lie within seven days and no weekday comes twice. An empty selection ends the loop at once.
  for (int d = 1; d <= lastDay && firstFound.size() < wanted; ++d) {
    if (days.test((firstWeekday + d - 1) % 7) && inRange(d)) firstFound.push_back(d);
  }
  out = firstFound;
  // Steps on from those first hits, so the interval counts from their dates in this month. For
  // Monday and Wednesday every 2 weeks from 3/10/2024, March gives 11 and 13, then 25 and 27. Four
  // steps suffice, as 1 + 4 * 7 is 29 and a fifth would pass day 31. The result stays ascending
  // because the hits span less than one interval.
  for (int k = 1; k <= 4; ++k) {
    for (int d : firstFound) {
      const int later = d + k * interval;
      if (later <= lastDay && inRange(later)) out.push_back(later);
    }
  }
  return out;
}

// Needs a map. Fields with empty text are left out of the copy, so readers of it must expect
// missing keys.
Value cloneObj(const Value& fieldMap) {
  Value copy = Value::newMap();
  ValueMap& m = *copy.asMap();
  for (const auto& [key, value] : *fieldMap.asMap()) {
    if (value.isString()) {
      const std::string& text = value.asString();
      if (text.empty()) continue;
      // A single blank is kept as it is, since formatTime would take the blank for the marker and
      // return ":00 ".
      if (key.isString() && (key.asString() == "StartTime" || key.asString() == "EndTime") && text != " ") {
        m.set(key, formatTime(text));
        continue;
      }
    }
    m.set(key, value);
  }
  return copy;
}

Value occurrenceOn(const Value& clonedTemplate, const std::string& date) {
  // The copy comes first so that the template keeps its own StartDate and can serve for further
  // dates.
  Value occurrence(clonedTemplate.asMap()->copy());
  occurrence.asMap()->set("StartDate", date);
  return occurrence;
}

std::vector<std::string> parseDateFromManip(std::string_view output) {
  return datescript::stampDates(std::string(output));
}

std::string parseDateFrmStr(std::string_view stamp) {
  // Only the first eight characters are read, as year, month and day: "2024030412:00:00" gives
  // "03/04/2024".
  if (stamp.size() < 8) throw ValueError("not a date stamp: " + std::string(stamp));
  const std::string_view whole = stamp;
  const int year = readNumber(stamp.substr(0, 4), 4, whole);
  const int month = readNumber(stamp.substr(4, 2), 2, whole);
  const int day = readNumber(stamp.substr(6, 2), 2, whole);
  return dateText(month, day, year);
}

std::vector<std::string> dateScriptArgs(int month, int year, std::string_view expression,
                                        std::string_view method) {
  char buf[32];
  const std::string yearText = std::to_string(year);
  const std::string base = yearText + "01";
  // A Date::Manip recurrence ("0:1*-1:5:0:0:0", the last Friday) is never a range of two dates.
  const bool recurrence = expression.find('*') != std::string_view::npos;
  if (size_t dash = expression.find('-'); dash != std::string_view::npos && !recurrence) {
    // A range such as "3/1-3/5" is split at its first dash and asks for every day between the two;
    // month plays no part here. The base is January of the year in both forms.
    return {std::string(method), "every day", base, std::string(trim(expression.substr(0, dash))),
            std::string(trim(expression.substr(dash + 1)))};
  }
  std::snprintf(buf, sizeof buf, "%02d", month);
  const std::string start = yearText + buf;
  const int nextMonth = month == 12 ? 1 : month + 1;
  // December runs over into the next year: month 12 of 2024 gives the start "202412" and the end
  // "202501".
  const int nextYear = month == 12 ? year + 1 : year;
  std::snprintf(buf, sizeof buf, "%d%02d", nextYear, nextMonth);
  return {std::string(method), std::string(expression), base, start, std::string(buf)};
}

}  // namespace domivo::records
