#include "handler/calendar/vcalendar.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "handler/ident/ident.h"

namespace domivo::handler::calendar {
namespace {

constexpr const char* kHeader =
    "BEGIN:VCALENDAR\n"
    "PRODID:-//Domivo//KEP 1.0 MIMEDIR//EN\n"
    "VERSION:1.0\n";
constexpr const char* kClose = "END:VCALENDAR";
constexpr const char* kBegin = "BEGIN:VEVENT\n";
constexpr const char* kStart = "DTSTART:";
constexpr const char* kEnd = "DTEND:";
constexpr const char* kLocation = "LOCATION;ENCODING=QUOTED-PRINTABLE:\n";
constexpr const char* kUid = "UID:";
constexpr const char* kDescription = "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:";
constexpr const char* kSummary = "SUMMARY;ENCODING=QUOTED-PRINTABLE:";
constexpr const char* kTail =
    "PRIORITY:5\n"
    "END:VEVENT\n";
constexpr const char* kUtcSeconds = "00Z";
// The longest line of the attachment, line end not counted (quoted-printable's limit).
constexpr size_t kMaxLine = 76;

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// A non-negative decimal number of at most digits characters; ValueError otherwise.
int readNumber(std::string_view text, size_t digits, std::string_view whole) {
  // The length cap also keeps the sum below from overflowing: with at most four digits the result
  // stays within 9999. The whole text serves the error message only.
  if (text.empty() || text.size() > digits)
    throw ValueError("invalid date or time: '" + std::string(whole) + "'");
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw ValueError("invalid date or time: '" + std::string(whole) + "'");
    n = n * 10 + (c - '0');
  }
  return n;
}

// "month/day/year", or today (local) when blank.
CivilDate dateOf(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty()) {
    const std::tm now = clock::localTime(clock::now());
    // struct tm counts years from 1900 and months from 0, hence the two offsets; toUtc takes them
    // off again.
    return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
  }
  const size_t first = t.find('/');
  // When the first slash is missing, second becomes npos too, so the single test below covers both
  // a missing first and a missing second slash.
  const size_t second = first == std::string_view::npos ? first : t.find('/', first + 1);
  if (second == std::string_view::npos) throw ValueError("invalid date: '" + std::string(t) + "'");
  // For "7/4/2003" the slashes are at 1 and 3, giving year "2003", month "7" and day "4". A third
  // slash would fall into the year part and be refused there as a non-digit.
  CivilDate d{readNumber(trim(t.substr(second + 1)), 4, t), readNumber(trim(t.substr(0, first)), 2, t),
              readNumber(trim(t.substr(first + 1, second - first - 1)), 2, t)};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
    throw ValueError("invalid date: '" + std::string(t) + "'");
  return d;
}

// The UTC date and time of the local time minutes (since midnight) on date. The zone's own rules
// decide whether daylight saving applies (tm_isdst = -1).
std::tm toUtc(const CivilDate& date, int minutes) {
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  // 9:05p arrives as 1265 minutes and becomes hour 21, minute 5. In a zone four hours behind UTC
  // that is 01:05 on the next day, which is why the date is converted together with the time.
  local.tm_hour = minutes / 60;
  local.tm_min = minutes % 60;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  std::tm utc{};
  // The reentrant form fills the local struct; gmtime would use a buffer shared between threads.
  gmtime_r(&t, &utc);
  return utc;
}

std::string yyyymmdd(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  return buf;
}

std::string hhmm(const std::tm& utc) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d", utc.tm_hour, utc.tm_min);
  return buf;
}

// The date of a DTSTART or DTEND line: the local date alone, or with a time "T" HHMM "00Z" where both
// date and time are UTC, so that an evening west of Greenwich lands on the right day.
std::string stamp(const CivilDate& date, std::string_view time) {
  // Without a time there is no moment to convert, so the local date stands unshifted: 7/4/2003
  // gives "20030704".
  if (trim(time).empty()) return yyyymmdd(date.year, date.month, date.day);
  const std::tm utc = toUtc(date, minutesOfDay(time));
  return yyyymmdd(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday) + "T" + hhmm(utc) + kUtcSeconds;
}

}  // namespace

std::string quotedPrintable(std::string_view text, size_t used) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t column = used;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool last = i + 1 == text.size();
    // Blanks are kept except at the end of the value, where a reader would drop them.
    const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
    const size_t width = literal ? 1 : 3;
    // Room for the token and, unless it ends the value, the "=" of a soft line break after it.
    if (column + width + (last ? 0 : 1) > kMaxLine && column > 0) {
      out += "=\n";
      column = 0;
    }
    if (literal) {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
    column += width;
  }
  return out;
}

std::string getVcsHeader() { return kHeader; }

void closeVcs(std::string& obj) { obj += kClose; }

int minutesOfDay(std::string_view time) {
  const std::string_view t = trim(time);
  const size_t colon = t.find(':');
  // After the colon at least two digits and the letter must follow. Together with the two-digit
  // cap on the minutes below this demands exactly two minute digits: "9:05a" passes, "9:5a" does
  // not.
  if (colon == std::string_view::npos || t.size() < colon + 4)
    throw ValueError("invalid time: '" + std::string(t) + "'");
  const char half = lowerAscii(t.back());
  if (half != 'a' && half != 'p') throw ValueError("invalid time: '" + std::string(t) + "'");
  const int hour = readNumber(t.substr(0, colon), 2, t);
  // The 2 taken off covers the colon and the closing letter: in "9:05a" 5 - 1 - 2 leaves the two
  // characters "05".
  const int minute = readNumber(t.substr(colon + 1, t.size() - colon - 2), 2, t);
  if (hour < 1 || hour > 12 || minute > 59) throw ValueError("invalid time: '" + std::string(t) + "'");
  // The remainder turns 12 into 0 before the half day is added: "12:30p" gives (0 + 12) * 60 + 30
  // = 750, and "12:05a" gives 5.
  return ((hour % 12) + (half == 'p' ? 12 : 0)) * 60 + minute;
}

std::string convert2gmt(std::string_view etime, std::string_view cdate) {
  // Only the time is returned, so a shift to another UTC day is not visible to the caller.
  return hhmm(toUtc(dateOf(cdate), minutesOfDay(etime)));
}

void writeIntoFile(std::string& obj, const VcsEvent& event) {
  const CivilDate start = dateOf(event.startDate);
  const bool hasStartTime = !trim(event.startTime).empty();
  std::string block = kBegin;
  block += kStart + stamp(start, hasStartTime ? event.startTime : "") + "\n";
  if (!trim(event.endTime).empty()) {
    const CivilDate end = trim(event.endDate).empty() ? start : dateOf(event.endDate);
    block += kEnd + stamp(end, event.endTime) + "\n";
  }
  block += kLocation;
  block += kUid + ident::generate() + "\n";
  const std::string description = event.description.empty()
                                      ? " " + event.startTime + " " + event.title
                                      : event.description + ":" + event.startTime + " " + event.title;
  block += kDescription + quotedPrintable(description, std::strlen(kDescription)) + "\n";
  block += kSummary + quotedPrintable(event.title, std::strlen(kSummary)) + "\n";
  block += kTail;
  obj += block;
}

}  // namespace domivo::handler::calendar
