// Reading a calendar object resource a client sends (PUT) into what the family's calendar can store:
// one appointment on one day, timed or all-day, or a weekly repeating entry: RRULE:FREQ=WEEKLY with
// INTERVAL 1, BYDAY (or DTSTART's weekday), UNTIL, no other parts, DTSTART on one of its days, and an
// EXDATE per cancelled day (each a day of the rule). libical reads the iCalendar (line folding, escapes,
// time zones: a time given in any zone, or in UTC, becomes the household's wall-clock time).
//
// What the records cannot express is refused, never stored altered: more than one VEVENT or an
// override (RECURRENCE-ID), any other repeat rule or extra dates (RDATE, EXRULE; not served yet),
// a reminder (VALARM; not served yet), a description (an appointment keeps none the feed shows), an
// event without DTSTART, or one that ends on a later day than it starts. Properties that only a
// client's own bookkeeping uses (DTSTAMP, CREATED, LAST-MODIFIED, SEQUENCE, TRANSP, CLASS, STATUS,
// PRIORITY, ORGANIZER, URL, X-...) are not kept.
//
// Thread rule: no shared state; any thread (the household's zone is the process's TZ).
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace domivo::service::dav {

struct ReadAppointment {
  std::string uid;
  std::string title;
  std::string date;       // MM/DD/YYYY
  std::string startTime;  // "9:05a", "12:30p"; "" for an all-day event
  std::string endTime;    // "" when none or all-day
  std::string location;
  std::vector<std::string> attendees;  // CN and mailto local part of each ATTENDEE, as sent
  // A weekly repeating entry: its weekdays ("Mon,Wed"), last day (MM/DD/YYYY) and cancelled days
  // (MM/DD/YYYY, in order); repeatDays "" for an appointment.
  std::string repeatDays;
  std::string endDate;
  std::vector<std::string> exceptDates;
};

struct ReadRefusal {
  int status;      // 400 or 403
  const char* ns;  // the precondition element's namespace and name
  const char* element;
  std::string reason;  // for the log and the answer's text; never the client's bytes
};

std::variant<ReadAppointment, ReadRefusal> readAppointment(const std::string& body);

// The cancelled days (EXDATE, as MM/DD/YYYY household days) of the first VEVENT of a resource the
// service wrote itself; none when it has none or cannot be read.
std::vector<std::string> cancelledDaysOf(const std::string& body);

}  // namespace domivo::service::dav
