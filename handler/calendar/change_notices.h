// The calendar's change notices: what the entry operations tell the family when an entry is made,
// changed, deleted, moved or copied. One function per notice kind, each taking what that notice is
// sent with; building and queueing the messages is the mail side's affair, and until it exists the
// notices send nothing.
//
// Thread rule: called by the calendar handler's operations, with odb::storeMutex() held.
#pragma once

#include "base/value.h"

namespace domivo::handler::calendar {

// The entry a notice speaks of, as sent (new entries) or as stored before the change.
struct NoticeEntry {
  Value title;
  Value startTime;  // nothing when the notice carries no times
  Value endTime;
  Value startDate;
  Value endDate;  // nothing for appointments
  Value members;  // list of member names
  bool chore = false;
};

class ChangeNotices {
 public:
  // "calnewevent": a new appointment (with its times and start date) or repeating entry or list item
  // (with its start and end date, no times).
  void newEntry(const NoticeEntry& entry);
  // "changeevent": the entry as it now is, and its title, start time, members and free-form schedule
  // before the change.
  void changed(const NoticeEntry& now, const Value& oldTitle, const Value& oldStartTime, const Value& oldMembers,
               const Value& oldFreeForm, const Value& newFreeForm);
  // "deleteevent": the entry before its deletion or cancelled day.
  void deleted(const NoticeEntry& entry);
  // "moveevent": the entry and its new day.
  void moved(const NoticeEntry& entry, const Value& newDay);
  // "copyevent": the entry and the list of days it was copied to.
  void copied(const NoticeEntry& entry, const Value& days);
};

}  // namespace domivo::handler::calendar
