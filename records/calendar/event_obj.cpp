/*
 * Builds the base calendar entry record and turns it into the field map the clients get. The
 * constructors define the nine fields shared by the entry kinds; after that the methods only read.
 * The put pieces each write one group of keys into a map the caller made, and toDict() joins two
 * of them. Some pieces read fields the constructor here does not define, so they suit only kinds
 * that add them.
 */
#include "records/calendar/event_obj.h"

#include <string_view>
#include <utility>

#include "base/text.h"

namespace domivo::records {

Value timedReminder(const Value& v) {
  if (!v.isString()) return Value(0);
  const std::string_view text = trim(v.asString());
  for (const char* trigger : kReminderTriggers) {
    // The match is exact after trimming: " -PT1H " gives "-PT1H", while "-PT2H" falls through to
    // 0. Callers tell the two results apart by type, text or number.
    if (text == trigger) return Value(trigger);
  }
  return Value(0);
}

EventObj::EventObj(Value eventName, Value eventDesc, Value eventType, Value eventPeriod, Value eventPlace,
                   Value contactRole, Value usersArray, Value eventID, Value comments)
    : EventObj(kClassName, std::move(eventName), std::move(eventDesc), std::move(eventType),
               std::move(eventPeriod), std::move(eventPlace), std::move(contactRole), std::move(usersArray),
               std::move(eventID), std::move(comments)) {}

EventObj::EventObj(const char* className, Value eventName, Value eventDesc, Value eventType,
                   Value eventPeriod, Value eventPlace, Value contactRole, Value usersArray, Value eventID,
                   Value comments)
    : Record(className) {
  // The calendar queries find fields by these literal names, and a name they do not find reads as
  // an absent value, not an error.
  define("eventName", std::move(eventName));
  define("eventDesc", std::move(eventDesc));
  define("eventType", std::move(eventType));
  define("eventPeriod", std::move(eventPeriod));
  define("eventPlace", std::move(eventPlace));
  define("contactRole", std::move(contactRole));
  define("usersArray", std::move(usersArray));
  define("eventID", std::move(eventID));
  define("comments", std::move(comments));
}

// Two levels share one name: the entry's eventType holds a record whose own eventType is the tag.
Value EventObj::typeTag() const { return eventType().asRecord()->get("eventType"); }

Value EventObj::toDict() const {
  Value d = Value::newMap();
  putHead(*d.asMap(), false);
  putIdentity(*d.asMap());
  return d;
}

void EventObj::putHead(ValueMap& m, bool withIcon) const {
  const RecordPtr& type = eventType().asRecord();
  m.set("EventName", eventName());
  m.set("EventDesc", eventDesc());
  m.set("EventType", type->get("eventType"));
  if (withIcon) m.set("EventIcon", type->get("eventIcon"));
}

void EventObj::putPeriod(ValueMap& m, const Value& period, bool withRepeat) {
  const RecordPtr& p = period.asRecord();
  m.set("StartDate", p->get("startDate"));
  m.set("StartTime", p->get("startTime"));
  m.set("EndDate", p->get("endDate"));
  m.set("EndTime", p->get("endTime"));
  if (withRepeat) {
    // When left out, processDateRange() reads both keys as none.
    m.set("RepeatType", p->get("repeatType"));
    m.set("RepeatDays", p->get("repeatDays"));
  }
}

void EventObj::putPlace(ValueMap& m) const {
  const RecordPtr& place = eventPlace().asRecord();
  m.set("Location", place->get("location"));
  m.set("PlaceType", place->get("placeType"));
}

void EventObj::putIdentity(ValueMap& m) const {
  m.set("UsersArray", usersArray());
  m.set("EventID", eventID());
  m.set("Comments", comments());
}

void EventObj::putSchedules(ValueMap& m) const {
  m.set("RepeatingSchedule", get("repeatingSchedule"));
  m.set("FreeFormSchedule", get("freeFormSchedule"));
  Value cancelled = Value::newList();
  const Value& except = get("exceptDates");
  if (!except.isNone()) {
    // Each cancelled period brings its full map, including "Duration", which putPeriod() does not
    // write.
    for (const Value& p : *except.asList()) cancelled.asList()->append(p.as<EventPeriodObj>()->toDict());
  }
  m.set("ExceptDates", cancelled);
}

void EventObj::putReminder(ValueMap& m) const {
  if (!hasField("reminder")) return;
  const Value& reminder = get("reminder");
  if (!timedReminder(reminder).isString()) return;
  // The stored text goes out as it is; timedReminder() served only as the test.
  m.set("Reminder", reminder);
}

Value EventObj::firstPeriod() const { return get("eventPeriodArr").asList()->at(0); }

}  // namespace domivo::records
