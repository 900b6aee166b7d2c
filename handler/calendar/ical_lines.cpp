/*
 * Turns text, dates and offsets into the strings an iCalendar document is built from, and appends
 * finished lines to the output. The formatters keep no state. Values from outside must be escaped
 * before their line is appended, because the folding step copies bytes as they are and a raw line
 * break would end the property early.
 */
#include "handler/calendar/ical_lines.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace domivo::handler::calendar {
namespace {

constexpr size_t kMaxLineOctets = 75;

}  // namespace

std::string icalEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case ';':
      case ',':
        out += '\\';
        out += c;
        break;
      case '\r':
        out += "\\n";
        // A CRLF pair counts as one break, so "a\r\nb" gives one \n escape, not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        break;
      case '\n':
        out += "\\n";
        break;
      // The cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative and so
      // drop.
      default:
        // Control characters are not allowed in a TEXT value (TAB is).
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
          if (c != 0x7F) out += c;
        }
    }
  }
  return out;
}

void appendContentLine(std::string& out, std::string_view line) {
  size_t limit = kMaxLineOctets;  // the first line; continuation lines spend one octet on the blank
  while (line.size() > limit) {
    const size_t cut = utf8CutAtMost(line, limit);  // not UTF-8 at all: where the limit says
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    // The blank counts towards the 75 octets: 160 ASCII characters split into 75, 74 and 11.
    limit = kMaxLineOctets - 1;
  }
  out.append(line);
  out += "\r\n";
}

std::string icalDate(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string icalLocalDateTime(std::chrono::sys_days day, int minuteOfDay) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "T%02d%02d00", minuteOfDay / 60, minuteOfDay % 60);
  return icalDate(day) + buf;
}

std::string icalUtcDateTime(long long secondsSinceEpoch) {
  using namespace std::chrono;
  const sys_seconds t{seconds{secondsSinceEpoch}};
  // Rounds down, not towards zero, so times before 1970 work: -1 gives 19691231T235959Z.
  const sys_days day = floor<days>(t);
  const long long inDay = (t - day).count();
  char buf[48];
  std::snprintf(buf, sizeof buf, "T%02lld%02lld%02lldZ", inDay / 3600, inDay / 60 % 60, inDay % 60);
  return icalDate(day) + buf;
}

std::string icalUtcOffset(long secondsEastOfUtc) {
  const char sign = secondsEastOfUtc < 0 ? '-' : '+';
  const long a = std::labs(secondsEastOfUtc);
  char buf[48];
  // Seconds appear only when they are not zero: -12600 gives -0330.
  if (a % 60 != 0) {
    std::snprintf(buf, sizeof buf, "%c%02ld%02ld%02ld", sign, a / 3600, a / 60 % 60, a % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%c%02ld%02ld", sign, a / 3600, a / 60 % 60);
  }
  return buf;
}

}  // namespace domivo::handler::calendar
