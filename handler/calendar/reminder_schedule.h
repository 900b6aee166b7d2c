// When the service itself reminds the family: the reminder leads an entry can carry, the moment each
// occurrence's reminder is due, the members' digest times, and the store's record of what was sent.
//
// An entry's reminder is kept in its "Reminder" field as one of the lead texts below (the iCalendar
// trigger of the lead, so a feed can carry it as it stands). Every other value a client keeps there
// (0, 1, "Birthday", "Anniversary", any other text) means "no timed reminder" and keeps its own
// meaning for the clients and the yearly dates. A reminder goes to each member of the entry.
//
// The record of what was sent lives under the root key "reminderLog": a record of its own (a
// PersistentMapping) with "lastRound" (the moment up to which the service has looked, in seconds) and
// "sent" (key -> the moment it was due).
// Keys are "<entry id>|<MM/DD/YYYY>|<member, lower case>" for reminders and
// "digest|<member, lower case>|<MM/DD/YYYY>" for daily digests.
//
// Thread rule: the functions that read or change the store REQUIRE odb::storeMutex() held; the others
// keep no state.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "handler/calendar/reminder_mail.h"
#include "odb/store.h"
#include "records/calendar/event_obj.h"

namespace domivo::handler::calendar {

struct ReminderLead {
  const char* text;  // as kept in "Reminder"
  int minutes;       // before the start (minute leads)
  int days;          // before the start, same wall-clock time (day leads)
  const char* label;
};

// The leads an entry can carry, in the order of the records' trigger texts; "no reminder" is any
// other value.
inline constexpr ReminderLead kReminderLeads[] = {
    {records::kReminderTriggers[0], 0, 0, "At the time"},
    {records::kReminderTriggers[1], 10, 0, "10 minutes before"},
    {records::kReminderTriggers[2], 60, 0, "1 hour before"},
    {records::kReminderTriggers[3], 0, 1, "1 day before"},
    {records::kReminderTriggers[4], 0, 7, "1 week before"},
};
static_assert(std::size(kReminderLeads) == std::size(records::kReminderTriggers));

// The lead a "Reminder" value names, or nothing (no timed reminder).
std::optional<ReminderLead> reminderLeadOf(const Value& reminder);
std::optional<ReminderLead> reminderLeadOf(std::string_view reminder);

// The moment (seconds since 1970) the reminder of an occurrence on date (month/day/year) at startTime
// ("h:mmX", local time) with lead is due: minute leads before the start, day leads on the day that
// many days earlier at the same wall-clock time. Nothing when the date or time cannot be read.
std::optional<double> reminderMoment(std::string_view date, std::string_view startTime,
                                     const ReminderLead& lead);

// One reminder of one occurrence for one member.
struct DueReminder {
  std::string entryId;
  std::string date;  // MM/DD/YYYY of the occurrence
  Value member;      // the name as the family typed it
  double due = 0;
  ReminderLine line;

  std::string key() const;
};

// A span of local months, first to last.
struct ReminderMonths {
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  bool operator==(const ReminderMonths&) const = default;
};
// The months whose occurrences can have a reminder due in (after, upTo]: from after's month to the
// month of upTo plus the longest lead.
ReminderMonths monthsFor(double after, double upTo);

// The reminders of every occurrence in the months, in the order of their moments: the occurrences of
// the family's entries with a lead and a start time (holiday list items left out), one per member of
// the entry. None when the store has no family or no event container. The month queries write their
// own line for an entry they cannot read, so a caller asking often keeps the answer while no record
// changed (Record::changeGeneration()). REQUIRES: odb::storeMutex() held.
std::vector<DueReminder> reminderMoments(const ReminderMonths& months);

// Those of moments due in (after, upTo].
std::vector<DueReminder> dueBetween(const std::vector<DueReminder>& moments, double after, double upTo);

// Every reminder due in (after, upTo]. REQUIRES: odb::storeMutex() held.
std::vector<DueReminder> remindersDue(double after, double upTo);

// The moment of the member's daily digest on the local day of `day`: the one time of their
// "mailtimeval" on a day it lists, or the first minute inside a window of two times. Nothing when the
// day is not listed or the setting cannot be read.
std::optional<double> digestMoment(const Value& reminderEntry, double day);

// The digest key of a member on the local day of `day`.
std::string digestKey(const Value& member, double day);

// ---- the record of what was sent (REQUIRES: odb::storeMutex() held) ----
// The moment up to which the last round looked; nothing before the first round.
std::optional<double> lastRound() REQUIRES(odb::storeMutex());
bool wasSent(const std::string& key) REQUIRES(odb::storeMutex());
// Records the keys as sent and the round's moment; keys due before `forgetBefore` are forgotten.
// Marks the record changed; the caller commits.
void recordRound(const std::vector<std::pair<std::string, double>>& sent, double round, double forgetBefore)
    REQUIRES(odb::storeMutex());

}  // namespace domivo::handler::calendar
