// The calendar handler's entry changes: saving, deleting, moving and copying entries, journal entries,
// chore completion, remembered locations, members' activities and the date script.
//
// An entry change reads the client's values into a typed request, has the calendar's domain plan it
// (domain/calendar/changes.h: every decision, every record built, nothing changed), then applies the
// plan, commits once and tells the family. A short or malformed value array, or an entry that cannot
// be read, fails while the request is read or planned, before any record is touched.
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/errors.h"
#include "domain/calendar/activities.h"
#include "domain/calendar/changes.h"
#include "domain/store_token.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/root_keys.h"
#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/location/location_history_obj.h"
#include "records/location/location_obj.h"
#include "records/record_ops.h"
#include "records/root_keys.h"

namespace domivo::handler::calendar {
namespace {

using domain::calendar::CopySource;
using domain::calendar::DeletePlan;
using domain::calendar::DeleteRequest;
using domain::calendar::DeleteScope;
using domain::calendar::EntryFields;
using domain::calendar::EntryKind;
using domain::calendar::EntryPlan;
using domain::calendar::EntrySummary;
using domain::calendar::JournalRequest;
using domain::calendar::kindOfTag;
using domain::calendar::MoveRequest;
using domain::calendar::NewEntryPlan;
using domain::calendar::SavePlan;
using domain::calendar::SaveRequest;
using records::EventListObj;

// This unit's failure edge: its error lines share no frame, so each is named whole.
constexpr FailureEdge kEdge{Report::kLog, ""};

// Failure lines this unit writes.
constexpr const char* kSaveEventError = "error :  class   calendarHandler ; method  SaveEvent ;";
constexpr const char* kSaveRepeatingError =
    "error :  class  calendarHandler ; method  SaveEvent ; eventtype  repeating entry ;";
constexpr const char* kSaveListItemError =
    "error :   class   calendarHandler ; method  SaveEvent ; eventtype  listmakeritem ;";
constexpr const char* kSaveChoreError =
    "error :  class  calendarHandler ; method SaveEvent ; eventtype  chore ;";
constexpr const char* kCreateError = "error :  class  calendarHandler ; method createNewEvent ;";
constexpr const char* kInlineSaveError = "error :  class : calendarHandler  method name :inlineSaveEvent";
constexpr const char* kDeleteError = "error :  class  calendarHandler ; method DeleteEvent ;";
constexpr const char* kMoveError = "error :  class  calendarHandler ;  method MoveEvent ;";
constexpr const char* kCopyError = "error :  class  calendarHandler ;  method copyevent ;";
constexpr const char* kCopyDayError = "error :  class   calendarHandler ; method copy event ;";
constexpr const char* kJournalError = "error :  class   calendarHandler ;  method  saveJournalEntry ";
constexpr const char* kGetLocationHistoryError =
    "error :  class  calendarHandler ;  method  getLocationHistory ;";
constexpr const char* kAddLocationHistoryError =
    "error :  class   calendarHandler ; method addLocationHistory ;";
constexpr const char* kAddLocationError = "error : class  calendar handler ; method   addLocation ;";
constexpr const char* kGetLocationError = "error : class  calendar handler ; method   getLocation ;";
constexpr const char* kGetActivitiesError = "error : class   calendar handler ;method   getActivities ;";

constexpr const char* kNewEntryId = "0";
constexpr const char* kNow = "None";

// Positions in an event value array.
enum EventValue : int64_t {
  kTitle = 0,
  kTag = 1,
  kStartDate = 2,
  kStartTime = 3,
  kEndTime = 4,
  kLocation = 5,
  kMembers = 6,
  kIdentifier = 7,
  kComment = 8,
  kWhoWith = 9,
  kDropOff = 10,
  kPickUp = 11,
  kEndDate = 12,
  kRepeatDays = 13,
  kFreeForm = 14,
  kDescription = 15,
  kTrack = 16,
  kCarryover = 17,
  kInvitation = 18,
  kHoliday = 19,
  kReminder = 20,
  kPoints = 21,
  kCategory = 22,
  kCategoryOverride = 23,
  kDetails = 24,
};

// Positions in a journal value array.
enum JournalValue : int64_t {
  kJournalTitle = 0,
  kJournalTag = 1,
  kJournalStartDate = 2,
  kJournalEndDate = 3,
  kJournalStartTime = 4,
  kJournalMembers = 5,
  kJournalDescription = 6,
  kJournalFromWho = 7,
};

bool isScheduled(EntryKind kind) {
  return kind == EntryKind::kRepeating || kind == EntryKind::kChore || kind == EntryKind::kListItem;
}

// Reads an event value array: positions 0 to 11 always, the schedule (12 to 14) for the repeating
// kinds and the list fields (15 to 22, 23 and 24 when present) for list items, as `readAs` says.
// Appointments and repeating entries read the reminder (20) when the array reaches it; a shorter
// array says nothing of it, and a stored entry keeps its own. IndexError when a position the kind
// needs is missing.
EntryFields readEventValues(const ValueList& v, EntryKind readAs) {
  EntryFields e;
  e.title = v.at(kTitle);
  e.tag = v.at(kTag);
  e.startDate = v.at(kStartDate);
  e.startTime = v.at(kStartTime);
  e.endTime = v.at(kEndTime);
  e.location = v.at(kLocation);
  e.members = v.at(kMembers);
  e.comment = v.at(kComment);
  e.whoWith = v.at(kWhoWith);
  e.dropOff = v.at(kDropOff);
  e.pickUp = v.at(kPickUp);
  if (isScheduled(readAs)) {
    e.endDate = v.at(kEndDate);
    e.repeatDays = v.at(kRepeatDays);
    e.freeForm = v.at(kFreeForm);
  }
  if (readAs == EntryKind::kAppointment || readAs == EntryKind::kRepeating) {
    if (v.size() > static_cast<size_t>(kReminder)) {
      e.reminder = v.at(kReminder);
    } else {
      e.keepReminder = true;
    }
  }
  if (readAs == EntryKind::kListItem) {
    e.description = v.at(kDescription);
    e.track = v.at(kTrack);
    e.carryover = v.at(kCarryover);
    e.invitation = v.at(kInvitation);
    e.holiday = v.at(kHoliday);
    e.reminder = v.at(kReminder);
    e.points = v.at(kPoints);
    e.category = v.at(kCategory);
    if (v.size() > static_cast<size_t>(kCategoryOverride)) {
      const Value& override = v.at(kCategoryOverride);
      if (override.truthy()) e.category = override;
    }
    if (v.size() > static_cast<size_t>(kDetails)) e.details = v.at(kDetails);
  }
  return e;
}

// A deletion's scope as the client sends it: 1 or 2, as numbers or their texts; anything else is
// neither.
DeleteScope readDeleteScope(const Value& mode) {
  if (mode.flagIsOne()) return DeleteScope::kWholeSeries;
  try {
    if (mode.toInt() == 2) return DeleteScope::kOneDay;
  } catch (const Error&) {
    // not a number: neither scope
  }
  return DeleteScope::kNeither;
}

Value nowValue() { return Value(clock::now()); }

std::shared_ptr<EventListObj> eventsOf(const Value& root) {
  if (root.isNone()) throw AttributeError("'NoneType' object has no attribute 'eventList'");
  return root.as<EventListObj>();
}

NoticeEntry noticeOf(const EntrySummary& s) {
  return NoticeEntry{s.title, s.startTime, s.endTime, s.startDate, s.endDate, s.members, s.chore};
}

// A member's root record (the root value under the member's name); AttributeError when absent.
RecordPtr rootRecordOf(const Value& root, const char* field) {
  if (root.isNone()) throw AttributeError(std::string("'NoneType' object has no attribute '") + field + "'");
  return root.asRecord();
}

// ---- entry changes ----

// Tells the family what a stored plan did.
void tell(ChangeNotices& notices, const EntryPlan& plan) REQUIRES(odb::storeMutex()) {
  if (plan.created) notices.newEntry(noticeOf(*plan.created));
  if (const auto& c = plan.changed) {
    notices.changed(noticeOf(c->now), c->oldTitle, c->oldStartTime, c->oldMembers, c->oldFreeForm,
                    c->newFreeForm);
  }
  if (plan.deleted) notices.deleted(noticeOf(*plan.deleted));
  if (plan.moved) notices.moved(noticeOf(plan.moved->before), plan.moved->newDay);
}

// Makes the plan's changes and commits them; a plan that changes nothing commits nothing.
void store(const EntryPlan& plan) {
  if (plan.empty()) return;
  auto token = domain::StoreToken::heldByDispatcher();
  domain::calendar::apply(token, plan);
  records::commitCurrent();
}

}  // namespace

// ---- entry changes ----

Value CalendarHandler::SaveEvent(const Value& EventValues, const Value& secs) {
  return kEdge.run(kSaveEventError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const Value t = secs == Value(kNow) ? nowValue() : secs;
    const ValueList& values = *EventValues.asList();
    auto events = eventsOf(getRootData(records::kEvents));
    const Value& id = values.at(kIdentifier);

    if (id == Value(kNewEntryId)) {
      const Value& tag = values.at(kTag);
      const EntryKind kind = kindOfTag(tag);
      if (kind != EntryKind::kAppointment && kind != EntryKind::kRepeating && kind != EntryKind::kListItem) {
        return t;
      }
      EntryFields e = readEventValues(values, kind);
      if (kind == EntryKind::kListItem) {
        e.category = values.at(kCategory);  // a new item takes no override
        e.displayFlag = 1;
      }
      NewEntryPlan plan;
      Value used = kEdge.run(kCreateError, [&] {
        plan = domain::calendar::planNewEntry(events, e, t);
        store(plan.changes);
        return plan.used;
      });
      if (used.isNone()) return t;
      tell(notices_, plan.changes);
      return used;
    }

    // The stored kind says how the form is read, and which error line a failure writes.
    const EntryKind kind = kindOfTag(domain::calendar::storedEntry(*events, id)->typeTag());
    auto save = [&](EntryKind readAs, const Value& listBefore) REQUIRES(odb::storeMutex()) {
      SaveRequest request{id, readEventValues(values, readAs), t, listBefore};
      const SavePlan plan = domain::calendar::planSave(events, request);
      store(plan.changes);
      tell(notices_, plan.changes);
      return plan.used.isNone() ? t : plan.used;
    };
    switch (kind) {
      case EntryKind::kAppointment:
        return save(EntryKind::kAppointment, Value());
      case EntryKind::kRepeating:
        // Read as the form now names it: a repeating entry may become another kind.
        return kEdge.run(kSaveRepeatingError, [&]() REQUIRES(odb::storeMutex()) {
          return save(kindOfTag(values.at(kTag)), Value());
        });
      case EntryKind::kListItem:
        return kEdge.run(kSaveListItemError, [&]() REQUIRES(odb::storeMutex()) {
          return save(EntryKind::kListItem, values.at(kCategory));
        });
      case EntryKind::kChore:
        return kEdge.run(kSaveChoreError,
                         [&]() REQUIRES(odb::storeMutex()) { return save(EntryKind::kChore, Value()); });
      case EntryKind::kOther:
        break;
    }
    return t;
  });
}

