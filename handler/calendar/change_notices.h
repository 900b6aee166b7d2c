// The calendar's change notices: what the entry operations tell the family when an entry is made,
// changed, deleted, moved or copied. One function per notice kind, each taking what that notice is
// sent with; each composes the members' e-mail and text messages and posts them to the mail outbox.
// A notice never fails the entry operation that sent it.
//
// Thread rule: called by the calendar handler's operations, with odb::storeMutex() held.
#pragma once

#include "applog/app_log.h"
#include "base/value.h"
#include "domain/calendar/changes.h"
#include "handler/calendar/mail_outbox.h"
#include "odb/store.h"

namespace domivo::handler::calendar {

// The entry a notice speaks of, as sent (new entries) or as stored before the change.
using NoticeEntry = domain::calendar::EntrySummary;

class ChangeNotices {
 public:
  // outbox: where the messages go (null: nowhere); log: the calendar's application log. Both outlive
  // this object.
  ChangeNotices(MailOutbox* outbox, applog::Log& log) : outbox_(outbox), log_(log) {}

  // "calnewevent": a new appointment (with its times and start date) or repeating entry or list item
  // (with its start and end date, no times).
  void newEntry(const NoticeEntry& entry) REQUIRES(odb::storeMutex());
  // "changeevent": the entry as it now is, and its title, start time, members and free-form schedule
  // before the change.
  void changed(const NoticeEntry& now, const Value& oldTitle, const Value& oldStartTime,
               const Value& oldMembers, const Value& oldFreeForm, const Value& newFreeForm)
      REQUIRES(odb::storeMutex());
  // "deleteevent": the entry before its deletion or cancelled day.
  void deleted(const NoticeEntry& entry) REQUIRES(odb::storeMutex());
  // "moveevent": the entry and its new day.
  void moved(const NoticeEntry& entry, const Value& newDay) REQUIRES(odb::storeMutex());
  // "copyevent": the entry and the list of days it was copied to.
  void copied(const NoticeEntry& entry, const Value& days) REQUIRES(odb::storeMutex());

 private:
  // What a notice kind adds to the entry.
  struct Change {
    Value copymovedate;   // "copyevent": the list of days; "moveevent": the new day; "changeevent": old title
    Value changStime;     // "changeevent": the old start time
    Value changUser;      // "changeevent": the old members
    Value changfreeform;  // "changeevent": the old free-form schedule
    Value freeform;       // "changeevent": the new free-form schedule
  };

  // Composes the notice of kind mailtype for each member of the entry who takes it now, and posts
  // the members' e-mail and text messages. Never throws: a failure ends the notice with a log line.
  void mailformat(const char* mailtype, const NoticeEntry& entry, const Change& change)
      REQUIRES(odb::storeMutex());

  // ---- constant after construction ----
  MailOutbox* outbox_;
  applog::Log& log_;
};

}  // namespace domivo::handler::calendar
