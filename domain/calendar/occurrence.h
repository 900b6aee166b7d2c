// An occurrence: one calendar entry on one day, as the calendar's views answer it, with the fields the
// pages, digests and feeds read as typed values.
//
// The records layer answers a view as field maps (records/calendar/event_list_obj.h); readOccurrence()
// is the one place where such a map becomes an Occurrence. It never fails for a map: a field that is
// absent reads as empty (nullopt), a value of another kind is read as its text form, and what a reader
// needs to refuse (a title that is no text, an entry without members) it can tell from the fields.
//
// An occurrence holds its field map and nothing else: each typed field is read from the map when it is
// asked for. A month view holds a few thousand occurrences of which a page reads four or five fields,
// and the time ordering only the start time, so reading every field up front would cost more than the
// query. Reading on demand also keeps the typed fields and the map from ever disagreeing: the time
// ordering rewrites "StartTime" in the map only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value.h"

namespace domivo::domain::calendar {

struct Occurrence {
  // The field map as the records layer answered it, which the views hand to clients unchanged (the day
  // and week views, the quick-edit popup's entry list). Always a map. Its values are fresh copies per
  // query, never a stored record's, except the completion map (see completedBy()). Copying an
  // occurrence shares the map.
  Value fields;

  std::optional<std::string> id() const;         // "EventID"
  std::optional<std::string> type() const;       // "EventType", the type tag ("SimpleEntry", "Chore", ...)
  std::optional<std::string> title() const;      // "EventName"
  bool titleIsText() const;                      // the title is stored as text (not, say, a number)
  std::optional<std::string> startDate() const;  // "StartDate", month/day/year
  std::optional<std::string> startTime() const;  // "StartTime"; "" or " " mean no time
  std::optional<std::string> endTime() const;    // "EndTime"
  // "UsersArray" when it is a list: the entry's member names (lower-cased, as the views answer them).
  std::optional<std::vector<std::string>> members() const;
  std::string freeFormSchedule() const;  // "FreeFormSchedule", "" when absent
  std::string category() const;          // "Category": the family list of a list item
  std::string details() const;           // "details" of a list item

  // Marks, each as its text when present: "1" is set (sent as 1 or "1").
  std::optional<std::string> holidayFlag() const;    // "Holiday"
  std::optional<std::string> reminder() const;       // "Reminder"; "0" means none
  std::optional<std::string> comments() const;       // "Comments"; "Memo" marks a memo
  std::optional<std::string> taskFlag() const;       // "TaskFlag"
  std::optional<std::string> trackFlag() const;      // "TrackFlag"
  std::optional<std::string> carryoverFlag() const;  // "CarryoverFlag"
  // "Holiday" reads as a number other than 0 (the month page's and the popups' holiday).
  bool holidayNumber() const;

  // "CompletedFlag" maps member name (lower case) -> the dates (month/day/year texts) on which the
  // member completed the entry. It is the stored record's own map, read only through const references,
  // so its change tracking stays as it was (base/value.h).
  // Whether the entry has a completion map at all (a value that is no map counts, and reads as empty).
  bool hasCompletion() const;
  // The dates the member completed the entry on; nullopt when there are none to read (no completion
  // map, no such member, or a value that is no list of dates: not completed).
  std::optional<std::vector<std::string>> completedBy(const std::string& member) const;

  // Whether the mark is present and reads "1".
  static bool isSet(const std::optional<std::string>& mark) { return mark && *mark == "1"; }

 private:
  // The value under key in the field map, or nullptr.
  const Value* field(const Value& key) const;
  std::optional<std::string> text(const Value& key) const;
};

// The occurrence of a field map. TypeError when fieldMap is not a map.
Occurrence readOccurrence(const Value& fieldMap);

// The lines of the entries a view left out (records/calendar/entry_walk.h: one line per entry, naming
// it and what was wrong), for the caller to write to its log: the domain writes no log itself.
using LeftOut = std::vector<std::string>;

}  // namespace domivo::domain::calendar