Value CalendarHandler::inlineSaveEvent(const Value& inlineEvtArray) {
  return kEdge.run(kInlineSaveError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    Value t = nowValue();
    for (const Value& values : *inlineEvtArray.asList()) {
      t = Value(t.toDouble() + EventListObj::kIdentifierStep);
      Value used = SaveEvent(values, t);
      if (used.isNumber()) t = used;  // the next one continues after the value actually used
    }
    return Value(1);
  });
}

Value CalendarHandler::DeleteEvent(const Value& EventValues) {
  return kEdge.run(kDeleteError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& values = *EventValues.asList();
    const DeleteRequest request{values.at(0), values.at(1), readDeleteScope(values.at(2))};
    auto events = eventsOf(getRootData(records::kEvents));
    const DeletePlan plan = domain::calendar::planDelete(events, request);
    store(plan.changes);
    tell(notices_, plan.changes);
    return plan.answerIdentifier ? request.id : Value(1);
  });
}

Value CalendarHandler::MoveEvent(const Value& EventValues) {
  return kEdge.run(kMoveError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& values = *EventValues.asList();
    const MoveRequest request{values.at(0), values.at(1), values.at(2), nowValue()};
    auto events = eventsOf(getRootData(records::kEvents));
    const EntryPlan plan = domain::calendar::planMove(events, request);
    store(plan);
    tell(notices_, plan);
    return Value(1);
  });
}

