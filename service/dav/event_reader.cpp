/*
 * Turns one iCalendar text into a ReadAppointment, or into a ReadRefusal for the first check that
 * fails. readAppointment works in stages: the shape of the VCALENDAR, the properties that rule a
 * VEVENT out, start and end, the weekly rule through readWeeklyRule, and last the plain texts. The
 * rule comes after the start because its days are checked against DTSTART. Zoned and UTC times go
 * through wallClock, directly or by way of dayOf, and so become household days and hours.
 * cancelledDaysOf converts EXDATE the same way but checks nothing against the rule. No state
 * outlives a call.
 */
#include "service/dav/event_reader.h"

#include <libical/ical.h>

#include <bitset>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "service/dav/dav_xml.h"

namespace domivo::service::dav {
namespace {

struct ComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// The default 403 is for calendar data that was read but that the records cannot hold; callers
// pass 400 when the text itself could not be read. The element is kept as a bare pointer, so it
// has to be a string literal or otherwise outlive the refusal.
ReadRefusal refuse(const char* element, std::string reason, int status = 403) {
  return ReadRefusal{status, kCalDavNs, element, std::move(reason)};
}

// The wall-clock time of the household (the process's zone) of a DATE-TIME in its own zone, in UTC or
// floating (already wall-clock).
std::tm wallClock(const icaltimetype& t) {
  // Floating times are copied field by field. tm_wday stays 0 here, so a weekday must come from
  // weekdayOf, not from this struct.
  if (t.zone == nullptr && !icaltime_is_utc(t)) {
    std::tm out{};
    out.tm_year = t.year - 1900;
    out.tm_mon = t.month - 1;
    out.tm_mday = t.day;
    out.tm_hour = t.hour;
    out.tm_min = t.minute;
    return out;
  }
  const time_t utc = icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone());
  return clock::localTime(static_cast<double>(utc));
}

std::string dateText(const std::tm& t) {
  char out[40];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return out;
}

// "9:05a", "12:00p", "12:30a".
std::string timeText(const std::tm& t) {
  // Hours 0 and 12 both show as 12 and the letter tells them apart: 0:30 gives "12:30a", 12:30
  // gives "12:30p", 13:05 gives "1:05p".
  const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char out[40];
  std::snprintf(out, sizeof out, "%d:%02d%c", hour12, t.tm_min, t.tm_hour < 12 ? 'a' : 'p');
  return out;
}

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The first property of this kind as text. A missing property and an empty one both give "", so
// callers that must tell them apart have to look up the property itself.
std::string textOf(icalcomponent* event, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(event, kind);
  if (p == nullptr) return "";
  const char* v = icalproperty_get_value_as_string(p);
  if (v == nullptr) return "";
  // get_value_as_string gives the escaped form for TEXT; the value's own text is the unescaped one.
  if (icalvalue* value = icalproperty_get_value(p); value && icalvalue_isa(value) == ICAL_TEXT_VALUE) {
    const char* text = icalvalue_get_text(value);
    return text ? text : "";
  }
  return v;
}

constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Monday 0 .. Sunday 6 of a day.
int weekdayOf(const std::tm& day) {
  std::tm copy = day;
  // Noon lies well away from both ends of the day, so an hour gained or lost to daylight saving
  // cannot move mktime to a neighbouring day; -1 lets mktime work out whether daylight saving
  // applies. tm_wday counts from Sunday 0, so Monday 1 becomes (1 + 6) % 7 = 0 and Sunday 0
  // becomes 6.
  copy.tm_hour = 12;
  copy.tm_isdst = -1;
  std::mktime(&copy);
  return (copy.tm_wday + 6) % 7;
}

// The household's day of a DATE or DATE-TIME.
std::tm dayOf(const icaltimetype& t) {
  // A DATE carries no zone, so it is copied as written; a conversion could shift it to the day
  // before or after.
  if (!icaltime_is_date(t)) return wallClock(t);
  std::tm out{};
  out.tm_year = t.year - 1900;
  out.tm_mon = t.month - 1;
  out.tm_mday = t.day;
  return out;
}

// Days since 1970 of a calendar day, for ordering.
long dayNumber(const std::tm& day) {
  // The time of day is overwritten first, so that two times on one day give the same number.
  // Callers only compare these numbers with each other.
  std::tm copy = day;
  copy.tm_hour = 12;
  copy.tm_min = copy.tm_sec = 0;
  copy.tm_isdst = -1;
  return static_cast<long>(std::mktime(&copy) / 86400);
}

// The weekly rule into out's schedule; a refusal when the rule is not one the records keep.
std::optional<ReadRefusal> readWeeklyRule(icalcomponent* event, const icalrecurrencetype& rule,
                                          const icaltimetype& start, ReadAppointment& out) {
  auto notKept = [](const char* why) { return refuse("valid-calendar-object-resource", why); };
  if (rule.freq != ICAL_WEEKLY_RECURRENCE || rule.interval != 1)
    return notKept("only weekly repeats are stored");
  // The last day of the entry is taken from UNTIL alone, so a rule bounded by COUNT is refused
  // just like one without an end.
  if (rule.count != 0 || icaltime_is_null_time(rule.until)) return notKept("a repeat needs an UNTIL day");
  for (const short* part : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_month_day, rule.by_year_day,
                            rule.by_week_no, rule.by_month, rule.by_set_pos}) {
    // libical fills the unused slots of a BY part with ICAL_RECURRENCE_ARRAY_MAX, so the first
    // slot tells whether the rule has that part at all.
    if (part[0] != ICAL_RECURRENCE_ARRAY_MAX) return notKept("only BYDAY refines a weekly repeat");
  }
  const std::tm first = dayOf(start);
  std::bitset<7> days;
  for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
    // A position is the number in front of a weekday, as in 2MO; plain MO has position 0.
    if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
      return notKept("a weekly repeat names plain weekdays");
    // libical counts Sunday 1 .. Saturday 7.
    days.set(static_cast<size_t>((icalrecurrencetype_day_day_of_week(rule.by_day[i]) + 5) % 7));
  }
  // Without BYDAY the rule repeats on DTSTART's own weekday, and the check below then holds by
  // itself. With BYDAY, DTSTART has to fall on one of the named days, because out.date is also the
  // first day of the repeat.
  if (days.none()) days.set(static_cast<size_t>(weekdayOf(first)));
  if (!days.test(static_cast<size_t>(weekdayOf(first))))
    return notKept("DTSTART must be a day of the repeat");
  for (size_t d = 0; d < 7; ++d) {
    // Walking the bitset gives the days from Monday on, each once, whatever the client's order:
    // BYDAY=WE,MO,MO becomes "Mon,Wed".
    if (days.test(d)) out.repeatDays += (out.repeatDays.empty() ? "" : ",") + std::string(kDayNames[d]);
  }
  icaltimetype until = rule.until;
  // An UNTIL in UTC is turned into the household's day before it is compared or stored. In a
  // household four hours behind UTC, 20240612T020000Z is 22:00 of the day before, so the last day
  // is 06/11/2024.
  const std::tm last = dayOf(until);
  if (dayNumber(last) < dayNumber(first)) return notKept("UNTIL is before DTSTART");
  out.endDate = dateText(last);
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
    icaltimetype ex = icalproperty_get_exdate(p);
    // An EXDATE that carries no zone is read in DTSTART's zone. Left floating, its hours would
    // count as household time already, and it could land on a different day than the instance it
    // cancels.
    if (ex.zone == nullptr && !icaltime_is_date(ex) && !icaltime_is_utc(ex)) ex.zone = start.zone;
    const std::tm day = dayOf(ex);
    // Both ends count: the first and the last day of the repeat may themselves be cancelled.
    if (dayNumber(day) < dayNumber(first) || dayNumber(day) > dayNumber(last) ||
        !days.test(static_cast<size_t>(weekdayOf(day)))) {
      return notKept("a cancelled day must be a day of the repeat");
    }
    out.exceptDates.push_back(dateText(day));
  }
  return std::nullopt;
}

}  // namespace

