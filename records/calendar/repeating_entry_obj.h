// RepeatingEntryObj: an activity repeating on days of the week (tag "RepeatingEntry"). Its period is
// the first element of eventPeriodArr (eventPeriod is ""); a free-form date expression stands in when
// the period's start date is empty; exceptDates holds one period per cancelled day.
#pragma once

#include "records/calendar/event_obj.h"

namespace domivo::records {

class RepeatingEntryObj : public EventObj {
 public:
  static constexpr const char* kClassName = "RepeatingEntryObj";

  explicit RepeatingEntryObj(Value eventName, Value eventDesc = Value(), Value eventType = Value(),
                             Value eventPeriodArr = Value(), Value eventPlace = Value(),
                             Value contactRole = Value(), Value usersArray = Value(), Value eventID = Value(),
                             Value comments = Value(), Value whoDropsOff = "", Value whoPicksUp = "",
                             Value repeatingSchedule = "", Value freeFormSchedule = "",
                             Value exceptDates = Value(), Value reminder = 0);

  DOMIVO_RECORD_FIELD(eventPeriodArr, EventPeriodArr)
  DOMIVO_RECORD_FIELD(whoDropsOff, WhoDropsOff)
  DOMIVO_RECORD_FIELD(whoPicksUp, WhoPicksUp)
  DOMIVO_RECORD_FIELD(repeatingSchedule, RepeatingSchedule)
  DOMIVO_RECORD_FIELD(freeFormSchedule, FreeFormSchedule)
  DOMIVO_RECORD_FIELD(exceptDates, ExceptDates)
  DOMIVO_RECORD_FIELD(reminder, Reminder)  // a timed reminder (event_obj.h), else 0

  // "EventName", "EventDesc", "EventType", "EventIcon", "StartDate" ... "EndTime", "RepeatType",
  // "RepeatDays", "Location", "PlaceType", "UsersArray", "EventID", "Comments", "WhoDropsOff",
  // "WhoPicksUp", "RepeatingSchedule", "FreeFormSchedule", "ExceptDates", and "Reminder" when it
  // carries a timed reminder.
  Value toDict() const override;
};

}  // namespace domivo::records
