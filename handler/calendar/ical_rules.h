// Recurrence rules of the calendar feed (RFC 5545 RRULE): the rules the feed writes, what a free-form
// schedule says as such a rule, and the rule's days expanded here, so that the feed publishes a rule
// only once it has checked that the rule gives exactly the days the calendar's views give.
//
// A free-form schedule is read in the forms the date script answers: Date::Manip's recurrence
// notation "Y:M:W*D:H:MN:S" (optionally followed by "*MODIFIERS*BASE*START*END"), the weekly phrases
// the script turns into that notation ("every 2 weeks on tuesday", "every weekday") and Date::Manip's
// own phrases ("every 3 days", "last friday of every month", "2nd tuesday in june"). What a schedule
// says is only a shape: the rhythm's phase (which week of two, which month of three) is taken from the
// first day the views give, never from the text, because the script's base date decides it.
//
// Pure functions; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domivo::handler::calendar {

using Day = std::chrono::sys_days;

struct DayRule {
  enum class Freq { kDaily, kWeekly, kMonthly, kYearly };
  Freq freq = Freq::kDaily;
  int interval = 1;  // in units of freq, at least 1
  // Weekly: the days of the week (Monday 0 ... Sunday 6). Monthly and yearly: with ordinals, the
  // weekdays counted within the month.
  std::vector<int> weekdays;
  std::vector<int> ordinals;   // 1..5 from the month's start, -1..-5 from its end
  std::vector<int> monthDays;  // 1..31, or -1..-31 from the month's end; a day a month lacks is skipped
  std::vector<int> months;     // yearly: 1..12
  Day first{};                 // DTSTART; the rule's first day, one it yields
  std::optional<Day> until;    // the last day it may yield; none: no end

  // Whether d is one of the rule's days. Empty selections stand for the first day's own weekday,
  // day of the month or month, as an RRULE without them does.
  bool yields(Day d) const;
  // The rule's days from..to, both included, in order.
  std::vector<Day> expand(Day from, Day to) const;
  // The RRULE value: "FREQ=...;INTERVAL=...;BY...", then ";UNTIL=" + untilValue when the rule has an
  // end (the caller writes it as a date or a UTC time, as DTSTART is written), and ";WKST=MO" for a
  // weekly rule (weeks run Monday to Sunday, as in the calendar's views).
  std::string value(std::string_view untilValue) const;
};

// What a free-form schedule says: a rule whose first day is not known yet, and the last day the
// schedule names, if any (a range's end, the END of the full notation).
struct RuleShape {
  DayRule rule;
  std::optional<Day> end;
};

// The shape of a free-form schedule; none for a text no rule can say (a single date, modifiers,
// times of day, several weekdays counted by week of the year, ...). rangeEnd: the schedule is a range
// "a - b" that the views read as every day from a to b, and b is its end (none: unreadable).
std::optional<RuleShape> shapeOfSchedule(std::string_view expression);
RuleShape rangeShape(std::optional<Day> end);

// The rule of the shape that gives exactly days (sorted, distinct) from their first up to last (the
// window's last day): it starts on days.front(); it has no end when it runs on to the window's end
// (or the shape's end, when the shape names one), else it ends on days.back(). None when no such
// rule gives these days, or fewer than two days are given (a single day is no repetition).
std::optional<DayRule> fitRule(const RuleShape& shape, const std::vector<Day>& days, Day last);

// Reads a date argument of the script: "YYYYMMDD" (any time after it), "YYYY-MM-DD", or a date the
// calendar reads with its year ("1/31/2027", "Jan 31, 2027"); none otherwise.
std::optional<Day> scheduleDay(std::string_view text);

}  // namespace domivo::handler::calendar
