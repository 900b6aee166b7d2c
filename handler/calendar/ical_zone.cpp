#include "handler/calendar/ical_zone.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/text.h"
#include "handler/calendar/ical_lines.h"

namespace domivo::handler::calendar {
namespace {

constexpr std::string_view kZoneInfo = "zoneinfo/";
constexpr long long kDay = 86400;

// The name after "zoneinfo/" in a zone file's path, or the text as it is when it has none.
std::string afterZoneInfo(std::string_view path) {
  const size_t at = path.rfind(kZoneInfo);
  return std::string(at == std::string_view::npos ? path : path.substr(at + kZoneInfo.size()));
}

struct LocalOffset {
  long offset;
  bool daylight;
  std::string abbreviation;
};

LocalOffset offsetAt(long long t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return {tm.tm_gmtoff, tm.tm_isdst > 0, tm.tm_zone != nullptr ? tm.tm_zone : ""};
}

long long startOfYearUtc(int year) {
  using namespace std::chrono;
  return sys_seconds{sys_days{std::chrono::year{year} / January / 1}}.time_since_epoch().count();
}

}  // namespace

std::string systemZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name = tz;
    if (name.front() == ':') name.remove_prefix(1);
    if (!name.empty()) return afterZoneInfo(name);
  }
  if (std::ifstream in("/etc/timezone"); in) {
    std::string line;
    std::getline(in, line);
    const std::string_view name = trim(line);
    if (!name.empty()) return std::string(name);
  }
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec && target.string().find(kZoneInfo) != std::string::npos) return afterZoneInfo(target.string());
  return "UTC";
}

std::vector<ZoneTransition> zoneTransitions(int fromYear, int toYear) {
  const long long begin = startOfYearUtc(fromYear);
  const long long end = startOfYearUtc(toYear + 1);
  LocalOffset current = offsetAt(begin);
  std::vector<ZoneTransition> out{
      {begin, current.offset, current.offset, current.daylight, current.abbreviation}};
  // Offsets change at most a few times a year and never twice within a day: step a day at a time and
  // find the second of each change by bisection.
  for (long long t = begin; t < end; t += kDay) {
    const LocalOffset next = offsetAt(t + kDay);
    if (next.offset == current.offset && next.daylight == current.daylight) continue;
    long long lo = t;         // still the old offset
    long long hi = t + kDay;  // already the new one
    while (hi - lo > 1) {
      const long long mid = lo + (hi - lo) / 2;
      const LocalOffset m = offsetAt(mid);
      (m.offset == current.offset && m.daylight == current.daylight ? lo : hi) = mid;
    }
    const LocalOffset after = offsetAt(hi);
    out.push_back({hi, current.offset, after.offset, after.daylight, after.abbreviation});
    current = after;
  }
  return out;
}

std::string vtimezone(const std::string& tzid, int fromYear, int toYear) {
  std::string out;
  appendContentLine(out, "BEGIN:VTIMEZONE");
  appendContentLine(out, "TZID:" + tzid);
  for (const ZoneTransition& t : zoneTransitions(fromYear, toYear)) {
    const char* kind = t.isDaylight ? "DAYLIGHT" : "STANDARD";
    // The onset is written as the local time in force just before it.
    const long long wall = t.utcSeconds + t.offsetFrom;
    std::string start = icalUtcDateTime(wall);
    start.pop_back();  // a local time: no "Z"
    appendContentLine(out, std::string("BEGIN:") + kind);
    appendContentLine(out, "DTSTART:" + start);
    appendContentLine(out, "TZOFFSETFROM:" + icalUtcOffset(t.offsetFrom));
    appendContentLine(out, "TZOFFSETTO:" + icalUtcOffset(t.offsetTo));
    if (!t.abbreviation.empty()) appendContentLine(out, "TZNAME:" + icalEscape(t.abbreviation));
    appendContentLine(out, std::string("END:") + kind);
  }
  appendContentLine(out, "END:VTIMEZONE");
  return out;
}

}  // namespace domivo::handler::calendar
