// The one clock of the application. Code asks this unit for the time instead of calling the C library,
// so that tests can set "now" (identifiers, mail times, "today", file ages).
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace domivo::clock {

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
