// Journal: a journal entry (tag "Journal"). Its identifier is the time as a floating-point number (the
// container keys it by that number); its repeating schedule is always nothing.
#pragma once

#include "records/calendar/chore_obj.h"

namespace domivo::records {

class Journal : public ChoreObj {
 public:
  static constexpr const char* kClassName = "Journal";

  // repeatingSchedule is accepted and not kept.
  explicit Journal(Value eventName, Value eventDesc = Value(), Value eventType = Value(),
                   Value eventPeriodArr = Value(), Value usersArray = Value(), Value eventID = Value(),
                   Value comments = Value(), const Value& repeatingSchedule = Value(),
                   Value freeFormSchedule = Value(), Value exceptDates = Value(), Value fromWho = "",
                   Value displayFlag = 0, Value details = "");

  DOMIVO_RECORD_FIELD(fromWho, FromWho)
  DOMIVO_RECORD_FIELD(displayFlag, DisplayFlag)
  DOMIVO_RECORD_FIELD(details, Details)

  // "EventName", "EventDesc", "EventType", "StartDate" ... "RepeatDays", "UsersArray", "EventID",
  // "Comments", "RepeatingSchedule", "FreeFormSchedule", "ExceptDates", "FromWho", "Details",
  // "DisplayFlag".
  Value toDict() const override;
};

}  // namespace domivo::records
