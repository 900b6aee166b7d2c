// The text layer of iCalendar (RFC 5545) output: escaping of TEXT values, content lines folded at 75
// octets and ended by CRLF, and the date, date-time and UTC-offset forms the calendar feed writes.
//
// Pure functions; any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace domivo::handler::calendar {

// A TEXT value: "\" ";" "," escaped with a backslash, a line break (LF, CRLF or CR) written "\n",
// other control characters except TAB dropped.
std::string icalEscape(std::string_view text);

// Appends one content line, folded so that no physical line holds more than 75 octets before its
// CRLF: a continuation line starts with one blank. A UTF-8 sequence is never split.
void appendContentLine(std::string& out, std::string_view line);

// "YYYYMMDD".
std::string icalDate(std::chrono::sys_days day);
// "YYYYMMDDTHHMMSS" (a local wall-clock time: minutes since midnight of day).
std::string icalLocalDateTime(std::chrono::sys_days day, int minuteOfDay);
// "YYYYMMDDTHHMMSSZ" of a time in seconds since 1970.
std::string icalUtcDateTime(long long secondsSinceEpoch);
// "+HHMM", "-HHMM", or with seconds "+HHMMSS" when the offset has them.
std::string icalUtcOffset(long secondsEastOfUtc);

}  // namespace domivo::handler::calendar
