/*
 * Changes calendar entries in two steps: a plan function reads the stored entry, branches on its
 * type tag and fills an EntryPlan, and apply() then carries that plan out on the container. Plans
 * hold pointers to the stored records themselves, so applying an edit alters those records in
 * place. Notices about a change are built while planning, because the old values are gone once the
 * plan is applied. Saving, moving and copying share makeEntry() through planEntryUnder(), which
 * also picks the free key. Completing a chore is the exception: it writes directly, without a
 * plan.
 */
#include "domain/calendar/changes.h"

#include <string>
#include <utility>

#include "base/errors.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"

namespace domivo::domain::calendar {
namespace {

using records::ChoreObj;
using records::EventListObj;
using records::EventObj;
using records::EventPeriodObj;
using records::EventTypeObj;
using records::ListMakerItem;
using records::PlaceObj;

constexpr const char* kSimple = "SimpleEntry";
constexpr const char* kRepeating = "RepeatingEntry";
constexpr const char* kChore = "Chore";
constexpr const char* kListItem = "ListMakerItem";
constexpr const char* kWeekly = "1w";

// Groups the kinds whose period sits in eventPeriodArr. planSave() and planDelete() handle
// appointments first and return an empty plan for whatever is left outside this group.
bool isRepeatingKind(EntryKind kind) {
  return kind == EntryKind::kRepeating || kind == EntryKind::kChore || kind == EntryKind::kListItem;
}

// ---- records ----

Value typeOf(const Value& tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

// The one period of a repeating kind: (start date, start time, end date, end time, "", "1w", days).
Value weeklyPeriods(const EntryFields& e) {
  // periodOf() later reads element 0 of this list for the entry's times and dates, so the period
  // has to come first.
  return Value::newList({Value(std::make_shared<EventPeriodObj>(e.startDate, e.startTime, e.endDate,
                                                                e.endTime, "", kWeekly, e.repeatDays))});
}

// Anything that is no list becomes a fresh empty one, so addCancelledDay() has something to append
// to and makeEntry() passes on a list of excepted days in every case.
Value listOrEmpty(const Value& v) { return v.isList() ? v : Value::newList(); }

// The stored entry's timed reminder, or 0 (a list item's other reminder values, a record stored
// before the field existed).
Value reminderOf(const EventObj& entry) {
  return entry.hasField("reminder") ? records::timedReminder(entry.get("reminder")) : Value(0);
}

// A cancelled day: (day, start time, day, end time, "", repeat type, day selection).
RecordPtr cancelledDay(const Value& day, const Value& period, const Value& repeatType,
                       const Value& repeatDays) {
  // The day is both start and end date, so the period covers exactly that one day, while its times
  // are those of the entry's own period.
  const auto& p = *period.as<EventPeriodObj>();
  return std::make_shared<EventPeriodObj>(day, p.startTime(), day, p.endTime(), "", repeatType, repeatDays);
}

void addCancelledDay(EventObj& entry, RecordPtr day) {
  // The list must be written back after the append: when the entry held no list, listOrEmpty()
  // made a new one that the entry does not know yet.
  Value days = listOrEmpty(entry.get("exceptDates"));
  days.asList()->append(Value(std::move(day)));
  entry.set("exceptDates", days);  // assigning marks the entry changed
}

// The new record for the fields' tag, or nothing for a tag that creates no entry.
RecordPtr makeEntry(const EntryFields& e, const Value& id) {
  // The tag of the fields decides here, not that of a stored entry, which is how saving a
  // repeating entry can turn it into another kind.
  switch (e.kind()) {
    case EntryKind::kAppointment: {
      // An appointment lasts one day: its start date is passed as the end date too, and e.endDate
      // is ignored.
      auto period = std::make_shared<EventPeriodObj>(e.startDate, e.startTime, e.startDate, e.endTime);
      return std::make_shared<records::SimpleEntryObj>(
          e.title, e.title, typeOf(e.tag), Value(period), Value(std::make_shared<PlaceObj>(e.location, "")),
          "", e.members, id, e.comment, e.whoWith, e.dropOff, e.pickUp, records::timedReminder(e.reminder));
    }
    case EntryKind::kRepeating:
      return std::make_shared<records::RepeatingEntryObj>(
          e.title, e.title, typeOf(e.tag), weeklyPeriods(e),
          Value(std::make_shared<PlaceObj>(e.location, "")), "", e.members, id, e.comment, e.dropOff,
          e.pickUp, "", e.freeForm, listOrEmpty(e.exceptDates), records::timedReminder(e.reminder));
    // A list item takes the reminder as the form gave it, whereas the two kinds above reduce it
    // with timedReminder(). That is why reminderOf() has to convert it when a day of the item
    // becomes an appointment.
    case EntryKind::kListItem:
      return std::make_shared<ListMakerItem>(e.title, e.title, typeOf(e.tag), weeklyPeriods(e), e.members, id,
                                             "", Value(), e.freeForm, Value::newList(), e.points, Value(),
                                             e.track, e.carryover, e.invitation, e.holiday, e.reminder,
                                             e.category, e.displayFlag);
    // No chore is created from here; planSave() builds the replacement of an existing chore
    // itself. The null result makes planEntryUnder() answer None and store nothing.
    case EntryKind::kChore:
    case EntryKind::kOther:
      break;
  }
  return nullptr;
}

// ---- the container ----

// The period an entry's times and dates come from: eventPeriod of an appointment, else the first
// element of eventPeriodArr.
Value periodOf(const EventObj& entry, EntryKind kind) {
  if (kind == EntryKind::kAppointment) return entry.eventPeriod();
  return entry.get("eventPeriodArr").asList()->at(0);
}

// The entry as stored, for a notice: appointments without an end date.
EntrySummary summaryOf(const EventObj& entry, EntryKind kind) {
  const auto& p = *periodOf(entry, kind).as<EventPeriodObj>();
  EntrySummary n{entry.eventName(), p.startTime(), p.endTime(),
                 p.startDate(),     p.endDate(),   entry.usersArray()};
  // makeEntry() gives an appointment's period its start date as end date, so the value says
  // nothing new and is blanked for the notice.
  if (kind == EntryKind::kAppointment) n.endDate = Value();
  n.chore = kind == EntryKind::kChore;
  return n;
}

// The identifier's position in the list's order, or -1.
int64_t positionIn(const ValueList& order, const RecordPtr& record) {
  // Records are matched by pointer, not by content: a separate record with equal fields is not
  // found, and elements that are no records are passed over.
  for (size_t i = 0; i < order.size(); ++i) {
    const Value& held = order.items()[i];
    if (held.isRecord() && held.asRecord() == record) return static_cast<int64_t>(i);
  }
  return -1;
}

// Removes the record from every list of the container's orders; answers the position it had in the
// named list (-1 when it was not there or the list does not exist).
int64_t takeOutOfOrders(EventListObj& events, const RecordPtr& record, const Value& list) {
  int64_t remembered = -1;
  for (const auto& [name, order] : *events.categoryList().asMap()) {
    const ListPtr& items = order.asList();
    // The search starts again after each removal because the list may hold the record more than
    // once and pop() shifts what follows. For [A, B, A] in the named list, A is found at 0, which
    // is remembered, then at 1 in [B, A], which is not; [B] remains and the answer is 0.
    for (int64_t at = positionIn(*items, record); at != -1; at = positionIn(*items, record)) {
      if (name == list && remembered == -1) remembered = at;
      items->pop(at);
    }
  }
  return remembered;
}

// The new entry of e under the free key of t, in plan; answers the time value used, or nothing for a
// tag that creates no entry.
Value planEntryUnder(EntryPlan& plan, const EntryFields& e, const Value& t) {
  // The requested time value may be taken, so the free one that comes back is what counts. Its
  // text becomes both the storage key and the record's own identifier, and the caller gets the
  // value itself.
  Value used = plan.events->freeTimeValue(t);
  const Value id(used.str());
  RecordPtr record = makeEntry(e, id);
  if (!record) return Value();
  plan.stored.emplace_back(id, std::move(record));
  return used;
}

// The change notice of a repeating kind replaced by e, when anything it speaks of differs.
std::optional<EntryChange> changeOf(const EntrySummary& before, const Value& oldFreeForm,
                                    const EntryFields& e, bool chore) {
  // Only dates, times, members, title and free-form schedule count. A save that alters just the
  // location, comment or reminder is still carried out but gives no notice.
  if (before.endDate == e.endDate && before.startDate == e.startDate && before.members == e.members &&
      before.endTime == e.endTime && before.startTime == e.startTime && before.title == e.title &&
      oldFreeForm == e.freeForm) {
    return std::nullopt;
  }
  return EntryChange{EntrySummary{e.title, e.startTime, e.endTime, e.startDate, e.endDate, e.members, chore},
                     before.title,
                     before.startTime,
                     before.members,
                     oldFreeForm,
                     e.freeForm};
}

// The appointment a day of an entry becomes (moved or copied), without its day.
EntryFields appointmentOf(const EventObj& entry, const EventPeriodObj& p) {
  // The start date is left for the caller to set, as are the location and the who fields, which
  // not every kind of entry has. The tag is fixed to the appointment's, so makeEntry() takes its
  // appointment branch whatever the source was.
  EntryFields e;
  e.tag = kSimple;
  e.title = entry.eventName();
  e.startTime = p.startTime();
  e.endTime = p.endTime();
  e.members = entry.usersArray();
  e.comment = entry.comments();
  e.reminder = reminderOf(entry);
  return e;
}

}  // namespace

// Tags are compared exactly, including case; a tag that is no string or matches none of the four
// is kOther, which the plan functions leave alone.
EntryKind kindOfTag(const Value& tag) {
  if (!tag.isString()) return EntryKind::kOther;
  const std::string& t = tag.asString();
  if (t == kSimple) return EntryKind::kAppointment;
  if (t == kRepeating) return EntryKind::kRepeating;
  if (t == kChore) return EntryKind::kChore;
  if (t == kListItem) return EntryKind::kListItem;
  return EntryKind::kOther;
}

// The result shares the stored record, so setting a field through it changes the container's entry
// at once.
std::shared_ptr<EventObj> storedEntry(const EventListObj& events, const Value& id) {
  return events.eventList().asMap()->get(id).as<EventObj>();
}

// The notices (created, changed, deleted, moved) are not counted, since they write nothing. A new
// kind of change added to EntryPlan must be tested here as well, or apply() would skip a plan
// holding only that.
bool EntryPlan::empty() const {
  return erased.empty() && unordered.empty() && stored.empty() && !reordered && !edited && !redated &&
         cancelled.empty();
}

void apply(StoreToken&, const EntryPlan& plan) {
  // Returning here keeps a container that nothing happened to from being marked changed.
  if (plan.empty()) return;
  EventListObj& events = *plan.events;
  int64_t position = -1;
  // The old record has to leave the orders before its replacement is added below, as this is where
  // its position is learned. The position stays -1 when the old record was not in fromList.
  if (plan.reordered) position = takeOutOfOrders(events, plan.reordered->replaced, plan.reordered->fromList);
  // These records are going away without a successor, so no list is named and the position is of
  // no interest.
  for (const RecordPtr& record : plan.unordered) takeOutOfOrders(events, record, Value());
  for (const Value& key : plan.erased) events.eventList().asMap()->erase(key);
  // Storing comes after erasing, so a key that appeared in both would end up with the new record.
  // A replaced list item or chore is stored under its existing key without being erased first.
  for (const auto& [key, record] : plan.stored) events.addEvent(key, Value(record));
  if (plan.reordered)
    events.addCategoryList(plan.reordered->toList, Value(plan.reordered->replacement), position);
  for (const auto& [entry, day] : plan.cancelled) addCancelledDay(*entry, day);
  if (const auto& edit = plan.edited) {
    // The entry, its period and its place are separate records, each changed through its own
    // pointer. The title goes into both name and description, as makeEntry() does for a new
    // appointment.
    EventObj& entry = *edit->entry;
    entry.setEventName(edit->title);
    entry.setEventDesc(edit->title);
    edit->period->setStartTime(edit->startTime);
    edit->period->setEndTime(edit->endTime);
    edit->place->setLocation(edit->location);
    entry.setUsersArray(edit->members);
    entry.setComments(edit->comment);
    entry.set("whoWith", edit->whoWith);
    entry.set("whoDropsOff", edit->dropOff);
    entry.set("whoPicksUp", edit->pickUp);
    entry.set("reminder", edit->reminder);
  }
  if (plan.redated) plan.redated->period->setStartDate(plan.redated->day);
  // The container is marked even when only a record inside it was altered, as with an edit or a
  // new date.
  events.markChanged();
}

// ---- saving ----

NewEntryPlan planNewEntry(const records::EventListPtr& events, const EntryFields& e, const Value& t) {
  NewEntryPlan plan{EntryPlan(events), Value()};
  plan.used = planEntryUnder(plan.changes, e, t);
  // For a tag that creates no entry the plan stays empty and carries no created notice, so a
  // caller can tell by the None in used.
  if (plan.used.isNone()) return plan;
  EntrySummary n{e.title, Value(), Value(), e.startDate, e.endDate, e.members};
  // The notice differs by kind: an appointment reports its times and no end date, the others
  // report both dates and leave the times None.
  if (e.kind() == EntryKind::kAppointment) {
    n.startTime = e.startTime;
    n.endTime = e.endTime;
    n.endDate = Value();
  }
  plan.changes.created = std::move(n);
  return plan;
}

SavePlan planSave(const records::EventListPtr& events, const SaveRequest& request) {
  SavePlan plan{EntryPlan(events), Value()};
  EntryPlan& changes = plan.changes;
  const EntryFields& e = request.fields;
  const auto entry = storedEntry(*events, request.id);
  const Value storedTag = entry->typeTag();
  // The stored entry's kind picks the branch, not the tag the form sends; that tag matters only
  // where a repeating entry is replaced through makeEntry().
  const EntryKind kind = kindOfTag(storedTag);

  if (kind == EntryKind::kAppointment) {
    auto period = entry->eventPeriod().as<EventPeriodObj>();
    if (period->startDate() != e.startDate) return plan;  // a change of day goes through MoveEvent
    auto place = entry->eventPlace().as<PlaceObj>();
    // With keepReminder the form's value is ignored and the stored one is written back, so apply()
    // can set the field in either case.
    const Value reminder = e.keepReminder ? reminderOf(*entry) : records::timedReminder(e.reminder);
    changes.edited = EntryPlan::AppointmentEdit{entry,     period,     place,     e.title,   e.startTime,
                                                e.endTime, e.location, e.members, e.comment, e.whoWith,
                                                e.dropOff, e.pickUp,   reminder};
    // Read now for the notice, because apply() overwrites these same records.
    const Value oldTitle = entry->eventName(), oldStart = period->startTime(), oldEnd = period->endTime();
    const Value oldMembers = entry->usersArray();
    // Location, comment, reminder and the who fields are saved by the edit above but do not by
    // themselves cause a notice.
    if (oldEnd != e.endTime || oldStart != e.startTime || oldTitle != e.title || oldMembers != e.members) {
      changes.changed =
          EntryChange{EntrySummary{e.title, e.startTime, Value(), e.startDate, Value(), e.members},
                      oldTitle,
                      oldStart,
                      oldMembers,
                      Value(),
                      Value()};
    }
    return plan;
  }
  if (!isRepeatingKind(kind)) return plan;

  const EntrySummary before = summaryOf(*entry, kind);
  const Value oldFreeForm = entry->get("freeFormSchedule");
  // The cancelled days are not part of the form; each branch below hands them to the replacement,
  // or days already cancelled would show up again.
  const Value keptDays = entry->get("exceptDates");

  if (kind == EntryKind::kRepeating) {
    // Replaced by a new entry under a new key (of whatever kind the form now names).
    EntryFields replacement = e;
    replacement.exceptDates = keptDays;
    if (e.keepReminder) replacement.reminder = reminderOf(*entry);
    plan.used = planEntryUnder(changes, replacement, request.t);
    changes.erased.push_back(request.id);
    changes.changed = changeOf(before, oldFreeForm, e, false);
    return plan;
  }

  // Unlike a repeating entry, list items and chores keep their identifier and storage key, so
  // plan.used stays None for them.
  const Value keptId = entry->eventID();
  if (kind == EntryKind::kListItem) {
    // The display flag comes from the stored item, not from the form's fields, so saving does not
    // reset it.
    const Value keptDisplay = entry->get("displayFlag");
    auto item = std::make_shared<ListMakerItem>(
        e.title, e.description, typeOf(Value(kListItem)), weeklyPeriods(e), e.members, keptId, e.comment,
        Value(), e.freeForm, keptDays, e.points, Value(), e.track, e.carryover, e.invitation, e.holiday,
        e.reminder, e.category, keptDisplay, "", e.details, "0");
    changes.stored.emplace_back(request.id, item);
    // The new record takes the old one's place in the category orders: out of listBefore, into the
    // form's category, at the position it had. Without this the orders would still point to the
    // replaced record.
    changes.reordered = EntryPlan::Reorder{entry, item, request.listBefore, e.category};
    changes.changed = changeOf(before, oldFreeForm, e, false);
    return plan;
  }

  auto chore = std::make_shared<ChoreObj>(e.title, "", typeOf(storedTag), weeklyPeriods(e), e.members, keptId,
                                          e.comment, Value(), e.freeForm, keptDays, 1, Value(), 0, 0);
  changes.stored.emplace_back(request.id, std::move(chore));
  changes.changed = changeOf(before, oldFreeForm, e, true);
  return plan;
}

// ---- deleting ----

DeletePlan planDelete(const records::EventListPtr& events, const DeleteRequest& request) {
  DeletePlan plan{EntryPlan(events), false};
  EntryPlan& changes = plan.changes;
  const auto entry = storedEntry(*events, request.id);
  const EntryKind kind = kindOfTag(entry->typeTag());

  // An appointment is one day only, so it is erased whatever scope was asked for; the scope is
  // looked at only for the repeating kinds.
  if (kind == EntryKind::kAppointment) {
    changes.deleted = summaryOf(*entry, kind);
    changes.erased.push_back(request.id);
    return plan;
  }
  if (!isRepeatingKind(kind) || request.scope == DeleteScope::kNeither) return plan;

  changes.deleted = summaryOf(*entry, kind);
  const Value period = periodOf(*entry, kind);
  // One day is dropped by adding a cancelled period to the entry, which itself stays stored. For a
  // list item that period has a blank repeat type and day selection; a repeating entry or chore
  // passes on those of its own period.
  if (request.scope == DeleteScope::kOneDay) {
    if (kind == EntryKind::kListItem) {
      changes.cancelled.emplace_back(entry, cancelledDay(request.day, period, "", ""));
    } else {
      const auto& p = *period.as<EventPeriodObj>();
      changes.cancelled.emplace_back(entry,
                                     cancelledDay(request.day, period, p.repeatType(), p.repeatDays()));
    }
    return plan;
  }
  changes.erased.push_back(request.id);
  if (kind == EntryKind::kListItem) {
    // Erasing the key removes the item from the event list alone; it must leave the category
    // orders too, or they would keep holding it.
    changes.unordered.push_back(entry);
    plan.answerIdentifier = true;
  }
  return plan;
}

// ---- moving and copying ----

EntryPlan planMove(const records::EventListPtr& events, const MoveRequest& request) {
  EntryPlan plan{events};
  const auto entry = storedEntry(*events, request.id);
  const EntryKind kind = kindOfTag(entry->typeTag());

  if (kind == EntryKind::kAppointment) {
    plan.moved = EntryMove{summaryOf(*entry, kind), request.newDay};
    // An appointment keeps its record and key and merely gets a new start date, so request.oldDay
    // and request.t play no part.
    plan.redated = EntryPlan::Redate{entry->eventPeriod().as<EventPeriodObj>(), request.newDay};
    return plan;
  }
  if (kind != EntryKind::kRepeating && kind != EntryKind::kListItem) return plan;

  plan.moved = EntryMove{summaryOf(*entry, kind), request.newDay};
  const Value period = periodOf(*entry, kind);
  // Moving one day of a series splits it off. Moving 5/7/2003 to 5/8/2003 plans a new appointment
  // on 5/8/2003 and a cancelled period from 5/7/2003 to 5/7/2003; the series goes on otherwise
  // unchanged.
  EntryFields e = appointmentOf(*entry, *period.as<EventPeriodObj>());
  e.startDate = request.newDay;
  // For a list item the location and the who fields stay unset; copySource() makes the same
  // distinction.
  if (kind == EntryKind::kRepeating) {
    e.location = entry->eventPlace().as<PlaceObj>()->location();
    e.dropOff = entry->get("whoDropsOff");
    e.pickUp = entry->get("whoPicksUp");
  }
  // The appointment and the cancelled day are stored together: the day is never cancelled without
  // the appointment that replaces it.
  planEntryUnder(plan, e, request.t);
  plan.cancelled.emplace_back(entry, cancelledDay(request.oldDay, period, "", ""));
  return plan;
}

CopySource copySource(const EventListObj& events, const Value& id) {
  const auto entry = storedEntry(events, id);
  const Value tag = entry->typeTag();
  const EntryKind kind = kindOfTag(tag);
  // Chores and unknown kinds are refused before any field is read, so a caller gets an exception
  // here rather than the empty plan the other functions return.
  if (kind != EntryKind::kAppointment && kind != EntryKind::kRepeating && kind != EntryKind::kListItem) {
    throw AttributeError("a " + tag.str() + " entry has no attribute 'eventPlace'");
  }
  CopySource source;
  source.appointment = appointmentOf(*entry, *periodOf(*entry, kind).as<EventPeriodObj>());
  EntryFields& e = source.appointment;
  if (kind != EntryKind::kListItem) {
    e.location = entry->eventPlace().as<PlaceObj>()->location();
    e.dropOff = entry->get("whoDropsOff");
    e.pickUp = entry->get("whoPicksUp");
  }
  // Only an appointment supplies whoWith; makeEntry() stores that field for appointments but not
  // for repeating entries.
  if (kind == EntryKind::kAppointment) e.whoWith = entry->get("whoWith");
  source.entry = summaryOf(*entry, kind);
  return source;
}

NewEntryPlan planCopyDay(const records::EventListPtr& events, const CopySource& source, const Value& day,
                         const Value& t) {
  NewEntryPlan plan{EntryPlan(events), Value()};
  // Working on a copy leaves the source untouched, so one CopySource can be planned onto several
  // days. Unlike planNewEntry(), no created notice is set; source.entry describes what was copied.
  EntryFields e = source.appointment;
  e.startDate = day;
  plan.used = planEntryUnder(plan.changes, e, t);
  return plan;
}

// ---- journal entries and chores ----

NewEntryPlan planJournalEntry(const records::EventListPtr& events, const JournalRequest& r, const Value& t) {
  // The free time value serves unchanged as both key and identifier, where planEntryUnder() turns
  // it into text first. The journal is built here because makeEntry() has no branch for it.
  NewEntryPlan plan{EntryPlan(events), events->freeTimeValue(t)};
  auto period = std::make_shared<EventPeriodObj>(r.startDate, r.startTime, r.endDate, "", "", kWeekly, "");
  auto journal = std::make_shared<records::Journal>(r.title, r.description, typeOf(r.tag),
                                                    Value::newList({Value(period)}), r.members, plan.used, "",
                                                    Value(), "", Value::newList(), r.fromWho, 1);
  plan.changes.stored.emplace_back(plan.used, std::move(journal));
  return plan;
}

// Takes effect at once, with no plan to apply, and therefore has to mark both the chore and the
// container changed itself.
void completeChore(StoreToken&, EventListObj& events, const ChoreCompletion& c) {
  auto chore = events.eventList().asMap()->get(c.id).as<ChoreObj>();
  chore->setChoreCompleted(c.day, c.member, c.flag);
  chore->markChanged();
  events.markChanged();
}

}  // namespace domivo::domain::calendar
