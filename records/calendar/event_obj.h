// EventObj: the base of every calendar entry record, and the pieces of the entries' field maps.
//
// An entry travels to the clients as its field map (toDict); which keys a kind carries is fixed per
// kind. The type tag held by eventType, not the record class, decides how readers treat an entry.
#pragma once

#include <memory>
#include <string>

#include "base/record.h"
#include "records/calendar/event_parts.h"
#include "records/record_fields.h"

namespace domivo::records {

// The timed reminders an appointment or repeating entry can carry in its "reminder" field, each kept
// as the iCalendar trigger of its lead: at the time, 10 minutes, 1 hour, 1 day, 1 week before the
// start. Any other value (0 when none was ever set, or a record stored before the field existed) is
// no timed reminder.
inline constexpr const char* kReminderTriggers[] = {"PT0M", "-PT10M", "-PT1H", "-P1D", "-P1W"};

// The trigger text v names (text, surrounding blanks ignored), as the constant above; 0 for any
// other value.
Value timedReminder(const Value& v);

class EventObj : public Record {
 public:
  static constexpr const char* kClassName = "EventObj";

  explicit EventObj(Value eventName, Value eventDesc = Value(), Value eventType = Value(),
                    Value eventPeriod = Value(), Value eventPlace = Value(), Value contactRole = Value(),
                    Value usersArray = Value(), Value eventID = Value(), Value comments = Value());

  DOMIVO_RECORD_FIELD(eventName, EventName)
  DOMIVO_RECORD_FIELD(eventDesc, EventDesc)
  DOMIVO_RECORD_FIELD(eventType, EventType)      // EventTypeObj
  DOMIVO_RECORD_FIELD(eventPeriod, EventPeriod)  // EventPeriodObj, or "" in the repeating kinds
  DOMIVO_RECORD_FIELD(eventPlace, EventPlace)    // PlaceObj, or ""
  DOMIVO_RECORD_FIELD(contactRole, ContactRole)
  DOMIVO_RECORD_FIELD(usersArray, UsersArray)  // member names
  DOMIVO_RECORD_FIELD(eventID, EventID)        // identifier text (a number for journal entries)
  DOMIVO_RECORD_FIELD(comments, Comments)

  // The type tag held by eventType. AttributeError/TypeError when eventType is not a type record.
  Value typeTag() const;

  // The entry's field map: "EventName", "EventDesc", "EventType", "UsersArray", "EventID", "Comments"
  // here; each entry kind gives its own keys.
  virtual Value toDict() const;

 protected:
  EventObj(const char* className, Value eventName, Value eventDesc, Value eventType, Value eventPeriod,
           Value eventPlace, Value contactRole, Value usersArray, Value eventID, Value comments);

  // Field-map pieces, each appending its keys in the order of the field-map table.
  // "EventName", "EventDesc", "EventType" and, when withIcon, "EventIcon".
  void putHead(ValueMap& m, bool withIcon) const;
  // "StartDate", "StartTime", "EndDate", "EndTime" of period and, when withRepeat, "RepeatType",
  // "RepeatDays".
  static void putPeriod(ValueMap& m, const Value& period, bool withRepeat);
  // "Location", "PlaceType" of eventPlace.
  void putPlace(ValueMap& m) const;
  // "UsersArray", "EventID", "Comments".
  void putIdentity(ValueMap& m) const;
  // "RepeatingSchedule", "FreeFormSchedule", "ExceptDates" (the cancelled days as period field maps;
  // no list at all reads as no cancelled days).
  void putSchedules(ValueMap& m) const;
  // "Reminder", only when the record's "reminder" field holds a timed reminder: an entry without one
  // answers the field map it always did.
  void putReminder(ValueMap& m) const;
  // The first period of eventPeriodArr (IndexError when the list is empty).
  Value firstPeriod() const;
};

using EventPtr = std::shared_ptr<EventObj>;

}  // namespace domivo::records
