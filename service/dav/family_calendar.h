// The "Family" calendar collection: every entry of the family feed (handler/calendar/ical_feed.h) as
// calendar object resources, one per UID, so that a client that subscribed to the feed and then syncs
// sees each entry once. Each resource is a whole VCALENDAR: the feed's VERSION, PRODID and CALSCALE,
// its VTIMEZONE when a time of the entry names one, and the VEVENTs with that UID. An entry a client
// created keeps the resource name and UID the client gave it (records/setup/sync_names.h).
//
// Content and validators. The feed is built with a fixed DTSTAMP (kItemStamp) rather than the time of
// the last commit, so a resource's bytes change only when its entry does; its ETag is the strong tag
// of those bytes. The collection's tag (getctag, and the sync token) is a digest of every resource
// name with its ETag, so it moves whenever any resource comes, goes or changes.
//
// The built collection is kept until any record changes (Record::changeGeneration) or the day changes
// (the feed's window moves with "today").
//
// Thread rule: every function REQUIRES odb::storeMutex() held (records and the kept collection).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/thread_annotations.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"

namespace domivo::service::dav {

struct CalendarItem {
  std::string name;  // the resource's last path segment, as it stands in an href ("...%40domivo.ics")
  std::string uid;
  std::string entryId;  // the calendar entry the resource shows
  std::string day;      // MM/DD/YYYY when it shows one dated day of the entry, else ""
  std::string body;     // text/calendar, CRLF line ends
  std::string etag;     // strong, quoted
};

struct FamilyCalendar {
  std::vector<CalendarItem> items;       // in the feed's order
  std::map<std::string, size_t> byName;  // name (decoded) -> index into items
  std::string ctag;                      // hex digest over names and ETags
  // The item of a decoded resource name ("...@domivo.ics"), or nullptr.
  const CalendarItem* find(const std::string& decodedName) const;
};

// DTSTAMP of every resource: 2000-01-01T00:00:00Z.
inline constexpr double kItemStamp = 946684800;

// The calendar's event container, or null when the store has none yet (the household is not set up).
records::EventListPtr eventContainer() REQUIRES(odb::storeMutex());

// The collection as it stands now.
const FamilyCalendar& familyCalendar() REQUIRES(odb::storeMutex());

// The entry and the day (MM/DD/YYYY, "" for the whole entry) a feed UID names: "<id>@domivo" or
// "<id>-YYYYMMDD@domivo" (one dated day of an entry).
std::pair<std::string, std::string> entryOfFeedUid(std::string_view uid);

// text as one path segment: letters, digits and "-._~@" as they are, every other byte as %XX.
std::string encodeSegment(std::string_view text);

// The path segment of a UID's resource: encodeSegment(uid) + ".ics".
std::string itemName(const std::string& uid);

// Whether the resource has an instance overlapping [start, end) (UTC iCalendar date-times such as
// "20270101T000000Z"; an empty one is unbounded), its RRULE and EXDATEs expanded (libical). A
// resource that cannot be read overlaps nothing.
bool overlaps(const CalendarItem& item, const std::string& start, const std::string& end);

// The resource as CALDAV:expand asks for it over [start, end) (UTC date-times, both required): every
// instance overlapping the range as a VEVENT of its own with RECURRENCE-ID, no RRULE, RDATE or EXDATE,
// times in UTC (all-day dates stay dates), and no VTIMEZONE. "" when the resource cannot be read.
std::string expandedBody(const CalendarItem& item, const std::string& start, const std::string& end);

}  // namespace domivo::service::dav
