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

// The process's clock starts at `seconds` and runs on at the system clock's pace from the moment of
// this call. For integration tests, through setFromEnvironment().
void startAt(double seconds);

// When the environment variable DOMIVO_TEST_CLOCK holds a time in seconds since 1970 (UTC), the clock
// starts there (startAt) and the answer is true; otherwise nothing changes. Read once, at the
// service's start: a test-only seam that lets an integration test choose the service's "now".
bool setFromEnvironment();

// Local broken-down time of a time in seconds.
std::tm localTime(double seconds);

// The C library's ctime layout without the line end ("Tue Dec 15 04:00:29 2026", 24 characters).
std::string ctimeText(double seconds);

// strftime of the local time.
std::string formatLocal(double seconds, const char* format);

// An HTTP date (RFC 1123, GMT): "Tue, 15 Dec 2026 04:00:29 GMT".
std::string httpDate(double seconds);

}  // namespace domivo::clock
