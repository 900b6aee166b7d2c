// The one clock of the application. Code asks this unit for the time instead of calling the C library,
// so that tests can set "now" (identifiers, mail times, "today", file ages).
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace domivo::clock {

// The environment variable that starts the clock at a given instant: seconds since 1970 (a decimal
// number). The clock then runs on at the system clock's pace from the first time it is read, so a
// service started with it lives in a day the test chose ("today" cannot turn over mid-test unless
// the run lasts until that day's midnight). Unset, empty or unreadable: the system clock. Read once.
inline constexpr const char* kClockStartVariable = "DOMIVO_CLOCK_START";

// Seconds since 1 January 1970 UTC, with the fraction.
double now();

// Replaces the time source; an empty function restores the system clock. For tests.
void setForTesting(std::function<double()> source);

// Local broken-down time of a time in seconds.
std::tm localTime(double seconds);

// The C library's ctime layout without the line end ("Tue Dec 15 04:00:29 2026", 24 characters).
std::string ctimeText(double seconds);

// strftime of the local time.
std::string formatLocal(double seconds, const char* format);

// An HTTP date (RFC 1123, GMT): "Tue, 15 Dec 2026 04:00:29 GMT".
std::string httpDate(double seconds);

}  // namespace domivo::clock