Value CalendarHandler::CopyEvent(const Value& EventValues) {
  return kEdge.run(kCopyError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& values = *EventValues.asList();
    const Value& id = values.at(0);
    const Value& days = values.at(1);
    auto events = eventsOf(getRootData(records::kEvents));
    const CopySource source = domain::calendar::copySource(*events, id);
    const ListPtr& dayList = days.asList();
    notices_.copied(noticeOf(source.entry), days);

    // Each day is stored on its own: a day that fails leaves the days before it stored.
    Value t = nowValue();
    for (const Value& day : *dayList) {
      t = Value(t.toDouble() + EventListObj::kIdentifierStep);
      Value used = kEdge.run(kCopyDayError, [&] {
        const NewEntryPlan plan = domain::calendar::planCopyDay(events, source, day, t);
        store(plan.changes);
        return plan.used;
      });
      if (used.isNumber()) t = used;
    }
    return Value(1);
  });
}

Value CalendarHandler::saveJournalEntry(const Value& EventValues) {
  return kEdge.run(kJournalError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& v = *EventValues.asList();
    auto events = eventsOf(getRootData(records::kEvents));
    const JournalRequest request{v.at(kJournalTitle),       v.at(kJournalTag),       v.at(kJournalStartDate),
                                 v.at(kJournalEndDate),     v.at(kJournalStartTime), v.at(kJournalMembers),
                                 v.at(kJournalDescription), v.at(kJournalFromWho)};
    const NewEntryPlan plan = domain::calendar::planJournalEntry(events, request, nowValue());
    store(plan.changes);
    return plan.used;
  });
}

