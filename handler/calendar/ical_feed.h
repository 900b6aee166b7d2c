// The calendar as an iCalendar (RFC 5545) document, for clients that subscribe to it by address:
// the family's entries, or one member's, with the dates the calendar's own views give them.
//
// What each kind of entry becomes:
//  - an appointment: one VEVENT;
//  - a dated repeating entry: one VEVENT with a weekly RRULE (INTERVAL, BYDAY, UNTIL) and an EXDATE per
//    cancelled day, when that rule yields exactly the days the month view lists over the window below;
//    otherwise (an every-N-weeks rhythm that the month view restarts each month, dates without a
//    year) the dated VEVENTs of the window;
//  - a chore: the same as a repeating entry, as VEVENTs marked transparent with the category "Chore".
//    Subscribed calendars show VEVENTs everywhere but drop or hide VTODOs, and a chore's completion is
//    kept per member and per day, which one VTODO status cannot say;
//  - a free-form entry (its days come from the date script): one VEVENT with the daily, weekly,
//    monthly (BYMONTHDAY, BYDAY=2TU or -1FR) or yearly RRULE its schedule says (ical_rules.h), when
//    that rule gives exactly the script's days over the window; otherwise the dated VEVENTs of the
//    window. The rule starts on the first of those days, and ends (UNTIL) on the last when the days
//    stop inside the window;
//  - a list item shown in the month view: as a repeating entry when its rule has two days or more,
//    else the dated VEVENT of its day;
//  - a birthday or anniversary (records/calendar/yearly_dates.h): one VEVENT with a yearly RRULE;
//  - journal entries and hidden list items: nothing (they are in no month view).
// A rule is published only when the feed has expanded it over the window and found the very days of
// the calendar's views; what no rule can say stays as dated VEVENTs.
// The window runs from the first day of the month twelve months before the current one to the last
// day of the month twenty-four months after it.
//
// Times are local wall-clock times of the household's zone (TZID with a VTIMEZONE); an entry without
// a time is an all-day event (DATE values). UIDs are made from the entry's identifier, so they stay the
// same in every feed and across restarts; a dated VEVENT adds its day.
#pragma once

#include <optional>
#include <string>

#include "records/calendar/event_list_obj.h"

namespace domivo::handler::calendar {

struct FeedRequest {
  // Only the entries this member belongs to (compared without regard to case); none: every entry
  // that names at least one member.
  std::optional<std::string> member;
  // The current month, the middle of the window.
  int year = 0;
  int month = 0;
  // TZID of the household's zone (systemZoneName()).
  std::string zone;
  // DTSTAMP of every VEVENT, seconds since 1970 (the time of the data the feed shows).
  double stamp = 0;
};

// The VCALENDAR text (CRLF line ends, folded). events may be null: an empty calendar. Runs the date
// script for free-form entries (its answers are cached). An entry that cannot be read (an unreadable
// appointment date, a record that is no entry) is left out with one application-log line.
// REQUIRES: odb::storeMutex() held (the records are read).
std::string buildIcalFeed(const records::EventListObj* events, const FeedRequest& request);

}  // namespace domivo::handler::calendar