std::variant<ReadAppointment, ReadRefusal> readAppointment(const std::string& body) {
  // The unique_ptr owns the whole component tree. event and every property taken from it below
  // point into that tree, so texts are copied into out before it is freed on return.
  std::unique_ptr<icalcomponent, ComponentFree> calendar(icalparser_parse_string(body.c_str()));
  if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
    return refuse("valid-calendar-data", "the body is not an iCalendar object", 400);
  }
  // libical marks what it could not read with X-LIC-ERROR properties instead of failing.
  icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
  if (event == nullptr) return refuse("supported-calendar-component", "the calendar holds VEVENTs only");
  for (icalcomponent* c = icalcomponent_get_first_component(calendar.get(), ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(calendar.get(), ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_VTIMEZONE_COMPONENT) continue;
    if (kind != ICAL_VEVENT_COMPONENT)
      return refuse("supported-calendar-component", "the calendar holds VEVENTs only");
    // event is the first VEVENT, so a different VEVENT here is a second one. An override of a
    // single instance comes as such a second VEVENT and is refused here too.
    if (c != event) return refuse("valid-calendar-object-resource", "one VEVENT per resource is stored");
  }
  if (icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY) != nullptr) {
    return refuse("valid-calendar-data", "the VEVENT has lines that cannot be read", 400);
  }
  for (icalproperty_kind kind : {ICAL_RDATE_PROPERTY, ICAL_EXRULE_PROPERTY, ICAL_RECURRENCEID_PROPERTY}) {
    if (icalcomponent_get_first_property(event, kind) != nullptr) {
      return refuse("valid-calendar-object-resource", "only weekly repeats are stored");
    }
  }
  // Counting first makes sure that taking the first RRULE further down drops no other rule
  // unnoticed.
  int rules = 0;
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
    ++rules;
  }
  if (rules > 1) return refuse("valid-calendar-object-resource", "one repeat rule per event is stored");
  // EXDATE is read only in readWeeklyRule, which does not run without a rule; accepting the event
  // would lose the cancelled days silently.
  if (rules == 0 && icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY) != nullptr) {
    return refuse("valid-calendar-object-resource", "cancelled days need a repeat rule");
  }
  if (icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT) != nullptr) {
    return refuse("valid-calendar-object-resource", "reminders from clients are not stored yet");
  }
  // A DESCRIPTION line with an empty value passes, since nothing is lost by leaving it out.
  if (!textOf(event, ICAL_DESCRIPTION_PROPERTY).empty()) {
    return refuse("valid-calendar-object-resource", "an appointment keeps no description");
  }

  ReadAppointment out;
  out.uid = textOf(event, ICAL_UID_PROPERTY);
  if (out.uid.empty()) return refuse("valid-calendar-object-resource", "the VEVENT has no UID");
  if (icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY) == nullptr) {
    return refuse("valid-calendar-object-resource", "the VEVENT has no DTSTART");
  }
  const icaltimetype start = icalcomponent_get_dtstart(event);
  const icaltimetype end = icalcomponent_get_dtend(event);  // from DTEND or DURATION; null without both
  if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) {
    return refuse("valid-calendar-data", "DTSTART cannot be read", 400);
  }
  if (icaltime_is_date(start)) {
    // All day: one day, so DTEND (exclusive) is absent or the next day.
    std::tm day{};
    day.tm_year = start.year - 1900;
    day.tm_mon = start.month - 1;
    day.tm_mday = start.day;
    if (!icaltime_is_null_time(end)) {
      icaltimetype next = start;
      // icaltime_adjust carries over the end of a month: DTSTART 20240131 gives 20240201, so a
      // DTEND of 20240201 is accepted and 20240202 is refused.
      icaltime_adjust(&next, 1, 0, 0, 0);
      if (icaltime_compare_date_only(end, next) > 0) {
        return refuse("valid-calendar-object-resource", "an appointment lasts one day at most");
      }
    }
    out.date = dateText(day);
  } else {
    const std::tm from = wallClock(start);
    out.date = dateText(from);
    out.startTime = timeText(from);
    // An end that is missing, or not after the start, leaves endTime empty and is not refused.
    if (!icaltime_is_null_time(end) && icaltime_compare(end, start) > 0) {
      const std::tm to = wallClock(end);
      // An end at midnight belongs to the day it ends.
      // An end on the next day before the start's time of day is an evening running past midnight, as
      // the calendar reads an end time before the start; anything longer is refused.
      if (!sameDay(from, to)) {
        // mktime carries day 32 into the next month, so the comparison also holds at the end of a
        // month or year.
        std::tm dayAfter = from;
        dayAfter.tm_mday += 1;
        dayAfter.tm_isdst = -1;
        std::mktime(&dayAfter);
        // From 7:00p (1140 minutes) to 1:00a (60) on the next day passes because 60 is below 1140.
        // From 7:00p to 7:00p on the next day is refused, as 1140 is not below 1140.
        if (!sameDay(dayAfter, to) || to.tm_hour * 60 + to.tm_min >= from.tm_hour * 60 + from.tm_min) {
          return refuse("valid-calendar-object-resource", "an appointment lasts one day at most");
        }
      }
      // An end within the start's own minute, such as 09:05:00 to 09:05:30, would show the same
      // text twice, so endTime stays empty.
      if (to.tm_hour * 60 + to.tm_min != from.tm_hour * 60 + from.tm_min) out.endTime = timeText(to);
    }
  }
  // readWeeklyRule may have filled part of out before it refuses; out is dropped then and only the
  // refusal goes back.
  if (icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
    if (auto refusal = readWeeklyRule(event, icalproperty_get_rrule(rule), start, out)) return *refusal;
  }
  out.title = textOf(event, ICAL_SUMMARY_PROPERTY);
  out.location = textOf(event, ICAL_LOCATION_PROPERTY);
  // One ATTENDEE can add two entries, its CN and then the part of its address before the @.
  // Nothing is merged here, so the same person can appear under both.
  for (icalproperty* a = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); a != nullptr;
       a = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
    if (icalparameter* cn = icalproperty_get_first_parameter(a, ICAL_CN_PARAMETER)) {
      if (const char* name = icalparameter_get_cn(cn)) out.attendees.emplace_back(name);
    }
    if (const char* address = icalproperty_get_attendee(a)) {
      std::string_view text(address);
      if (text.size() > 7 && (text.starts_with("mailto:") || text.starts_with("MAILTO:")))
        text.remove_prefix(7);
      // Without an @, find gives npos and substr keeps the whole text.
      out.attendees.emplace_back(text.substr(0, text.find('@')));
    }
  }
  return out;
}

// The conversion matches the one in readWeeklyRule, so one EXDATE gives the same text from both.
// The days keep the order of the EXDATE properties in the body.
std::vector<std::string> cancelledDaysOf(const std::string& body) {
  std::vector<std::string> out;
  std::unique_ptr<icalcomponent, ComponentFree> calendar(icalparser_parse_string(body.c_str()));
  if (!calendar) return out;
  icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
  if (event == nullptr) return out;
  const icaltimetype start = icalcomponent_get_dtstart(event);
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
    icaltimetype ex = icalproperty_get_exdate(p);
    if (ex.zone == nullptr && !icaltime_is_date(ex) && !icaltime_is_utc(ex)) ex.zone = start.zone;
    out.push_back(dateText(dayOf(ex)));
  }
  return out;
}

}  // namespace domivo::service::dav
