// The household's time zone as the calendar feed publishes it: the zone's name (its TZID) and a
// VTIMEZONE component built from the zone's own transitions, as the C library's local time reports
// them. Event times in the feed are local wall-clock times of this zone, exactly as the family typed
// them; the VTIMEZONE lets every client place them on the time line, daylight saving included.
//
// Threads: any thread (localtime_r; the process's TZ is set before the service starts and never
// changed afterwards).
#pragma once

#include <string>
#include <vector>

namespace domivo::handler::calendar {

// The zone's name: TZ (a leading ":" and any path up to "zoneinfo/" removed), else the first line of
// /etc/timezone, else the target of the /etc/localtime link after "zoneinfo/"; "UTC" when none says.
std::string systemZoneName();

// One change of the local offset: at utcSeconds the offset goes from offsetFrom to offsetTo (seconds
// east of UTC); daylight saving is in force afterwards when isDaylight; abbreviation is the zone's
// short name afterwards ("CEST").
struct ZoneTransition {
  long long utcSeconds = 0;
  long offsetFrom = 0;
  long offsetTo = 0;
  bool isDaylight = false;
  std::string abbreviation;
};

// The transitions of the process's local zone from 1 January of fromYear to the end of toYear, in
// time order. The first element is not a change: it states the offset in force at the start
// (offsetFrom == offsetTo).
std::vector<ZoneTransition> zoneTransitions(int fromYear, int toYear);

// The VTIMEZONE component (folded content lines) with TZID tzid for the years fromYear..toYear: one
// STANDARD or DAYLIGHT observance per transition, each starting at its local wall-clock time before
// the change.
std::string vtimezone(const std::string& tzid, int fromYear, int toYear);

}  // namespace domivo::handler::calendar
