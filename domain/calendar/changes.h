// The calendar's entry changes as plan-and-apply: saving a new or stored entry, deleting a whole
// series or cancelling one day of it, moving one day of an entry to an appointment of its own, copying
// an entry to other days, journal entries and chore completion.
//
// A plan function reads the event container and the typed request and decides everything: which
// records are created (built in the plan, not yet stored), which are changed and how, which are
// removed, and what the family is told. It changes nothing, so a request that fails while it is
// planned (a missing identifier, an entry that cannot be read) leaves the store and the records in
// memory untouched. apply() then makes the planned changes in memory; nothing it does can fail on a
// sound plan. The caller commits afterwards, once per plan: the object store cannot roll back
// records changed in memory, so nothing may fail between the first change and the commit.
//
// Identifiers: a new entry's identifier is the text of a time value (Value(t).str(), twelve
// significant digits, as the container's keys are); a journal entry is keyed by the number itself.
// Storing under a key already in use would silently replace another entry, so a new entry's time
// value is stepped by EventListObj::kIdentifierStep until its key is free, and the value actually used
// is what callers continue from.
//
// Field values (titles, times, member lists, ...) are Values because the records store them as
// given; the requests say which field is which.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/value.h"
#include "domain/store_token.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/event_parts.h"

namespace domivo::domain::calendar {

// The kinds of entry by their type tag.
enum class EntryKind { kAppointment, kRepeating, kChore, kListItem, kOther };
EntryKind kindOfTag(const Value& tag);  // "SimpleEntry", "RepeatingEntry", "Chore", "ListMakerItem"

// The stored entry under id; KeyError when there is none, TypeError when it is no entry record.
std::shared_ptr<records::EventObj> storedEntry(const records::EventListObj& events, const Value& id);

// What an entry form sets. Fields a kind does not use stay as they are here.
struct EntryFields {
  Value title, tag, startDate, startTime, endTime, location = "", members, comment = "";
  Value whoWith = "", dropOff = "", pickUp = "";
  // The repeating kinds: the schedule.
  Value endDate = "", repeatDays = "", freeForm = "";
  Value exceptDates;  // list of cancelled-day periods, or nothing for none
  // A list item keeps its reminder value as given. An appointment or repeating entry keeps only a
  // timed reminder (records/calendar/event_obj.h); any other value stores none. keepReminder: the
  // request says nothing of the reminder, so a stored appointment or repeating entry keeps its own.
  Value reminder = 0;
  bool keepReminder = false;
  // List items only.
  Value description, track = 0, carryover = 0, invitation = 0, holiday = 0, points = 1;
  Value category, displayFlag = 0, details = "";

  EntryKind kind() const { return kindOfTag(tag); }
};

// An entry as a notice speaks of it: as sent (new entries) or as stored before the change.
struct EntrySummary {
  Value title;
  Value startTime;  // nothing when the notice carries no times
  Value endTime;
  Value startDate;
  Value endDate;  // nothing for appointments
  Value members;  // list of member names
  bool chore = false;
};

// A change the family is told of: the entry as it now is, and what it was.
struct EntryChange {
  EntrySummary now;
  Value oldTitle, oldStartTime, oldMembers, oldFreeForm, newFreeForm;
};

// One day of an entry moved to an appointment of its own.
struct EntryMove {
  EntrySummary before;
  Value newDay;
};

// What one change does to the event container, in the order apply() does it, and what the family is
// told once it is stored.
struct EntryPlan {
  explicit EntryPlan(records::EventListPtr changedContainer = nullptr)
      : events(std::move(changedContainer)) {}

  records::EventListPtr events;  // the container changed

  // Removed from the container, by key.
  std::vector<Value> erased;
  // Taken out of every list's item order (the list items among the erased or replaced records).
  std::vector<RecordPtr> unordered;
  // Stored under their keys: a key already held is replaced in place (the views keep their order),
  // any other is added after the stored entries.
  std::vector<std::pair<Value, RecordPtr>> stored;
  // A stored list item replaced: its replacement takes the old record's position in the order of
  // fromList (appended when the old one was not there), in the order of toList.
  struct Reorder {
    RecordPtr replaced, replacement;
    Value fromList, toList;
  };
  std::optional<Reorder> reordered;
  // A stored appointment changed in place (the record of the edited entry).
  struct AppointmentEdit {
    std::shared_ptr<records::EventObj> entry;
    std::shared_ptr<records::EventPeriodObj> period;
    std::shared_ptr<records::PlaceObj> place;
    Value title, startTime, endTime, location, members, comment, whoWith, dropOff, pickUp;
    Value reminder;  // the timed reminder or 0
  };
  std::optional<AppointmentEdit> edited;
  // A stored appointment given another day.
  struct Redate {
    std::shared_ptr<records::EventPeriodObj> period;
    Value day;
  };
  std::optional<Redate> redated;
  // Cancelled days added to stored entries (each a period record of the day).
  std::vector<std::pair<std::shared_ptr<records::EventObj>, RecordPtr>> cancelled;

