#include "handler/calendar/ical_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <exception>
#include <regex>
#include <system_error>

#include "base/text.h"
#include "records/calendar/occurrences.h"

namespace domivo::handler::calendar {
namespace {

namespace chr = std::chrono;

constexpr const char* kByDay[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// No list in a schedule is longer than the days of a month; longer ones are not read.
constexpr size_t kMaxListItems = 62;
// Schedules are client text; a longer one is no schedule a rule can say, and is never put through
// the (recursive) regular expressions.
constexpr size_t kMaxScheduleLength = 200;

struct Ymd {
  int year;
  int month;
  int day;
};

Ymd ymdOf(Day d) {
  const chr::year_month_day ymd{d};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// Monday 0 ... Sunday 6.
int weekdayOf(Day d) { return static_cast<int>(chr::weekday{d}.iso_encoding()) - 1; }

// The number of the Monday-based week holding d (1 January 1970 was a Thursday).
long long weekIndex(Day d) {
  const long long n = d.time_since_epoch().count() + 3;
  return n >= 0 ? n / 7 : (n - 6) / 7;
}

int lastDayOf(int year, int month) {
  return static_cast<int>(
      static_cast<unsigned>((chr::year{year} / chr::month{static_cast<unsigned>(month)} / chr::last).day()));
}

std::optional<Day> validDay(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  return Day{ymd};
}

bool holds(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The rule with its empty selections filled in from its first day, as an RRULE reads them.
DayRule filled(DayRule r) {
  const Ymd f = ymdOf(r.first);
  if (r.freq == DayRule::Freq::kWeekly && r.weekdays.empty()) r.weekdays = {weekdayOf(r.first)};
  if (r.freq == DayRule::Freq::kMonthly || r.freq == DayRule::Freq::kYearly) {
    if (r.ordinals.empty() && r.monthDays.empty()) r.monthDays = {f.day};
    if (!r.ordinals.empty() && r.weekdays.empty()) r.weekdays = {weekdayOf(r.first)};
  }
  if (r.freq == DayRule::Freq::kYearly && r.months.empty()) r.months = {f.month};
  for (auto* v : {&r.weekdays, &r.ordinals, &r.monthDays, &r.months}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  return r;
}

// Whether the day of the month matches the rule's day selection (a filled rule).
bool dayMatches(const DayRule& r, Day d, const Ymd& ymd) {
  const int last = lastDayOf(ymd.year, ymd.month);
  if (!r.ordinals.empty()) {
    if (!holds(r.weekdays, weekdayOf(d))) return false;
    return holds(r.ordinals, (ymd.day - 1) / 7 + 1) || holds(r.ordinals, -((last - ymd.day) / 7 + 1));
  }
  return holds(r.monthDays, ymd.day) || holds(r.monthDays, ymd.day - last - 1);
}

// DayRule::yields of a rule whose selections are filled in.
bool yieldsFilled(const DayRule& r, Day d) {
  if (d < r.first || (r.until && d > *r.until) || r.interval < 1) return false;
  const Ymd ymd = ymdOf(d);
  const Ymd f = ymdOf(r.first);
  switch (r.freq) {
    case DayRule::Freq::kDaily:
      return (d - r.first).count() % r.interval == 0;
    case DayRule::Freq::kWeekly:
      return holds(r.weekdays, weekdayOf(d)) && (weekIndex(d) - weekIndex(r.first)) % r.interval == 0;
    case DayRule::Freq::kMonthly:
      return ((ymd.year - f.year) * 12 + ymd.month - f.month) % r.interval == 0 && dayMatches(r, d, ymd);
    case DayRule::Freq::kYearly:
      return (ymd.year - f.year) % r.interval == 0 && holds(r.months, ymd.month) && dayMatches(r, d, ymd);
  }
  return false;
}

std::string joined(const std::vector<int>& v) {
  std::string out;
  for (int x : v) out += (out.empty() ? "" : ",") + std::to_string(x);
  return out;
}

// ---- reading schedules ----

// Lower-cased, trimmed, inner runs of blanks made one.
std::string normalized(std::string_view text) {
  std::string out;
  for (char c : trim(text)) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (size_t at = 0;;) {
    const size_t end = text.find(sep, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

// A whole number of at most four digits, optionally negative, at the start of text; pos moves past it.
bool readNumber(std::string_view text, size_t& pos, int& out) {
  const size_t start = pos;
  if (pos < text.size() && text[pos] == '-') ++pos;
  const size_t digits = pos;
  while (pos < text.size() && pos - digits < 5 && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos == digits || pos - digits > 4) return false;
  return std::from_chars(text.data() + start, text.data() + pos, out).ec == std::errc();
}

// A field of the notation: "3", "-1", "1,3", "1-5", "-2--1" (a range runs up, within one sign).
std::optional<std::vector<int>> valueList(std::string_view text) {
  std::vector<int> out;
  for (std::string_view item : split(text, ',')) {
    size_t pos = 0;
    int a = 0;
    if (!readNumber(item, pos, a)) return std::nullopt;
    int b = a;
    if (pos < item.size()) {
      if (item[pos] != '-') return std::nullopt;
      ++pos;
      if (!readNumber(item, pos, b) || b < a || (a < 0) != (b < 0)) return std::nullopt;
    }
    if (pos != item.size() || static_cast<size_t>(b - a) + out.size() >= kMaxListItems) return std::nullopt;
    for (int x = a; x <= b; ++x) out.push_back(x);
  }
  return out;
}

bool allIn(const std::vector<int>& v, int lo, int hi, bool negativesToo) {
  for (int x : v) {
    const bool ok = (x >= lo && x <= hi) || (negativesToo && x <= -lo && x >= -hi);
    if (!ok) return false;
  }
  return !v.empty();
}

// Date::Manip numbers weekdays Monday 1 ... Sunday 7.
std::optional<std::vector<int>> weekdaysOf(const std::vector<int>& isoDays) {
  if (!allIn(isoDays, 1, 7, false)) return std::nullopt;
  std::vector<int> out;
  for (int d : isoDays) out.push_back(d - 1);
  return out;
}

// The day part "W:D" of a monthly or yearly rtime: W 0 and D days of the month, or W ordinals and D
// weekdays.
bool readDaySelection(std::string_view weeks, std::string_view days, DayRule& r) {
  const auto w = valueList(weeks);
  const auto d = valueList(days);
  if (!w || !d) return false;
  if (*w == std::vector<int>{0}) {
    if (!allIn(*d, 1, 31, true)) return false;
    r.monthDays = *d;
    return true;
  }
  if (!allIn(*w, 1, 5, true)) return false;
  const auto wd = weekdaysOf(*d);
  if (!wd) return false;
  r.ordinals = *w;
  r.weekdays = *wd;
  return true;
}

// Date::Manip's notation "Y:M:W*D:H:MN:S", optionally "*MODIFIERS*BASE*START*END*UNMOD"; shift: the
// days the modifiers move each day by.
std::optional<RuleShape> unshiftedShape(std::string_view text, int& shift);

// A daily rhythm moved by whole days is the same rhythm from another first day; a weekly one falls on
// other weekdays (whether it still pairs the same weeks is left to the check against the days).
// Monthly and yearly days moved past a month's end are no rule.
std::optional<RuleShape> notationShape(std::string_view text) {
  int shift = 0;
  std::optional<RuleShape> shape = unshiftedShape(text, shift);
  if (!shape || shift == 0) return shape;
  DayRule& r = shape->rule;
  if (r.freq == DayRule::Freq::kMonthly || r.freq == DayRule::Freq::kYearly) return std::nullopt;
  for (int& d : r.weekdays) d = ((d + shift) % 7 + 7) % 7;
  if (shape->end) return std::nullopt;  // whether END bounds the days before or after the step
  return shape;
}

std::optional<RuleShape> unshiftedShape(std::string_view text, int& shift) {
  const std::vector<std::string_view> parts = split(text, '*');
  const std::vector<std::string_view> interval = split(parts[0], ':');
  const size_t k = interval.size();
  if (parts[0].empty() || k > 7) return std::nullopt;
  std::vector<int> iv;
  for (std::string_view f : interval) {
    size_t pos = 0;
    int n = 0;
    if (f.empty() || f[0] == '-' || !readNumber(f, pos, n) || pos != f.size()) return std::nullopt;
    iv.push_back(n);
  }
  std::vector<std::string_view> rtime;
  size_t next = 1;
  if (k < 7) {
    if (parts.size() < 2) return std::nullopt;
    rtime = split(parts[1], ':');
    if (k + rtime.size() != 7) return std::nullopt;
    next = 2;
  }
  const std::vector<std::string_view> rest(parts.begin() + static_cast<long>(next), parts.end());
  if (rest.size() > 5) return std::nullopt;
  // Of the modifiers only the steps forward and back by whole days ("FD7", "BD1") are read: they move
  // every day of the rhythm alike.
  shift = 0;
  if (!rest.empty() && !trim(rest[0]).empty()) {
    static const std::regex kStep("^(fd|bd)(\\d{1,3})$");
    for (std::string_view m : split(rest[0], ',')) {
      std::smatch found;
      const std::string step(trim(m));
      if (!std::regex_match(step, found, kStep)) return std::nullopt;
      shift += (found[1] == "fd" ? 1 : -1) * std::stoi(found[2]);
    }
  }
  if (rest.size() == 5 && !trim(rest[4]).empty() && trim(rest[4]) != "0") return std::nullopt;
  RuleShape shape;
  if (rest.size() >= 4 && !trim(rest[3]).empty()) {
    shape.end = scheduleDay(rest[3]);
    if (!shape.end) return std::nullopt;
  }
  // Times of day (the last three fields) do not change the days; intervals shorter than a day do.
  for (size_t i = 4; i < 7; ++i) {
    if (i < k ? iv[i] != 0 : !valueList(rtime[i - k])) return std::nullopt;
  }
  DayRule& r = shape.rule;
  switch (k) {
    case 1:  // every Y years in months M on W:D
      if (iv[0] < 1) return std::nullopt;
      if (const auto m = valueList(rtime[0]); m && allIn(*m, 1, 12, false)) {
        r.months = *m;
      } else {
        return std::nullopt;
      }
      if (!readDaySelection(rtime[1], rtime[2], r)) return std::nullopt;
      r.freq = DayRule::Freq::kYearly;
      r.interval = iv[0];
      return shape;
    case 2:  // every M months on W:D
      if (iv[0] != 0 || iv[1] < 1 || !readDaySelection(rtime[0], rtime[1], r)) return std::nullopt;
      r.freq = DayRule::Freq::kMonthly;
      r.interval = iv[1];
      return shape;
    case 3: {  // every W weeks on the days D
      if (iv[0] != 0 || iv[1] != 0 || iv[2] < 1) return std::nullopt;
      const auto d = valueList(rtime[0]);
      const auto wd = d ? weekdaysOf(*d) : std::nullopt;
      if (!wd) return std::nullopt;
      r.freq = DayRule::Freq::kWeekly;
      r.interval = iv[2];
      r.weekdays = *wd;
      return shape;
    }
    default: {  // a plain interval from the first day
      const int days = iv[2] * 7 + iv[3];
      if (iv[0] > 0 && iv[1] == 0 && days == 0) {
        r.freq = DayRule::Freq::kYearly;
        r.interval = iv[0];
      } else if (iv[0] == 0 && iv[1] > 0 && days == 0) {
        r.freq = DayRule::Freq::kMonthly;
        r.interval = iv[1];
      } else if (iv[0] == 0 && iv[1] == 0 && days > 0) {
        r.freq = DayRule::Freq::kDaily;
        r.interval = days;
      } else {
        return std::nullopt;
      }
      return shape;
    }
  }
}

// Day names as the date script knows them: Monday 1 ... Sunday 7.
int isoDayOfName(const std::string& name) {
  static const std::pair<const char*, int> kNames[] = {
      {"mon", 1},       {"monday", 1}, {"tue", 2},      {"tues", 2},  {"tuesday", 2},  {"wed", 3},
      {"wednesday", 3}, {"thu", 4},    {"thur", 4},     {"thurs", 4}, {"thursday", 4}, {"fri", 5},
      {"friday", 5},    {"sat", 6},    {"saturday", 6}, {"sun", 7},   {"sunday", 7}};
  for (const auto& [n, d] : kNames) {
    if (name == n) return d;
  }
  return 0;
}

// The script's list of days ("monday, wednesday and friday", "weekdays"); empty when any item is no
// day name.
std::vector<int> dayList(const std::string& text) {
  static const std::regex kWeekdays("^week ?days?$"), kWeekends("^week ?ends?$");
  static const std::regex kSeparator("\\s*(?:,|\\band\\b|&|\\+|/)\\s*");
  if (std::regex_match(text, kWeekdays)) return {1, 2, 3, 4, 5};
  if (std::regex_match(text, kWeekends)) return {6, 7};
  std::vector<int> days;
  for (std::sregex_token_iterator it(text.begin(), text.end(), kSeparator, -1), end; it != end; ++it) {
    std::string item = *it;
    if (item.empty()) continue;
    if (isoDayOfName(item) == 0 && !item.empty() && item.back() == 's') item.pop_back();  // "tuesdays"
    const int d = isoDayOfName(item);
    if (d == 0) return {};
    if (!holds(days, d)) days.push_back(d);
  }
  std::sort(days.begin(), days.end());
  return days;
}

// The weekly phrases the date script turns into the notation ("every 2 weeks on tuesday"); the
// notation text, or "" when the phrase is none of them.
std::string weeklyNotation(const std::string& text) {
  static const std::regex kEveryWeek("^(?:every|each) (?:week|wk) (?:on )?(.+)$");
  static const std::regex kWeekly("^weekly (?:on )?(.+)$");
  static const std::regex kEveryNWeeks(
      "^(?:every|each) (\\d{1,2}|other|second|2nd|third|3rd|fourth|4th) weeks? (?:on )?(.+)$");
  static const std::regex kEveryOther("^(?:every|each) (other|second|2nd|third|3rd|fourth|4th) (.+)$");
  static const std::regex kEvery("^(?:every|each|on) (.+)$");
  auto countOf = [](const std::string& word) {
    if (word == "other" || word == "second" || word == "2nd") return 2;
    if (word == "third" || word == "3rd") return 3;
    if (word == "fourth" || word == "4th") return 4;
    return std::stoi(word);
  };
  std::smatch m;
  int weeks = 0;
  std::string days;
  if (std::regex_match(text, m, kEveryWeek) || std::regex_match(text, m, kWeekly)) {
    weeks = 1;
    days = m[1];
  } else if (std::regex_match(text, m, kEveryNWeeks) || std::regex_match(text, m, kEveryOther)) {
    weeks = countOf(m[1]);
    days = m[2];
  } else if (std::regex_match(text, m, kEvery)) {
    weeks = 1;
    days = m[1];
  } else {
    return "";
  }
  const std::vector<int> list = dayList(days);
  if (list.empty() || weeks < 1) return "";
  return "0:0:" + std::to_string(weeks) + "*" + joined(list) + ":0:0:0";
}

// "first", "2nd", "last", "15th": 1, 2, -1, 15; 0 for anything else.
int ordinalOf(const std::string& word) {
  static const std::pair<const char*, int> kWords[] = {{"first", 1},  {"second", 2}, {"third", 3},
                                                       {"fourth", 4}, {"fifth", 5},  {"last", -1}};
  for (const auto& [w, n] : kWords) {
    if (word == w) return n;
  }
  static const std::regex kNumbered("^(\\d{1,2})(?:st|nd|rd|th)$");
  std::smatch m;
  if (std::regex_match(word, m, kNumbered)) return std::stoi(m[1]);
  return 0;
}

int monthOfName(const std::string& name) {
  static const char* kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
  for (int i = 0; i < 12; ++i) {
    const std::string full = kMonths[i];
    if (name == full || (name.size() == 3 && full.compare(0, 3, name) == 0)) return i + 1;
  }
  return 0;
}

// Date::Manip's own phrases: "every day", "every 3 days", "every 2nd day", "2nd tuesday of every
// month", "last day of every month", "every friday in june", "last tuesday in june".
std::optional<RuleShape> phraseShape(const std::string& text) {
  static const std::regex kEveryDays(
      "^every (?:(\\d{1,2}) days|(\\d{1,2})(?:st|nd|rd|th) day|(other) day|day)$");
  static const std::regex kOfMonth("^(every|\\w+) (\\w+) (of every month|in (\\w+))$");
  RuleShape shape;
  DayRule& r = shape.rule;
  std::smatch m;
  if (std::regex_match(text, m, kEveryDays)) {
    r.freq = DayRule::Freq::kDaily;
    r.interval = m[1].matched ? std::stoi(m[1]) : m[2].matched ? std::stoi(m[2]) : m[3].matched ? 2 : 1;
    if (r.interval < 1) return std::nullopt;
    return shape;
  }
  if (!std::regex_match(text, m, kOfMonth)) return std::nullopt;
  const std::string which = m[1], what = m[2];
  const bool yearly = m[4].matched;
  if (yearly) {
    const int month = monthOfName(m[4]);
    if (month == 0) return std::nullopt;
    r.months = {month};
  }
  const int weekday = isoDayOfName(what);
  if (weekday == 0 && what != "day") return std::nullopt;
  if (which == "every") {
    if (yearly) return std::nullopt;  // every day or weekday of one month a year: no such RRULE here
    r.freq = weekday != 0 ? DayRule::Freq::kWeekly : DayRule::Freq::kDaily;
    if (weekday != 0) r.weekdays = {weekday - 1};
    return shape;
  }
  const int n = ordinalOf(which);
  if (n == 0) return std::nullopt;
  r.freq = yearly ? DayRule::Freq::kYearly : DayRule::Freq::kMonthly;
  if (weekday != 0) {
    if (n > 5) return std::nullopt;
    r.ordinals = {n};
    r.weekdays = {weekday - 1};
  } else {
    r.monthDays = {n};
  }
  return shape;
}

}  // namespace

bool DayRule::yields(Day d) const {
  const bool byDay = !ordinals.empty() || !monthDays.empty();
  const bool complete = freq == Freq::kDaily    ? true
                        : freq == Freq::kWeekly ? !weekdays.empty()
                                                : byDay && (ordinals.empty() || !weekdays.empty()) &&
                                                      (freq == Freq::kMonthly || !months.empty());
  return complete ? yieldsFilled(*this, d) : yieldsFilled(filled(*this), d);
}

std::vector<Day> DayRule::expand(Day from, Day to) const {
  std::vector<Day> out;
  const DayRule r = filled(*this);
  if (until && *until < to) to = *until;
  for (Day d = std::max(from, first); d <= to; d += chr::days{1}) {
    if (yieldsFilled(r, d)) out.push_back(d);
  }
  return out;
}

std::string DayRule::value(std::string_view untilValue) const {
  static constexpr const char* kFreq[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
  const DayRule r = filled(*this);
  std::string v =
      std::string("FREQ=") + kFreq[static_cast<int>(freq)] + ";INTERVAL=" + std::to_string(interval);
  if (freq == Freq::kYearly) v += ";BYMONTH=" + joined(r.months);
  if (freq == Freq::kWeekly || !r.ordinals.empty()) {
    v += ";BYDAY=";
    bool firstDay = true;
    for (int o : freq == Freq::kWeekly ? std::vector<int>{0} : r.ordinals) {
      for (int d : r.weekdays) {
        v += firstDay ? "" : ",";
        v += (o != 0 ? std::to_string(o) : "") + kByDay[d];
        firstDay = false;
      }
    }
  } else if (freq != Freq::kDaily) {
    v += ";BYMONTHDAY=" + joined(r.monthDays);
  }
  if (until) v += ";UNTIL=" + std::string(untilValue);
  if (freq == Freq::kWeekly) v += ";WKST=MO";
  return v;
}

std::optional<RuleShape> shapeOfSchedule(std::string_view expression) {
  if (expression.size() > kMaxScheduleLength) return std::nullopt;
  const std::string text = normalized(expression);
  if (text.empty()) return std::nullopt;
  const std::string weekly = weeklyNotation(text);
  if (!weekly.empty()) return notationShape(weekly);
  if (text.find(':') != std::string::npos) return notationShape(text);
  return phraseShape(text);
}

RuleShape rangeShape(std::optional<Day> end) {
  RuleShape shape;
  shape.end = end;
  return shape;
}

std::optional<DayRule> fitRule(const RuleShape& shape, const std::vector<Day>& days, Day last) {
  if (days.size() < 2) return std::nullopt;
  DayRule r = shape.rule;
  r.first = days.front();
  r.until = shape.end;
  if (r.yields(r.first) && r.expand(r.first, last) == days) return r;
  r.until = days.back();
  if (r.yields(r.first) && r.expand(r.first, last) == days) return r;
  return std::nullopt;
}

std::optional<Day> scheduleDay(std::string_view text) {
  text = trim(text);
  if (text.size() > kMaxScheduleLength) return std::nullopt;
  static const std::regex kStamp("^(\\d{4})(\\d{2})(\\d{2})(?:\\d{2}:\\d{2}(?::\\d{2})?)?$");
  static const std::regex kIso("^(\\d{4})-(\\d{2})-(\\d{2})$");
  const std::string s(text);
  std::smatch m;
  if (std::regex_match(s, m, kStamp) || std::regex_match(s, m, kIso)) {
    return validDay(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
  }
  try {
    const records::DateReading r = records::readDate(text);
    if (r.year == 0) return std::nullopt;
    return validDay(r.year, r.month, r.day);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace domivo::handler::calendar
