#include "base/clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace domivo::clock {
namespace {

std::mutex& sourceMutex() {
  static std::mutex mu;
  return mu;
}

// Guarded by sourceMutex().
std::function<double()>& source() {
  static std::function<double()> fn;
  return fn;
}

// English abbreviations indexed by tm_wday and tm_mon, as ctime and HTTP dates write them.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The instant named by kClockStartVariable and the steady time it was read at; set is false when the
// variable names none. Constant once made (the first clock read makes it, thread-safely).
struct StartedClock {
  bool set = false;
  double start = 0;
  std::chrono::steady_clock::time_point readAt{};
};

const StartedClock& startedClock() {
  static const StartedClock clock = [] {
    StartedClock c;
    const char* text = std::getenv(kClockStartVariable);
    if (text == nullptr || *text == '\0') return c;
    char* end = nullptr;
    const double start = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(start) || start < 0) return c;
    c.set = true;
    c.start = start;
    c.readAt = std::chrono::steady_clock::now();
    return c;
  }();
  return clock;
}

}  // namespace

double now() {
  {
    std::lock_guard<std::mutex> lock(sourceMutex());
    if (source()) return source()();
  }
  if (const StartedClock& started = startedClock(); started.set) {
    return started.start +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - started.readAt).count();
  }
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

void setForTesting(std::function<double()> fn) {
  std::lock_guard<std::mutex> lock(sourceMutex());
  source() = std::move(fn);
}

std::tm localTime(double seconds) {
  // The cast drops the fraction rather than rounding, so 29.9 becomes second 29.
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string formatLocal(double seconds, const char* format) {
  std::tm tm = localTime(seconds);
  char buf[256];
  // strftime() answers 0 when the text does not fit the buffer, which gives an empty string.
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string ctimeText(double seconds) {
  std::tm tm = localTime(seconds);
  char buf[64];
  // asctime layout: day of month padded with a blank to two characters.
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", kDayNames[tm.tm_wday], kMonthNames[tm.tm_mon],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return buf;
}

std::string httpDate(double seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  // The day is padded with a zero here, "05", where ctimeText() writes " 5".
  std::snprintf(buf, sizeof buf, "%s, %02d %s %d %02d:%02d:%02d GMT", kDayNames[tm.tm_wday], tm.tm_mday,
                kMonthNames[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace domivo::clock