  // What the family is told.
  std::optional<EntrySummary> created, deleted;
  std::optional<EntryChange> changed;
  std::optional<EntryMove> moved;

  // True when the plan changes nothing (then there is nothing to apply or commit).
  bool empty() const;
};

// Makes the planned changes in memory and marks the container changed. The caller commits.
void apply(StoreToken& store, const EntryPlan& plan);

// ---- saving ----

// A new entry of fields.tag (an appointment, repeating entry or list item) under the free key of
// time value t. `used` is the time value whose text keys it, or nothing when the tag makes no entry
// (the plan is then empty).
struct NewEntryPlan {
  EntryPlan changes;
  Value used;
};
NewEntryPlan planNewEntry(const records::EventListPtr& events, const EntryFields& fields, const Value& t);

// A change of the stored entry under id, whose kind decides how fields were read:
//  - an appointment is changed in place, unless fields name another day (a change of day is a
//    move): then nothing changes;
//  - a repeating entry is replaced by a new entry of fields.tag under the free key of t (keeping its
//    cancelled days, and its reminder when fields.keepReminder); a tag that makes no entry only
//    removes it;
//  - a list item is replaced in place, keeping its identifier, cancelled days and display flag, and
//    takes the old item's position in the order of listBefore (the list the form was opened on);
//  - a chore is replaced in place, keeping its identifier and cancelled days.
// `used` is the new key's time value of a replaced repeating entry, else nothing.
struct SaveRequest {
  Value id;
  EntryFields fields;
  Value t;           // time value the new key of a replaced repeating entry starts from
  Value listBefore;  // list items: the list the item was in
};
struct SavePlan {
  EntryPlan changes;
  Value used;
};
SavePlan planSave(const records::EventListPtr& events, const SaveRequest& request);

// ---- deleting ----

// Which part of a repeating kind a deletion takes.
enum class DeleteScope {
  kWholeSeries,  // the entry itself
  kOneDay,       // the day only: it becomes a cancelled day of the entry
  kNeither,      // a scope the calendar does not know: only appointments are deleted
};
struct DeleteRequest {
  Value id;
  Value day;  // the occurrence's day, for kOneDay
  DeleteScope scope = DeleteScope::kNeither;
};
// An appointment is deleted whatever the scope. A repeating entry, chore or list item loses its day or
// the whole series; a whole list item also leaves every list's order (answerIdentifier: the caller
// answers its identifier). Any other kind, or kNeither for the repeating kinds, changes nothing.
struct DeletePlan {
  EntryPlan changes;
  bool answerIdentifier = false;
};
DeletePlan planDelete(const records::EventListPtr& events, const DeleteRequest& request);

// ---- moving and copying ----

// One day of an entry to another day. An appointment changes its day; a repeating entry or list item
// gains an appointment on newDay (keyed by the free key of t, with the entry's timed reminder) and
// loses oldDay. Other kinds: nothing.
struct MoveRequest {
  Value id, newDay, oldDay;
  Value t;  // time value the new appointment's key starts from
};
EntryPlan planMove(const records::EventListPtr& events, const MoveRequest& request);

// What a copy of the stored entry under id to other days is made of: the appointment each day gets
// (with the entry's timed reminder), and the entry as the notice speaks of it. AttributeError for a chore or
// any kind that has no place.
struct CopySource {
  EntryFields appointment;  // its startDate is set by each day's plan
  EntrySummary entry;
};
CopySource copySource(const records::EventListObj& events, const Value& id);
// One day of a copy: the appointment on day under the free key of t (told to nobody: the copy's one
// notice names all its days).
NewEntryPlan planCopyDay(const records::EventListPtr& events, const CopySource& source, const Value& day,
                         const Value& t);

// ---- journal entries and chores ----

struct JournalRequest {
  Value title, tag, startDate, endDate, startTime, members, description, fromWho;
};
// The journal entry under the free time value of t, keyed by the number itself (`used`).
NewEntryPlan planJournalEntry(const records::EventListPtr& events, const JournalRequest& request,
                              const Value& t);

// The chore under id marked done (or not, by flag) by member on day. KeyError when there is no entry
// under id, TypeError when it is no chore. The caller commits.
struct ChoreCompletion {
  Value id, day, member, flag;
};
void completeChore(StoreToken& store, records::EventListObj& events, const ChoreCompletion& completion)
    REQUIRES(odb::storeMutex());

}  // namespace domivo::domain::calendar
