// Birthdays and anniversaries: the list items that fall on their day every year.
//
// The set-up pages store a birthday or anniversary as a list item of the birthday list whose period
// is the one day of the date entered (start and end date alike), and on the birthday page a reminder
// copy of it five days earlier, which belongs to no list but carries the item's reminder text. The
// weekly expansion (occurrences.h) would show such an item in its first year only; a yearly item
// instead falls on its start date's month and day in every year from the start date's year on (in
// every year when the date has no year), never before. 29 February falls on 28 February in the years
// without one.
//
// Which items repeat yearly: a list item whose category names the birthday list, or whose reminder
// text is one the set-up pages give birthdays and anniversaries, and whose end date is empty or names
// the start date's month and day. Its day selection and weeks between repetitions are not read (a
// birthday falls on its date whatever the weekday); an item of the list that spans several days keeps
// the weekly expansion. The rule reads only the item's own fields, so items stored before it existed
// repeat as well.
//
// Pure functions: nothing here touches the store, the log or the date script.
#pragma once

#include <optional>

#include "base/value.h"

namespace domivo::records {

// The family list of the set-up pages' birthdays and anniversaries.
inline constexpr const char* kBirthdayList = "Birthdays and Anniversaries";
// The reminder texts the set-up pages give a birthday or anniversary item and its reminder copy.
inline constexpr const char* kBirthdayReminder = "Birthday";
inline constexpr const char* kAnniversaryReminder = "Anniversary";

// The day a yearly item falls on.
struct YearlyDay {
  int month = 0;      // 1..12
  int day = 0;        // 1..31, a day that month has in some year (29 for February)
  int firstYear = 0;  // the first year it falls in; 0: every year

  // Its day of the month in (month, year): 0 in another month or before the first year; 28 for 29
  // February in a year without one.
  int dayIn(int month, int year) const;
};

// Whether an item with this category and reminder text is a birthday or anniversary (its dates decide
// whether it repeats yearly). A cheap test that lets a caller pass over other entries unread.
bool isBirthdayItem(const Value& category, const Value& reminder) noexcept;

// The item's yearly day, from its category, reminder text and first period's dates; nullopt when it
// does not repeat yearly or its start date cannot be read as a day of a month.
std::optional<YearlyDay> yearlyDayOf(const Value& category, const Value& reminder, const Value& startDate,
                                     const Value& endDate) noexcept;

}  // namespace domivo::records
