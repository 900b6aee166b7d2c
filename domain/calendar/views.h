// The calendar's views as typed occurrences: the month (each day's occurrences in time order), one day
// of the month view (what a day popup lists), and the day and week views (with the list items carried
// over from earlier days).
//
// They wrap the event container's queries (records/calendar/event_list_obj.h): the same entries, the
// same occurrences, the same side effects (the day view's completion percentage and the open
// completion entries it fills in, in memory). The queries log the entries they cannot read
// themselves; what a view leaves out beyond that (an occurrence whose day or start time it cannot
// read) comes back in its leftOut lines, for the caller's log.
//
// Members are names as the family typed them (compared without regard to case); month is 1..12, day
// 1..31, year 1..9999. A store without the event container is a KeyError; a request the container's
// query refuses (it then writes its own lines) is a ValueError.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "domain/calendar/occurrence.h"
#include "domain/store_token.h"

namespace domivo::domain::calendar {

// One month: the occurrences of each day, in time order (time_order.h).
struct MonthView {
  std::array<std::vector<Occurrence>, 32> days;  // by day of the month; [0] is unused
  LeftOut leftOut;

  // The day's occurrences; none for a day no month has.
  const std::vector<Occurrence>& on(int day) const;
};

// The members' month: the month query's occurrences placed on the day of their start date, each day
// in time order. An occurrence whose start date names no day is left out ("month hash").
MonthView monthView(const StoreToken& store, const std::vector<std::string>& members, int month, int year)
    REQUIRES(odb::storeMutex());

// One day of the month view: the occurrences monthView() would place on the day, in time order. Only
// that day is ordered, so only its occurrences can be left out by the ordering.
struct DayList {
  std::vector<Occurrence> occurrences;
  LeftOut leftOut;
};
DayList monthViewDay(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                     int year) REQUIRES(odb::storeMutex());

// The members' day view, in the container's order (appointments, repeating entries, chores, list
// items, open carry-over items included). Sets the container's completion percentage.
DayList dayView(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                int year) REQUIRES(odb::storeMutex());

// One day of a week: whose day view, and which day.
struct WeekDay {
  std::vector<std::string> members;
  int day = 0, month = 0, year = 0;
};
// The day views of the days, in their order.
std::vector<DayList> weekView(const StoreToken& store, const std::vector<WeekDay>& days)
    REQUIRES(odb::storeMutex());

// The day of the month of an occurrence's start date (any date form the calendar takes: "12/6/2026",
// "Dec 6, 2026"). TypeError when the field map has no text start date, ValueError when it names no day.
int dayOfStartDate(const Value& fieldMap);

}  // namespace domivo::domain::calendar