Value CalendarHandler::setChoreCompleted(const Value& evtId, const Value& chrDate, const Value& userName,
                                         const Value& flag) {
  // Failures here (a missing identifier, no container) are left to processRequest's edge.
  auto events = eventsOf(getRootData(records::kEvents));
  auto token = domain::StoreToken::heldByDispatcher();
  domain::calendar::completeChore(token, *events, {evtId, chrDate, userName, flag});
  records::commitCurrent();
  return Value(1);
}

// ---- locations ----

Value CalendarHandler::getLocationHistory() {
  return kEdge.run(kGetLocationHistoryError, [&]() REQUIRES(odb::storeMutex()) {
    RecordPtr r = rootRecordOf(getRootData(records::kLocationsHistory), "getLocationHistory");
    return Value(r).as<records::LocationHistoryObj>()->getLocationHistory();
  });
}

Value CalendarHandler::addLocationHistory(const Value& activity, const Value& whowith,
                                          const Value& location) {
  return kEdge.run(kAddLocationHistoryError, [&]() REQUIRES(odb::storeMutex()) {
    RecordPtr r = rootRecordOf(getRootData(records::kLocationsHistory), "addToHistory");
    auto history = Value(r).as<records::LocationHistoryObj>();
    history->addToHistory(activity, whowith, location);
    history->markChanged();
    records::commitCurrent();
    return Value(1);
  });
}

Value CalendarHandler::addLocation(const Value& locationVal) {
  return kEdge.run(kAddLocationError, [&]() REQUIRES(odb::storeMutex()) {
    RecordPtr r = rootRecordOf(getRootData(records::kLocations), "addLocation");
    Value(r).as<records::LocationObj>()->addLocation(locationVal);
    records::commitCurrent();
    return Value(1);
  });
}

Value CalendarHandler::getLocation() {
  return kEdge.run(kGetLocationError, [&]() REQUIRES(odb::storeMutex()) {
    RecordPtr r = rootRecordOf(getRootData(records::kLocations), "getLocation");
    return Value(r).as<records::LocationObj>()->getLocation();
  });
}

// ---- members and the date script ----

Value CalendarHandler::getActivities(const Value& userArr) {
  return kEdge.run(kGetActivitiesError, [&] {
    const auto token = domain::StoreToken::heldByDispatcher();
    Value result = Value::newMap();
    for (const Value& name : *userArr.asList()) {
      RecordPtr member = rootRecordOf(getRootData(name.asString()), "activitiesArr");
      const auto interests = domain::calendar::memberInterests(token, *member);
      if (!interests) continue;
      Value chosen = Value::newList();
      for (const Value& interest : *interests) chosen.asList()->append(interest);
      result.asMap()->set(name, chosen);
    }
    return result;
  });
}

Value CalendarHandler::getDates(const Value& valarr) {
  // Failures (the script cannot run) are left to processRequest's edge.
  return Value(records::datescript::run({valarr.str()}));
}

}  // namespace domivo::handler::calendar
