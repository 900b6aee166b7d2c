// Occurrence expansion: the pure pieces the calendar queries rest on. They turn an entry's schedule
// (first and last day, days of the week, weeks between repetitions) into the days it falls on in one
// month, read the date texts clients send, and copy a field map into the occurrence of one day.
//
// Nothing here touches the store, the log or the date script process; failures are ValueError or
// TypeError, which the query operations turn into their log lines.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace domivo::records {

// ---- days of the week and months ----

// Monday 0, Tuesday 1, ... Sunday 6, recognised by the beginning of the lower-cased, trimmed name
// ("m", "tu", "w", "th", "f", "sa", "su", tested in that order); -1 when it names no day.
int getDayNumber(std::string_view day);

// 1 to 12 for the first three letters "jan" ... "dec" (any case); 0 when they name no month.
int getMonthNumber(std::string_view month);

// The day numbers from sdow to edow in ascending order, both included; empty when either names no
// day or sdow comes after edow (Saturday to Monday selects nothing).
std::vector<int> createDayList(std::string_view sdow, std::string_view edow);

// Bit d set: day number d is selected.
using DaySet = std::bitset<7>;

// The days a "RepeatDays" text selects (matched lower-cased and trimmed): empty is every day;
// "weekday(s)"/"wd" Monday to Friday, "weekend(s)"/"wee" Saturday and Sunday, and any other text
// holding "wee" or "wd" nothing; "a-b" a range (createDayList); "a,b,..." a list; else one day. A
// token that names no day adds nothing.
DaySet daySelection(std::string_view repeatDays);

// ---- times and dates ----

// The time rule: the last character is the marker ("a"/"p"), the rest is trimmed of blanks and gets
// ":00" when it has no ":". "9a" -> "9:00a", "9:30 p" -> "9:30p". The empty text stays empty.
std::string formatTime(std::string_view time);

// A date as the expansion reads it. year is 0 when the text carries none.
struct DateReading {
  int month = 0;
  int day = 0;
  int year = 0;
};

// Reads "7/4/2003", "07/04/03", "7/4", "Jul 4, 2003", "Jul 4,2003", "July 4". A two-digit year is
// taken as 20xx. ValueError when the text is none of these (or month/day/year are out of the ranges
// a date text can spell: month and day up to 99, year up to 9999).
DateReading readDate(std::string_view text);

// "MM/DD/YYYY".
std::string dateText(int month, int day, int year);

// ---- expansion ----

// The text a date or day-selection field holds: nothing reads as the empty text; TypeError for a
// value that is not text.
std::string_view scheduleText(const Value& v);

// The days of the month (1-based, in the order occurrences are listed) on which an entry with this
// schedule falls. An empty end date gives none, so does a range whose years exclude the year. The
// first pass walks the month for the first in-range day of each selected weekday; four later passes
// add 1..4 intervals (7 days, or 7 x N for a repeat type "Nw" with N > 1) to each of them, so an
// entry every N weeks restarts its rhythm each month. ValueError/TypeError for an unreadable date or
// repeat type, or a month outside 1..12.
std::vector<int> expandMonth(const Value& startDate, const Value& endDate, const Value& repeatType,
                             const Value& repeatDays, int month, int year);

// False only when the schedule surely has no day in the month: no end date, or readable dates whose
// range misses the month. A cheap test (no day walk, no allocation for slash dates) that lets a query
// pass over most entries; anything it cannot read is left to expandMonth.
bool mayFallIn(const Value& startDate, const Value& endDate, int month, int year) noexcept;
// The date keys (year * 10000 + month * 100 + day) of a start and end date that are both written in
// full (MM/DD/YYYY); false for any other form, whose reading depends on the requested year.
bool fullDateWindow(const Value& startDate, const Value& endDate, int& lower, int& upper) noexcept;

// The occurrence copy of a field map: every entry except those whose value is the empty text,
// "StartTime" and "EndTime" put through the time rule unless they are a single blank; all other
// values shared with the field map (an occurrence's completion map is the record's own).
Value cloneObj(const Value& fieldMap);

// A copy of the map (values shared) with "StartDate" set to date: the occurrence of one day made
// from a template cloneObj has already prepared.
Value occurrenceOn(const Value& clonedTemplate, const std::string& date);

// ---- the date script's answers ----

// The date texts (MM/DD/YYYY) of the whole 16-character stamps in the script's output whose first
// eight characters are a valid date.
std::vector<std::string> parseDateFromManip(std::string_view output);

// The date text of one stamp: its first eight characters read as year, month, day. ValueError when
// the stamp is shorter or those are not digits.
std::string parseDateFrmStr(std::string_view stamp);

// The five arguments the script is run with for a free-form expression in the month (month 1..12):
// method, expression, base (year + "01"), start and end. An expression holding "-" and no "*" (which
// only a Date::Manip recurrence holds) is a range: its
// trimmed halves become start and end and the expression "every day"; otherwise start is the month
// (year + MM) and end the following one.
std::vector<std::string> dateScriptArgs(int month, int year, std::string_view expression,
                                        std::string_view method);

}  // namespace domivo::records
