// The calendar's time ordering of a day's entries, shared by every page that lists a day: entries
// without a time first, in the order given, then the a.m. entries, then the p.m. entries, each group
// by start time.
#pragma once

#include <vector>

#include "domain/calendar/occurrence.h"

namespace domivo::domain::calendar {

// The occurrences in time order.
//  - No time: no start time, or one holding neither "a" nor "p" (any case).
//  - A time holding "a" is a.m., else one holding "p" is p.m. Its key is the integer part of 100 x the
//    time read as a number once the marker is removed and ":" read as "." (9:30a -> 930), minus 1200
//    from 12:00 on, so that 12:xx comes before 1:00.
//  - Each timed group is ordered by exchange: for each position i and each later one j, the two are
//    swapped when key(i) >= key(j); so the order of equal times is the pages' own, not a stable one.
// Each timed occurrence's start time, in its field map too, is rewritten lower-cased with that marker
// (9:30A -> 9:30a), only after every key was read. One whose time reads as no number is left out, with
// its line added to leftOut ("time ordering").
std::vector<Occurrence> orderByTime(std::vector<Occurrence> day, LeftOut& leftOut);

}  // namespace domivo::domain::calendar
