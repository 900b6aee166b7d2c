// An occurrence: one calendar entry on one day, as the calendar's views answer it, with the fields the
// pages, digests and feeds read as typed values.
//
// The records layer answers a view as field maps (records/calendar/event_list_obj.h); readOccurrence()
// is the one place where such a map becomes an Occurrence. It never fails for a map: a field that is
// absent stays empty (nullopt), a value of another kind is read as its text form, and what a reader
// needs to refuse (a title that is no text, an entry without members) it can tell from the fields.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"

namespace domivo::domain::calendar {

struct Occurrence {
  // The field map as the records layer answered it, which the views hand to clients unchanged (the day
  // and week views, the quick-edit popup's entry list). The time ordering rewrites its "StartTime"
  // together with startTime. Its values are fresh copies per query, never a stored record's.
  Value fields;

  std::optional<std::string> id;         // "EventID"
  std::optional<std::string> type;       // "EventType", the type tag ("SimpleEntry", "Chore", ...)
  std::optional<std::string> title;      // "EventName"
  bool titleIsText = false;              // the title is stored as text (not, say, a number)
  std::optional<std::string> startDate;  // "StartDate", month/day/year
  std::optional<std::string> startTime;  // "StartTime"; "" or " " mean no time
  std::optional<std::string> endTime;    // "EndTime"
  // "UsersArray" when it is a list: the entry's member names (lower-cased, as the views answer them).
  std::optional<std::vector<std::string>> members;
  std::string freeFormSchedule;  // "FreeFormSchedule", "" when absent
  std::string category;          // "Category": the family list of a list item
  std::string details;           // "details" of a list item

  // Marks, each as its text when present: "1" is set (sent as 1 or "1").
  std::optional<std::string> holidayFlag;    // "Holiday"
  std::optional<std::string> reminder;       // "Reminder"; "0" means none
  std::optional<std::string> comments;       // "Comments"; "Memo" marks a memo
  std::optional<std::string> taskFlag;       // "TaskFlag"
  std::optional<std::string> trackFlag;      // "TrackFlag"
  std::optional<std::string> carryoverFlag;  // "CarryoverFlag"
  // "Holiday" reads as a number other than 0 (the month page's and the popups' holiday).
  bool holidayNumber = false;

  // "CompletedFlag": member name (lower case) -> the dates (month/day/year texts) on which the member
  // completed the entry. nullopt when the entry has no completion map; a map that is not one reads as
  // empty, and a member whose value is not a list of dates is left out of it (not completed).
  std::optional<std::map<std::string, std::vector<std::string>>> completed;

  // Whether the mark is present and reads "1".
  static bool isSet(const std::optional<std::string>& mark) { return mark && *mark == "1"; }
  // The dates the member completed the entry on; nullptr when there are none to read.
  const std::vector<std::string>* completedBy(const std::string& member) const;
};

// The occurrence of a field map. TypeError when fieldMap is not a map.
Occurrence readOccurrence(const Value& fieldMap);

// The lines of the entries a view left out (records/calendar/entry_walk.h: one line per entry, naming
// it and what was wrong), for the caller to write to its log: the domain writes no log itself.
using LeftOut = std::vector<std::string>;

}  // namespace domivo::domain::calendar
