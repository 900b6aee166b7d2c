// The calendar handler's entry changes: saving, deleting, moving and copying entries, journal entries,
// chore completion, remembered locations, members' activities and the date script.
//
// Identifiers: a new entry's identifier is the text of a time value (Value(t).str(), twelve
// significant digits, as the container's keys are); a journal entry is keyed by the number itself.
// Storing under a key already in use would silently replace another entry, so a new entry's time
// value is stepped by 0.01 until its key is free, and the value actually used is what callers
// continue from.
//
// Every change reads all it needs from the client's values before it touches a record, so a short or
// malformed value array fails without changing anything.
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/errors.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/root_keys.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/location/location_history_obj.h"
#include "records/location/location_obj.h"
#include "records/record_ops.h"

namespace domivo::handler::calendar {
namespace {

using records::ChoreObj;
using records::EventListObj;
using records::EventObj;
using records::EventPeriodObj;
using records::EventTypeObj;
using records::ListMakerItem;
using records::PlaceObj;
using records::RepeatingEntryObj;
using records::SimpleEntryObj;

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

// Type tags.
constexpr const char* kSimple = "SimpleEntry";
constexpr const char* kRepeating = "RepeatingEntry";
constexpr const char* kChore = "Chore";
constexpr const char* kListItem = "ListMakerItem";

constexpr const char* kNewEntryId = "0";
constexpr const char* kNow = "None";
constexpr const char* kWeekly = "1w";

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

bool hasTag(const Value& tag, const char* name) { return tag.isString() && tag.asString() == name; }
bool isScheduled(const Value& tag) {
  return hasTag(tag, kRepeating) || hasTag(tag, kChore) || hasTag(tag, kListItem);
}

// What a new entry is made from. Fields a tag does not read stay as they are here.
struct EntryValues {
  Value title, tag, startDate, startTime, endTime, location = "", members, comment = "";
  Value whoWith = "", dropOff = "", pickUp = "";
  Value endDate = "", repeatDays = "", freeForm = "";
  Value exceptDates;  // list of cancelled-day periods, or nothing for none
  // List items only.
  Value description, track = 0, carryover = 0, invitation = 0, holiday = 0, reminder = 0, points = 1;
  Value category, displayFlag = 0, details = "";
};

// Reads an event value array: positions 0 to 11 always, the schedule (12 to 14) for the repeating
// kinds and the list fields (15 to 22, 23 and 24 when present) for list items, as `readAs` says.
// IndexError when a position the tag needs is missing.
EntryValues readEventValues(const ValueList& v, const Value& readAs) {
  EntryValues e;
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
  if (hasTag(readAs, kListItem)) {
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

// ---- records ----

Value typeOf(const Value& tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

// The one period of a repeating kind: (start date, start time, end date, end time, "", "1w", days).
Value weeklyPeriods(const EntryValues& e) {
  return Value::newList({Value(std::make_shared<EventPeriodObj>(e.startDate, e.startTime, e.endDate,
                                                                e.endTime, "", kWeekly, e.repeatDays))});
}

Value listOrEmpty(const Value& v) { return v.isList() ? v : Value::newList(); }

// A cancelled day: (day, start time, day, end time, "", repeat type, day selection).
Value cancelledDay(const Value& day, const Value& period, const Value& repeatType, const Value& repeatDays) {
  const auto& p = *period.as<EventPeriodObj>();
  return Value(
      std::make_shared<EventPeriodObj>(day, p.startTime(), day, p.endTime(), "", repeatType, repeatDays));
}

void addCancelledDay(EventObj& entry, Value day) {
  Value days = listOrEmpty(entry.get("exceptDates"));
  days.asList()->append(std::move(day));
  entry.set("exceptDates", days);  // assigning marks the entry changed
}

// The new record for the tag, or nothing for a tag that creates no entry.
RecordPtr makeEntry(const EntryValues& e, const Value& id) {
  if (hasTag(e.tag, kSimple)) {
    auto period = std::make_shared<EventPeriodObj>(e.startDate, e.startTime, e.startDate, e.endTime);
    return std::make_shared<SimpleEntryObj>(e.title, e.title, typeOf(e.tag), Value(period),
                                            Value(std::make_shared<PlaceObj>(e.location, "")), "", e.members,
                                            id, e.comment, e.whoWith, e.dropOff, e.pickUp);
  }
  if (hasTag(e.tag, kRepeating)) {
    return std::make_shared<RepeatingEntryObj>(
        e.title, e.title, typeOf(e.tag), weeklyPeriods(e), Value(std::make_shared<PlaceObj>(e.location, "")),
        "", e.members, id, e.comment, e.dropOff, e.pickUp, "", e.freeForm, listOrEmpty(e.exceptDates));
  }
  if (hasTag(e.tag, kListItem)) {
    return std::make_shared<ListMakerItem>(e.title, e.title, typeOf(e.tag), weeklyPeriods(e), e.members, id,
                                           "", Value(), e.freeForm, Value::newList(), e.points, Value(),
                                           e.track, e.carryover, e.invitation, e.holiday, e.reminder,
                                           e.category, e.displayFlag);
  }
  return nullptr;
}

// ---- identifiers ----

Value nowValue() { return Value(clock::now()); }

// ---- the container ----

std::shared_ptr<EventListObj> eventsOf(const Value& root) {
  if (root.isNone()) throw AttributeError("'NoneType' object has no attribute 'eventList'");
  return root.as<EventListObj>();
}

const ValueMap& entriesOf(const EventListObj& events) { return *events.eventList().asMap(); }

// The stored entry; KeyError when there is none.
std::shared_ptr<EventObj> entryOf(const EventListObj& events, const Value& id) {
  return entriesOf(events).get(id).as<EventObj>();
}

// Creates the entry under the free key of time value t, marks the container changed and commits.
// Answers the time value used, or nothing for a tag that creates no entry. Throws on failure.
Value storeNewEntry(EventListObj& events, const EntryValues& e, const Value& t) {
  Value used = events.freeTimeValue(t);
  const Value id(used.str());
  RecordPtr record = makeEntry(e, id);
  if (!record) return Value();
  events.addEvent(id, Value(record));
  events.markChanged();
  records::commitCurrent();
  return used;
}

// The period an entry's times and dates come from: eventPeriod of an appointment, else the first
// element of eventPeriodArr.
Value periodOf(const EventObj& entry, const Value& tag) {
  if (hasTag(tag, kSimple)) return entry.eventPeriod();
  return entry.get("eventPeriodArr").asList()->at(0);
}

// The entry as stored, for a notice: appointments without an end date.
NoticeEntry noticeOf(const EventObj& entry, const Value& tag) {
  const auto& p = *periodOf(entry, tag).as<EventPeriodObj>();
  NoticeEntry n{entry.eventName(), p.startTime(), p.endTime(),
                p.startDate(),     p.endDate(),   entry.usersArray()};
  if (hasTag(tag, kSimple)) n.endDate = Value();
  n.chore = hasTag(tag, kChore);
  return n;
}

// The identifier's position in the list's order, or -1.
int64_t positionIn(const ValueList& order, const RecordPtr& record) {
  for (size_t i = 0; i < order.size(); ++i) {
    const Value& held = order.items()[i];
    if (held.isRecord() && held.asRecord() == record) return static_cast<int64_t>(i);
  }
  return -1;
}

// Removes the record from every list of the container's orders; answers the position it had in the
// named list (-1 when it was not there or the list does not exist).
int64_t takeOutOfOrders(EventListObj& events, const RecordPtr& record, const Value& category) {
  int64_t remembered = -1;
  for (const auto& [name, order] : *events.categoryList().asMap()) {
    const ListPtr& items = order.asList();
    for (int64_t at = positionIn(*items, record); at != -1; at = positionIn(*items, record)) {
      if (name == category && remembered == -1) remembered = at;
      items->pop(at);
    }
  }
  return remembered;
}

// A member's root record (the root value under the member's name); AttributeError when absent.
RecordPtr rootRecordOf(const Value& root, const char* field) {
  if (root.isNone()) throw AttributeError(std::string("'NoneType' object has no attribute '") + field + "'");
  return root.asRecord();
}

}  // namespace

// ---- entry changes ----

Value CalendarHandler::SaveEvent(const Value& EventValues, const Value& secs) {
  auto sink = log_App.sink();
  return guarded(sink, kSaveEventError, [&]() -> Value {
    const Value t = secs == Value(kNow) ? nowValue() : secs;
    const ValueList& values = *EventValues.asList();
    auto events = eventsOf(getRootData(odb::kEvents));
    const Value& id = values.at(kIdentifier);

    if (id == Value(kNewEntryId)) {
      const Value& tag = values.at(kTag);
      if (!hasTag(tag, kSimple) && !hasTag(tag, kRepeating) && !hasTag(tag, kListItem)) return t;
      EntryValues e = readEventValues(values, tag);
      if (hasTag(tag, kListItem)) {
        e.category = values.at(kCategory);  // a new item takes no override
        e.displayFlag = 1;
      }
      Value used = guarded(sink, kCreateError, [&] { return storeNewEntry(*events, e, t); });
      if (used.isNone()) return t;
      NoticeEntry n{e.title, Value(), Value(), e.startDate, e.endDate, e.members};
      if (hasTag(e.tag, kSimple)) {
        n.startTime = e.startTime;
        n.endTime = e.endTime;
        n.endDate = Value();
      }
      notices_.newEntry(n);
      return used;
    }

    auto entry = entryOf(*events, id);
    const Value storedTag = entry->typeTag();

    if (hasTag(storedTag, kSimple)) {
      const EntryValues e = readEventValues(values, Value(kSimple));
      auto period = entry->eventPeriod().as<EventPeriodObj>();
      if (period->startDate() != e.startDate) return t;  // a change of day goes through MoveEvent
      auto place = entry->eventPlace().as<PlaceObj>();
      const Value oldTitle = entry->eventName(), oldStart = period->startTime(), oldEnd = period->endTime();
      const Value oldMembers = entry->usersArray();
      entry->setEventName(e.title);
      entry->setEventDesc(e.title);
      period->setStartTime(e.startTime);
      period->setEndTime(e.endTime);
      place->setLocation(e.location);
      entry->setUsersArray(e.members);
      entry->setComments(e.comment);
      entry->set("whoWith", e.whoWith);
      entry->set("whoDropsOff", e.dropOff);
      entry->set("whoPicksUp", e.pickUp);
      events->markChanged();
      records::commitCurrent();
      if (oldEnd != e.endTime || oldStart != e.startTime || oldTitle != e.title || oldMembers != e.members) {
        NoticeEntry now{e.title, e.startTime, Value(), e.startDate, Value(), e.members};
        notices_.changed(now, oldTitle, oldStart, oldMembers, Value(), Value());
      }
      return t;
    }

    // The repeating kinds: what a notice compares, taken before the entry is replaced.
    auto changeNotice = [&](const NoticeEntry& before, const Value& oldFreeForm, const EntryValues& e,
                            bool chore) {
      if (before.endDate != e.endDate || before.startDate != e.startDate || before.members != e.members ||
          before.endTime != e.endTime || before.startTime != e.startTime || before.title != e.title ||
          oldFreeForm != e.freeForm) {
        NoticeEntry now{e.title, e.startTime, e.endTime, e.startDate, e.endDate, e.members, chore};
        notices_.changed(now, before.title, before.startTime, before.members, oldFreeForm, e.freeForm);
      }
    };

    if (hasTag(storedTag, kRepeating)) {
      return guarded(sink, kSaveRepeatingError, [&]() -> Value {
        EntryValues e = readEventValues(values, values.at(kTag));
        const NoticeEntry before = noticeOf(*entry, storedTag);
        const Value oldFreeForm = entry->get("freeFormSchedule");
        e.exceptDates = entry->get("exceptDates");
        // The replacement is built before anything changes, and the removal and the new entry go into
        // one commit: a failure on the way leaves the old entry in place instead of losing it.
        const Value used = events->freeTimeValue(t);
        const Value newId(used.str());
        RecordPtr record = makeEntry(e, newId);
        events->eventList().asMap()->erase(id);
        if (record) events->addEvent(newId, Value(record));
        events->markChanged();
        records::commitCurrent();
        changeNotice(before, oldFreeForm, e, false);
        return record ? used : t;
      });
    }

    if (hasTag(storedTag, kListItem)) {
      return guarded(sink, kSaveListItemError, [&]() -> Value {
        EntryValues e = readEventValues(values, Value(kListItem));
        const Value oldCategory = values.at(kCategory);
        const NoticeEntry before = noticeOf(*entry, storedTag);
        const Value oldFreeForm = entry->get("freeFormSchedule");
        const Value keptId = entry->eventID();
        const Value keptDays = entry->get("exceptDates");
        const Value keptDisplay = entry->get("displayFlag");
        // Built first; the replacement then takes the old record's place among the entries (so the
        // views keep their order) and goes into one commit with the list order change.
        auto item = std::make_shared<ListMakerItem>(
            e.title, e.description, typeOf(Value(kListItem)), weeklyPeriods(e), e.members, keptId, e.comment,
            Value(), e.freeForm, keptDays, e.points, Value(), e.track, e.carryover, e.invitation, e.holiday,
            e.reminder, e.category, keptDisplay, "", e.details, "0");
        const int64_t position = takeOutOfOrders(*events, entry, oldCategory);
        events->addEvent(id, Value(item));
        events->addCategoryList(e.category, Value(item), position);
        records::commitCurrent();
        changeNotice(before, oldFreeForm, e, false);
        return t;
      });
    }

    if (hasTag(storedTag, kChore)) {
      return guarded(sink, kSaveChoreError, [&]() -> Value {
        const EntryValues e = readEventValues(values, Value(kChore));
        const NoticeEntry before = noticeOf(*entry, storedTag);
        const Value oldFreeForm = entry->get("freeFormSchedule");
        const Value keptId = entry->eventID();
        const Value keptDays = entry->get("exceptDates");
        // Built first; the replacement then takes the old record's place among the entries in one commit.
        auto chore =
            std::make_shared<ChoreObj>(e.title, "", typeOf(storedTag), weeklyPeriods(e), e.members, keptId,
                                       e.comment, Value(), e.freeForm, keptDays, 1, Value(), 0, 0);
        events->addEvent(id, Value(chore));
        records::commitCurrent();
        changeNotice(before, oldFreeForm, e, true);
        return t;
      });
    }
    return t;
  });
}

Value CalendarHandler::inlineSaveEvent(const Value& inlineEvtArray) {
  return guarded(log_App.sink(), kInlineSaveError, [&]() -> Value {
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
  return guarded(log_App.sink(), kDeleteError, [&]() -> Value {
    const ValueList& values = *EventValues.asList();
    const Value& id = values.at(0);
    const Value& day = values.at(1);
    const Value& modeValue = values.at(2);
    auto events = eventsOf(getRootData(odb::kEvents));
    auto entry = entryOf(*events, id);
    const Value tag = entry->typeTag();
    // Modes arrive as numbers or their texts; anything else is neither 1 nor 2.
    int64_t mode = 0;
    try {
      mode = modeValue.toInt();
    } catch (const Error&) {
    }

    auto remove = [&] {
      events->eventList().asMap()->erase(id);
      events->markChanged();
    };

    if (hasTag(tag, kSimple)) {
      const NoticeEntry before = noticeOf(*entry, tag);
      remove();
      records::commitCurrent();
      notices_.deleted(before);
      return Value(1);
    }
    if (!(hasTag(tag, kRepeating) || hasTag(tag, kChore) || hasTag(tag, kListItem)) ||
        (mode != 1 && mode != 2)) {
      return Value(1);
    }
    const NoticeEntry before = noticeOf(*entry, tag);
    const Value period = periodOf(*entry, tag);
    Value answer(1);
    if (mode == 2) {
      if (hasTag(tag, kListItem)) {
        addCancelledDay(*entry, cancelledDay(day, period, "", ""));
      } else {
        const auto& p = *period.as<EventPeriodObj>();
        addCancelledDay(*entry, cancelledDay(day, period, p.repeatType(), p.repeatDays()));
      }
      events->markChanged();
    } else {
      remove();
      if (hasTag(tag, kListItem)) {
        takeOutOfOrders(*events, entry, Value());
        answer = id;
      }
    }
    records::commitCurrent();
    notices_.deleted(before);
    return answer;
  });
}

Value CalendarHandler::MoveEvent(const Value& EventValues) {
  return guarded(log_App.sink(), kMoveError, [&]() -> Value {
    const ValueList& values = *EventValues.asList();
    const Value& id = values.at(0);
    const Value& newDay = values.at(1);
    const Value& oldDay = values.at(2);
    auto events = eventsOf(getRootData(odb::kEvents));
    auto entry = entryOf(*events, id);
    const Value tag = entry->typeTag();

    if (hasTag(tag, kSimple)) {
      const NoticeEntry before = noticeOf(*entry, tag);
      entry->eventPeriod().as<EventPeriodObj>()->setStartDate(newDay);
      events->markChanged();
      records::commitCurrent();
      notices_.moved(before, newDay);
      return Value(1);
    }
    if (!hasTag(tag, kRepeating) && !hasTag(tag, kListItem)) return Value(1);

    const NoticeEntry before = noticeOf(*entry, tag);
    const Value period = periodOf(*entry, tag);
    const auto& p = *period.as<EventPeriodObj>();
    EntryValues e;
    e.tag = kSimple;
    e.title = entry->eventName();
    e.startDate = newDay;
    e.startTime = p.startTime();
    e.endTime = p.endTime();
    e.members = entry->usersArray();
    e.comment = entry->comments();
    if (hasTag(tag, kRepeating)) {
      e.location = entry->eventPlace().as<PlaceObj>()->location();
      e.dropOff = entry->get("whoDropsOff");
      e.pickUp = entry->get("whoPicksUp");
    }
    // The appointment first: the day is cancelled only once the appointment exists.
    storeNewEntry(*events, e, nowValue());
    addCancelledDay(*entry, cancelledDay(oldDay, period, "", ""));
    events->markChanged();
    records::commitCurrent();
    notices_.moved(before, newDay);
    return Value(1);
  });
}

Value CalendarHandler::CopyEvent(const Value& EventValues) {
  auto sink = log_App.sink();
  return guarded(sink, kCopyError, [&]() -> Value {
    const ValueList& values = *EventValues.asList();
    const Value& id = values.at(0);
    const Value& days = values.at(1);
    auto events = eventsOf(getRootData(odb::kEvents));
    auto entry = entryOf(*events, id);
    const Value tag = entry->typeTag();
    if (!hasTag(tag, kSimple) && !hasTag(tag, kRepeating) && !hasTag(tag, kListItem)) {
      throw AttributeError("a " + tag.str() + " entry has no attribute 'eventPlace'");
    }

    const auto& p = *periodOf(*entry, tag).as<EventPeriodObj>();
    EntryValues e;
    e.tag = kSimple;
    e.title = entry->eventName();
    e.startTime = p.startTime();
    e.endTime = p.endTime();
    e.members = entry->usersArray();
    e.comment = entry->comments();
    if (!hasTag(tag, kListItem)) {
      e.location = entry->eventPlace().as<PlaceObj>()->location();
      e.dropOff = entry->get("whoDropsOff");
      e.pickUp = entry->get("whoPicksUp");
    }
    if (hasTag(tag, kSimple)) e.whoWith = entry->get("whoWith");
    const ListPtr& dayList = days.asList();
    notices_.copied(noticeOf(*entry, tag), days);

    Value t = nowValue();
    for (const Value& day : *dayList) {
      t = Value(t.toDouble() + EventListObj::kIdentifierStep);
      e.startDate = day;
      Value used = guarded(sink, kCopyDayError, [&] { return storeNewEntry(*events, e, t); });
      if (used.isNumber()) t = used;
    }
    return Value(1);
  });
}

Value CalendarHandler::saveJournalEntry(const Value& EventValues) {
  return guarded(log_App.sink(), kJournalError, [&]() -> Value {
    const ValueList& v = *EventValues.asList();
    auto events = eventsOf(getRootData(odb::kEvents));
    const Value t = events->freeTimeValue(nowValue());
    auto period = std::make_shared<EventPeriodObj>(v.at(kJournalStartDate), v.at(kJournalStartTime),
                                                   v.at(kJournalEndDate), "", "", kWeekly, "");
    auto journal = std::make_shared<records::Journal>(
        v.at(kJournalTitle), v.at(kJournalDescription), typeOf(v.at(kJournalTag)),
        Value::newList({Value(period)}), v.at(kJournalMembers), t, "", Value(), "", Value::newList(),
        v.at(kJournalFromWho), 1);
    events->addEvent(t, Value(journal));
    records::commitCurrent();
    return t;
  });
}

Value CalendarHandler::setChoreCompleted(const Value& evtId, const Value& chrDate, const Value& userName,
                                         const Value& flag) {
  // Failures here (a missing identifier, no container) are left to processRequest's edge.
  auto events = eventsOf(getRootData(odb::kEvents));
  auto chore = entriesOf(*events).get(evtId).as<ChoreObj>();
  chore->setChoreCompleted(chrDate, userName, flag);
  chore->markChanged();
  events->markChanged();
  records::commitCurrent();
  return Value(1);
}

// ---- locations ----

Value CalendarHandler::getLocationHistory() {
  return guarded(log_App.sink(), kGetLocationHistoryError, [&] {
    RecordPtr r = rootRecordOf(getRootData(odb::kLocationsHistory), "getLocationHistory");
    return Value(r).as<records::LocationHistoryObj>()->getLocationHistory();
  });
}

Value CalendarHandler::addLocationHistory(const Value& activity, const Value& whowith,
                                          const Value& location) {
  return guarded(log_App.sink(), kAddLocationHistoryError, [&] {
    RecordPtr r = rootRecordOf(getRootData(odb::kLocationsHistory), "addToHistory");
    auto history = Value(r).as<records::LocationHistoryObj>();
    history->addToHistory(activity, whowith, location);
    history->markChanged();
    records::commitCurrent();
    return Value(1);
  });
}

Value CalendarHandler::addLocation(const Value& locationVal) {
  return guarded(log_App.sink(), kAddLocationError, [&] {
    RecordPtr r = rootRecordOf(getRootData(odb::kLocations), "addLocation");
    Value(r).as<records::LocationObj>()->addLocation(locationVal);
    records::commitCurrent();
    return Value(1);
  });
}

Value CalendarHandler::getLocation() {
  return guarded(log_App.sink(), kGetLocationError, [&] {
    RecordPtr r = rootRecordOf(getRootData(odb::kLocations), "getLocation");
    return Value(r).as<records::LocationObj>()->getLocation();
  });
}

// ---- members and the date script ----

Value CalendarHandler::getActivities(const Value& userArr) {
  return guarded(log_App.sink(), kGetActivitiesError, [&] {
    Value result = Value::newMap();
    for (const Value& name : *userArr.asList()) {
      RecordPtr member = rootRecordOf(getRootData(name.asString()), "activitiesArr");
      const Value& activities = member->get("activitiesArr");
      // A member who never saved the interest page has no activity list at all: same as an
      // empty one.
      if (!activities.isList() || activities.asList()->empty()) continue;
      Value interests = Value::newList();
      for (const Value& activity : *activities.asList()) {
        const Value& chosen = activity.asRecord()->get("intrdInArr");
        if (chosen.isNone()) continue;
        for (const Value& interest : *chosen.asList()) interests.asList()->append(interest);
      }
      result.asMap()->set(name, interests);
    }
    return result;
  });
}

Value CalendarHandler::getDates(const Value& valarr) {
  // Failures (the script cannot run) are left to processRequest's edge.
  return Value(records::datescript::run({valarr.isString() ? valarr.asString() : valarr.str()}));
}

}  // namespace domivo::handler::calendar
