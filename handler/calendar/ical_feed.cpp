#include "handler/calendar/ical_feed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "domain/calendar/occurrence.h"
#include "handler/calendar/ical_lines.h"
#include "handler/calendar/ical_rules.h"
#include "handler/calendar/ical_zone.h"
#include "handler/calendar/reminder_schedule.h"
#include "handler/calendar/vcalendar.h"
#include "records/calendar/date_script.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/occurrences.h"
#include "records/calendar/yearly_dates.h"
#include "records/record_ops.h"

namespace domivo::handler::calendar {
namespace {

namespace chr = std::chrono;
using chr::sys_days;

constexpr char kProdId[] = "PRODID:-//Domivo//Family Calendar 1.0//EN";
constexpr char kUidDomain[] = "@domivo";
constexpr char kFamilyName[] = "Family";
constexpr char kChoreCategory[] = "Chore";
constexpr int kMonthsBack = 12;
constexpr int kMonthsAhead = 24;
// A VTIMEZONE never reaches further than this past the window (rules that run for decades).
constexpr int kZoneYearsPastWindow = 10;
constexpr int kFirstZoneYear = 1970;
// The months a cancelled period is expanded over, at most.
constexpr int kMaxCancelledMonths = 120;

constexpr std::string_view kSimpleEntry = "SimpleEntry";
constexpr std::string_view kRepeatingEntry = "RepeatingEntry";
constexpr std::string_view kChore = "Chore";
constexpr std::string_view kListMakerItem = "ListMakerItem";
// What the entries left out of the feed name as the feed (records/calendar/entry_walk.h).
constexpr const char* kFeedName = "calendar feed";

struct Month {
  int year;
  int month;
};

std::vector<Month> windowMonths(int year, int month) {
  std::vector<Month> out;
  int index = year * 12 + (month - 1) - kMonthsBack;
  for (int i = 0; i <= kMonthsBack + kMonthsAhead; ++i, ++index) out.push_back({index / 12, index % 12 + 1});
  return out;
}

std::optional<sys_days> validDay(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

sys_days dayOf(const Month& m, int day) { return *validDay(m.year, m.month, day); }

int lastDayOf(const Month& m) {
  return static_cast<int>(static_cast<unsigned>(
      (chr::year{m.year} / chr::month{static_cast<unsigned>(m.month)} / chr::last).day()));
}

int yearOf(sys_days d) { return static_cast<int>(chr::year_month_day{d}.year()); }

// Monday 0 ... Sunday 6.
int weekdayOf(sys_days d) { return static_cast<int>(chr::weekday{d}.iso_encoding()) - 1; }

const Value& field(const ValueMap& fm, std::string_view key) {
  static const Value kNone;
  const Value* v = fm.find(Value(key));
  return v != nullptr ? *v : kNone;
}

// The field's text; "" when it is absent or not text. Value::str() is not the same reading: an
// absent field (a simple entry has no "details") would be written as "None".
std::string textOf(const ValueMap& fm, std::string_view key) {
  const Value& v = field(fm, key);
  return v.isString() ? v.str() : std::string();
}

// Whether the feed shows the entry: the member belongs to it, or (family feed) it names anybody.
bool inScope(const ValueMap& fm, const std::optional<std::string>& member) {
  const Value& users = field(fm, "UsersArray");
  if (!users.isList()) return false;
  for (const Value& name : *users.asList()) {
    if (!name.isString() || name.asString().empty()) continue;
    if (!member || compareCaseless(name.asString(), *member) == 0) return true;
  }
  return false;
}

// ---- times ----

struct Times {
  bool allDay = true;
  int start = 0;           // minutes since midnight
  std::optional<int> end;  // minutes since midnight
};

std::optional<int> minutesOf(const std::string& text) {
  if (trim(text).empty()) return std::nullopt;
  try {
    return minutesOfDay(records::formatTime(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An entry without a readable start time is an all-day event.
Times timesOf(const ValueMap& fm) {
  Times t;
  if (const auto start = minutesOf(textOf(fm, "StartTime"))) {
    t.allDay = false;
    t.start = *start;
    t.end = minutesOf(textOf(fm, "EndTime"));
  }
  return t;
}

// What every VEVENT of one entry shares.
struct EventBody {
  std::string summary;
  std::string description;
  std::string location;
  std::string category;
  bool transparent = false;
  Times times;
  // The trigger of the entry's timed reminder, or "" for none. An entry without a start time, or a
  // holiday, has none: the service sends no reminder for it either.
  std::string alarm;
};

EventBody bodyOf(const Value& fieldMap, std::string_view tag) {
  const ValueMap& fm = *fieldMap.asMap();
  EventBody b;
  b.summary = textOf(fm, "EventName");
  const std::string desc = textOf(fm, "EventDesc");
  if (!trim(desc).empty() && desc != b.summary) b.description = desc;
  const std::string details = textOf(fm, "details");
  if (!trim(details).empty()) b.description += (b.description.empty() ? "" : "\n") + details;
  b.location = textOf(fm, "Location");
  if (b.location.empty()) b.location = textOf(fm, "location");
  if (tag == kChore) b.category = kChoreCategory;
  if (tag == kListMakerItem) b.category = textOf(fm, "Category");
  b.times = timesOf(fm);
  // Chores and list items are reminders of things to do, not time the family is busy.
  b.transparent = tag == kChore || tag == kListMakerItem || b.times.allDay;
  if (const auto lead = reminderLeadOf(field(fm, "Reminder"));
      lead && !b.times.allDay && !domain::calendar::readOccurrence(fieldMap).holidayNumber()) {
    b.alarm = lead->text;
  }
  return b;
}

// ---- the weekly rule of a dated schedule ----

// The dates of a schedule read the way the expansion reads them; none when a date has no year at all
// (its range is read anew in each requested year) or the schedule selects no day.
std::optional<DayRule> weeklyRuleOf(const ValueMap& fm) {
  try {
    const std::string endText = textOf(fm, "EndDate");
    if (trim(endText).empty()) return std::nullopt;
    records::DateReading a = records::readDate(records::scheduleText(field(fm, "StartDate")));
    records::DateReading b = records::readDate(endText);
    if (a.year == 0 && b.year == 0) return std::nullopt;
    if (a.year == 0) a.year = b.year;
    if (b.year == 0) b.year = a.year;
    const auto start = validDay(a.year, a.month, a.day);
    const auto end = validDay(b.year, b.month, b.day);
    if (!start || !end) return std::nullopt;
    const std::string_view daysText = records::scheduleText(field(fm, "RepeatDays"));
    const records::DaySet days = records::daySelection(daysText);
    if (days.none()) return std::nullopt;
    DayRule rule;
    rule.freq = DayRule::Freq::kWeekly;
    for (int d = 0; d < 7; ++d) {
      if (days.test(static_cast<size_t>(d))) rule.weekdays.push_back(d);
    }
    if (!daysText.empty()) {
      const std::string_view type = records::scheduleText(field(fm, "RepeatType"));
      if (type.empty() || type[0] < '0' || type[0] > '9') return std::nullopt;
      if (type[0] - '0' > 1) rule.interval = type[0] - '0';
    }
    // The first day of the rule is a selected weekday on or after the start date.
    rule.first = *start;
    rule.until = *end;
    while (!days.test(static_cast<size_t>(weekdayOf(rule.first)))) rule.first += chr::days{1};
    if (rule.first > *rule.until) return std::nullopt;
    return rule;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- the days the month view gives ----

std::vector<int> expandPeriod(const ValueMap& period, const Month& m) {
  try {
    return records::expandMonth(field(period, "StartDate"), field(period, "EndDate"),
                                field(period, "RepeatType"), field(period, "RepeatDays"), m.month, m.year);
  } catch (const std::exception&) {
    return {};
  }
}

// The days of the month on which a dated entry falls, less its cancelled days.
std::vector<int> datedDays(const ValueMap& fm, const Month& m) {
  if (!records::mayFallIn(field(fm, "StartDate"), field(fm, "EndDate"), m.month, m.year)) return {};
  std::vector<int> days = expandPeriod(fm, m);
  const Value& except = field(fm, "ExceptDates");
  if (days.empty() || !except.isList()) return days;
  for (const Value& p : *except.asList()) {
    if (!p.isMap()) continue;
    for (int gone : expandPeriod(*p.asMap(), m)) std::erase(days, gone);
  }
  return days;
}

// The cancelled days of an entry: each cancelled period expanded over its own months, or over the
// window when its dates carry no year.
std::set<sys_days> cancelledDays(const ValueMap& fm, const std::vector<Month>& window) {
  std::set<sys_days> out;
  const Value& except = field(fm, "ExceptDates");
  if (!except.isList()) return out;
  for (const Value& p : *except.asList()) {
    if (!p.isMap()) continue;
    const ValueMap& period = *p.asMap();
    std::vector<Month> months;
    try {
      const auto a = records::readDate(records::scheduleText(field(period, "StartDate")));
      const auto b = records::readDate(records::scheduleText(field(period, "EndDate")));
      if (a.year != 0 && b.year != 0 && a.month >= 1 && a.month <= 12 && b.month >= 1 && b.month <= 12) {
        for (int i = a.year * 12 + a.month - 1;
             i <= b.year * 12 + b.month - 1 && months.size() < kMaxCancelledMonths; ++i) {
          months.push_back({i / 12, i % 12 + 1});
        }
      } else {
        months = window;
      }
    } catch (const std::exception&) {
      continue;
    }
    for (const Month& m : months) {
      for (int d : expandPeriod(period, m)) out.insert(dayOf(m, d));
    }
  }
  return out;
}

// Whether the month view reads the expression as a range "a - b" (every day from a to b): its script
// arguments are the same whatever month it asks for.
bool isRange(const std::string& expression) {
  return records::dateScriptArgs(1, 2000, expression, "ParseDateString") ==
         records::dateScriptArgs(2, 2000, expression, "ParseDateString");
}

// The days the date script gives a free-form expression in the window. The month view asks the
// script month by month with the base (its rhythm's anchor) at the start of the requested year; here
// it is asked once per calendar year of the window with the same base, and only days of the window's
// months of that year are kept.
std::vector<sys_days> freeFormDays(const std::string& expression, const std::vector<Month>& window) {
  std::vector<sys_days> out;
  for (size_t i = 0; i < window.size();) {
    size_t j = i;
    while (j + 1 < window.size() && window[j + 1].year == window[i].year) ++j;
    const Month& from = window[i];
    const Month& to = window[j];
    std::vector<std::string> args =
        records::dateScriptArgs(from.month, from.year, expression, "ParseDateString");
    if (!isRange(expression)) {
      // The month view's arguments for the first month, with the end moved past the last one.
      const std::vector<std::string> last =
          records::dateScriptArgs(to.month, to.year, expression, "ParseDateString");
      args[4] = last[4];
    }
    try {
      for (const std::string& d : records::parseDateFromManip(records::datescript::run(args))) {
        const auto r = records::readDate(d);
        if (r.year != from.year || r.month < from.month || r.month > to.month) continue;
        if (const auto day = validDay(r.year, r.month, r.day)) out.push_back(*day);
      }
    } catch (const std::exception&) {
      // The month view shows nothing for an expression the script cannot answer.
    }
    i = j + 1;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// ---- writing ----

class FeedWriter {
 public:
  explicit FeedWriter(const FeedRequest& request)
      : zone_(request.zone),
        tzParam_(request.zone.find_first_of(":;,") == std::string::npos ? request.zone
                                                                        : "\"" + request.zone + "\""),
        stamp_("DTSTAMP:" + icalUtcDateTime(std::llround(request.stamp))) {}

  // rule: the event's rule, starting on day; fixedRule: else the RRULE line of a birthday's yearly
  // rule. exdates: of either rule.
  void event(const std::string& uid, sys_days day, const EventBody& b, const DayRule* rule = nullptr,
             const std::vector<sys_days>& exdates = {}, std::string_view fixedRule = {}) {
    noteYear(yearOf(day));
    line("BEGIN:VEVENT");
    line("UID:" + icalEscape(uid));
    line(stamp_);
    if (b.times.allDay) {
      line("DTSTART;VALUE=DATE:" + icalDate(day));
      line("DTEND;VALUE=DATE:" + icalDate(day + chr::days{1}));
    } else {
      line(local("DTSTART", day, b.times.start));
      if (b.times.end && *b.times.end != b.times.start) {
        // An end before the start is on the next day (an evening running past midnight).
        line(local("DTEND", *b.times.end < b.times.start ? day + chr::days{1} : day, *b.times.end));
      }
    }
    if (rule != nullptr) {
      std::string until;
      if (rule->until) {
        noteYear(yearOf(*rule->until));
        until = b.times.allDay ? icalDate(*rule->until) : utcOf(*rule->until, b.times.start);
      }
      line("RRULE:" + rule->value(until));
    } else if (!fixedRule.empty()) {
      line(std::string(fixedRule));
    }
    if (rule != nullptr || !fixedRule.empty()) {
      for (sys_days ex : exdates) {
        line(b.times.allDay ? "EXDATE;VALUE=DATE:" + icalDate(ex) : local("EXDATE", ex, b.times.start));
      }
    }
    line("SUMMARY:" + icalEscape(b.summary));
    if (!b.description.empty()) line("DESCRIPTION:" + icalEscape(b.description));
    if (!trim(b.location).empty()) line("LOCATION:" + icalEscape(b.location));
    if (!b.category.empty()) line("CATEGORIES:" + icalEscape(b.category));
    if (b.transparent) line("TRANSP:TRANSPARENT");
    if (!b.alarm.empty()) {
      // Relative to DTSTART: day leads keep the wall-clock time, as the service's own reminder does.
      line("BEGIN:VALARM");
      line("ACTION:DISPLAY");
      line("DESCRIPTION:" + icalEscape(b.summary));
      line("TRIGGER:" + b.alarm);
      line("END:VALARM");
    }
    line("END:VEVENT");
  }

  std::string finish(const FeedRequest& request, int windowFirstYear, int windowLastYear) {
    std::string out;
    appendContentLine(out, "BEGIN:VCALENDAR");
    appendContentLine(out, "VERSION:2.0");
    appendContentLine(out, kProdId);
    appendContentLine(out, "CALSCALE:GREGORIAN");
    appendContentLine(out, "METHOD:PUBLISH");
    appendContentLine(out, "X-WR-CALNAME:" + icalEscape(request.member ? *request.member : kFamilyName));
    appendContentLine(out, "X-WR-TIMEZONE:" + icalEscape(zone_));
    const int from = std::max(kFirstZoneYear, std::min(windowFirstYear, earliest_));
    const int to = std::min(windowLastYear + kZoneYearsPastWindow, std::max(windowLastYear + 1, latest_));
    out += vtimezone(zone_, from, std::max(from, to));
    out += events_;
    appendContentLine(out, "END:VCALENDAR");
    return out;
  }

 private:
  void line(const std::string& text) { appendContentLine(events_, text); }

  std::string local(const char* name, sys_days day, int minute) const {
    return std::string(name) + ";TZID=" + tzParam_ + ":" + icalLocalDateTime(day, minute);
  }

  // The UTC time of a local wall-clock time of the household's zone.
  static std::string utcOf(sys_days day, int minute) {
    const chr::year_month_day ymd{day};
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_hour = minute / 60;
    tm.tm_min = minute % 60;
    tm.tm_isdst = -1;
    return icalUtcDateTime(static_cast<long long>(std::mktime(&tm)));
  }

  void noteYear(int year) {
    earliest_ = std::min(earliest_, year);
    latest_ = std::max(latest_, year);
  }

  std::string zone_;
  std::string tzParam_;
  std::string stamp_;
  std::string events_;
  int earliest_ = 9999;
  int latest_ = 0;
};

std::string dayUid(const std::string& id, sys_days day) { return id + "-" + icalDate(day) + kUidDomain; }

// One VEVENT per day, each with its own UID.
void writeDays(FeedWriter& w, const std::string& id, const EventBody& b, const std::vector<sys_days>& days) {
  for (sys_days d : days) w.event(dayUid(id, d), d, b);
}

// The days a dated entry falls on in the window, month by month as the month view finds them.
std::vector<std::vector<int>> windowDays(const ValueMap& fm, const std::vector<Month>& window) {
  std::vector<std::vector<int>> out;
  out.reserve(window.size());
  for (const Month& m : window) {
    std::vector<int> days = datedDays(fm, m);
    std::sort(days.begin(), days.end());
    out.push_back(std::move(days));
  }
  return out;
}

std::vector<sys_days> flatten(const std::vector<std::vector<int>>& perMonth,
                              const std::vector<Month>& window) {
  std::vector<sys_days> out;
  for (size_t i = 0; i < window.size(); ++i) {
    for (int d : perMonth[i]) out.push_back(dayOf(window[i], d));
  }
  return out;
}

// Whether the rule, less the cancelled days, gives exactly the month view's days in every window month.
bool ruleMatches(const DayRule& rule, const std::set<sys_days>& cancelled,
                 const std::vector<std::vector<int>>& perMonth, const std::vector<Month>& window) {
  std::vector<int> got;
  for (size_t i = 0; i < window.size(); ++i) {
    got.clear();
    const int last = lastDayOf(window[i]);
    for (int d = 1; d <= last; ++d) {
      const sys_days day = dayOf(window[i], d);
      if (rule.yields(day) && cancelled.count(day) == 0) got.push_back(d);
    }
    if (got != perMonth[i]) return false;
  }
  return true;
}

// A repeating entry, chore or list item with a start date: one VEVENT with its rule when the rule says
// what the month view says, else its days in the window. A list item on one day only stays the dated
// VEVENT it always was (its UID names the day); a list item repeats when its rule has two days or more.
void writeDated(FeedWriter& w, const std::string& id, const ValueMap& fm, const EventBody& b,
                const std::vector<Month>& window, bool listItem = false) {
  const std::vector<std::vector<int>> perMonth = windowDays(fm, window);
  if (const auto rule = weeklyRuleOf(fm)) {
    const std::set<sys_days> cancelled = cancelledDays(fm, window);
    if (ruleMatches(*rule, cancelled, perMonth, window)) {
      std::vector<sys_days> exdates;
      for (sys_days d : cancelled) {
        if (rule->yields(d)) exdates.push_back(d);
      }
      // A rule all of whose days are cancelled is no event at all.
      int kept = 0;
      for (sys_days d = rule->first; d <= *rule->until && kept < 2; d += chr::days{1}) {
        if (rule->yields(d) && cancelled.count(d) == 0) ++kept;
      }
      if (kept >= (listItem ? 2 : 1)) {
        w.event(id + kUidDomain, rule->first, b, &*rule, exdates);
        return;
      }
      if (kept == 0) return;
    }
  }
  writeDays(w, id, b, flatten(perMonth, window));
}

// A free-form entry: one VEVENT with the rule its schedule says, when that rule gives exactly the
// script's days in the window, and its cancelled days among them as EXDATEs (the month view gives the
// script's days less the cancelled ones); else one VEVENT per day the month view gives.
void writeFreeForm(FeedWriter& w, const std::string& id, const std::string& expression, const ValueMap& fm,
                   const EventBody& b, const std::vector<Month>& window) {
  const std::vector<sys_days> days = freeFormDays(expression, window);
  const std::set<sys_days> cancelled = cancelledDays(fm, window);
  std::optional<RuleShape> shape;
  if (isRange(expression)) {
    shape = rangeShape(scheduleDay(records::dateScriptArgs(1, 2000, expression, "ParseDateString")[4]));
  } else {
    shape = shapeOfSchedule(expression);
  }
  const sys_days windowEnd = dayOf(window.back(), lastDayOf(window.back()));
  const auto isCancelled = [&](sys_days d) { return cancelled.count(d) != 0; };
  if (shape) {
    if (const auto rule = fitRule(*shape, days, windowEnd)) {
      // Past the window the rule's own days stand: a cancelled day there is excluded when the rule
      // gives it.
      std::vector<sys_days> exdates;
      for (sys_days d : cancelled) {
        if (d >= rule->first && (!rule->until || d <= *rule->until) && rule->yields(d)) exdates.push_back(d);
      }
      // A rule that ends in the window with every day cancelled is no event at all.
      const bool ends = rule->until && *rule->until <= windowEnd;
      if (!ends || !std::all_of(days.begin(), days.end(), isCancelled)) {
        w.event(id + kUidDomain, rule->first, b, &*rule, exdates);
      }
      return;
    }
  }
  std::vector<sys_days> kept;
  std::remove_copy_if(days.begin(), days.end(), std::back_inserter(kept), isCancelled);
  writeDays(w, id, b, kept);
}

// A birthday or anniversary (yearly_dates.h): one VEVENT from its first day on with a yearly RRULE,
// whose 29 February is the last day of February (the 28th in common years, as the month view has it);
// its cancelled days are EXDATEs. A date without a year starts in the window's first year.
void writeYearly(FeedWriter& w, const std::string& id, const ValueMap& fm, const EventBody& b,
                 const records::YearlyDay& yearly, const std::vector<Month>& window) {
  const int firstYear = yearly.firstYear != 0 ? yearly.firstYear : window.front().year;
  const auto first = validDay(firstYear, yearly.month, yearly.dayIn(yearly.month, firstYear));
  if (!first) return;
  std::vector<sys_days> exdates;
  for (sys_days d : cancelledDays(fm, window)) {
    const chr::year_month_day ymd{d};
    const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    if (d >= *first && yearly.dayIn(month, yearOf(d)) == day) exdates.push_back(d);
  }
  const bool lastOfFebruary = yearly.month == 2 && yearly.day == 29;
  w.event(id + kUidDomain, *first, b, nullptr, exdates,
          lastOfFebruary ? "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" : "RRULE:FREQ=YEARLY");
}

}  // namespace

std::string buildIcalFeed(const records::EventListObj* events, const FeedRequest& request) {
  const std::vector<Month> window = windowMonths(request.year, request.month);
  FeedWriter w(request);
  const Value& list = events != nullptr ? events->eventList() : Value();
  if (list.isMap()) {
    // An entry, not a structured binding: clang 14 cannot capture a binding in the lambda below.
    for (const auto& entryOfMap : *list.asMap()) {
      const Value& held = entryOfMap.second;
      records::readEntry(records::recordLog, kFeedName, held, [&] {
        const auto* entry = dynamic_cast<const records::EventObj*>(held.asRecord().get());
        if (entry == nullptr) throw TypeError(held.asRecord()->className() + " is not a calendar entry");
        const Value fmv = entry->toDict();
        const ValueMap& fm = *fmv.asMap();
        if (!inScope(fm, request.member)) return;
        const std::string tag = textOf(fm, "EventType");
        const std::string id = field(fm, "EventID").str();
        if (tag == kSimpleEntry) {
          const Value& start = field(fm, "StartDate");
          const auto r = records::readDate(records::scheduleText(start));
          const auto day = validDay(r.year, r.month, r.day);
          if (!day) throw ValueError("no day of the calendar: '" + start.str() + "'");
          w.event(id + kUidDomain, *day, bodyOf(fmv, tag));
          return;
        }
        if (tag != kRepeatingEntry && tag != kChore && tag != kListMakerItem) return;
        if (tag == kListMakerItem && !field(fm, "DisplayFlag").flagIsOne()) return;
        const EventBody body = bodyOf(fmv, tag);
        const Value& start = field(fm, "StartDate");
        if (start.isNone() || (start.isString() && start.asString().empty())) {
          const std::string expression = textOf(fm, "FreeFormSchedule");
          if (!expression.empty()) writeFreeForm(w, id, expression, fm, body, window);
        } else if (tag == kListMakerItem) {
          if (const auto yearly = records::yearlyDayOf(field(fm, "Category"), field(fm, "Reminder"), start,
                                                       field(fm, "EndDate"))) {
            writeYearly(w, id, fm, body, *yearly, window);
          } else {
            writeDated(w, id, fm, body, window, true);
          }
        } else {
          writeDated(w, id, fm, body, window);
        }
      });
    }
  }
  return w.finish(request, window.front().year, window.back().year);
}

}  // namespace domivo::handler::calendar
