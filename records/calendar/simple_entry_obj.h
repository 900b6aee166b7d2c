// SimpleEntryObj: a one-off appointment (tag "SimpleEntry") with its period, place and companions.
#pragma once

#include "records/calendar/event_obj.h"

namespace domivo::records {

class SimpleEntryObj : public EventObj {
 public:
  static constexpr const char* kClassName = "SimpleEntryObj";

  explicit SimpleEntryObj(Value eventName, Value eventDesc = Value(), Value eventType = Value(),
                          Value eventPeriod = Value(), Value eventPlace = Value(),
                          Value contactRole = Value(), Value usersArray = Value(), Value eventID = Value(),
                          Value comments = Value(), Value whoWith = "", Value whoDropsOff = "",
                          Value whoPicksUp = "", Value reminder = 0);

  DOMIVO_RECORD_FIELD(whoWith, WhoWith)
  DOMIVO_RECORD_FIELD(whoDropsOff, WhoDropsOff)
  DOMIVO_RECORD_FIELD(whoPicksUp, WhoPicksUp)
  DOMIVO_RECORD_FIELD(reminder, Reminder)  // a timed reminder (event_obj.h), else 0

  // "EventName", "EventDesc", "EventType", "EventIcon", "StartDate", "StartTime", "EndDate", "EndTime",
  // "Location", "PlaceType", "UsersArray", "EventID", "Comments", "WhoWith", "WhoDropsOff", "WhoPicksUp", and
  // "Reminder" when it carries a timed reminder.
  Value toDict() const override;
};

}  // namespace domivo::records
