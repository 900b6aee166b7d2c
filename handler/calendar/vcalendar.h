// The vCalendar (1.0) text that travels with the calendar's mail: a header, one event block per entry,
// and the closing line. Lines end in a line feed. The description and the title are written
// quoted-printable, as their property lines announce: every byte outside printable ASCII, "=", and a
// blank ending the value as "=XX", with soft line breaks ("=" at a line's end) keeping every line
// within 76 characters; so a text holding a line break or any other byte stays on its property.
//
// Dates are month/day/year texts ("7/4/2003"), times twelve-hour texts ("9:05a", "12:30p"; 12 with
// "a" is hour 0). A time is written in UTC: it is read as local time on its date by the local zone's
// own rules (daylight saving included) and converted.
//
// Threads: any thread; "today" comes from base/clock.h, the UID from the identifier unit.
#pragma once

#include <string>
#include <string_view>

namespace domivo::handler::calendar {

// "BEGIN:VCALENDAR", the product line and "VERSION:1.0", each ending in a line feed.
std::string getVcsHeader();

// One entry of the attachment. Empty texts are "not given"; a blank start time counts as none.
struct VcsEvent {
  std::string startTime;
  std::string title;
  std::string endTime;
  std::string description;
  std::string startDate;  // empty: today
  std::string endDate;    // empty: the start date
};

// Appends the event block of event to obj. Throws ValueError for a date or time it cannot read.
void writeIntoFile(std::string& obj, const VcsEvent& event);

// text in quoted-printable form for a property line whose first used characters are taken already
// (the property name and its ":"); soft line breaks are "=" and a line feed.
std::string quotedPrintable(std::string_view text, size_t used);

// Appends the closing "END:VCALENDAR" (without a line feed).
void closeVcs(std::string& obj);

// The time etime ("h:mmX") on the date cdate (month/day/year, or today when empty), local time, as
// UTC "HHMM". Throws ValueError for a date or time it cannot read.
std::string convert2gmt(std::string_view etime, std::string_view cdate);

// Minutes since midnight of a twelve-hour time "h:mmX" or "hh:mmX" (X "a" or "p", either case;
// blanks around are ignored). Throws ValueError for anything else.
int minutesOfDay(std::string_view time);

}  // namespace domivo::handler::calendar
