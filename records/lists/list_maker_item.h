// ListMakerItem: an item of a family list (tag "ListMakerItem"), held both in the container's entries
// and in the list's ordered item list. Its repeating schedule is always nothing.
#pragma once

#include <memory>

#include "records/calendar/chore_obj.h"

namespace domivo::records {

class ListMakerItem : public ChoreObj {
 public:
  static constexpr const char* kClassName = "ListMakerItem";

  // repeatingSchedule is accepted and not kept; completedFlag is ignored as for every chore.
  explicit ListMakerItem(Value eventName, Value eventDesc = Value(), Value eventType = Value(),
                         Value eventPeriodArr = Value(), Value usersArray = Value(), Value eventID = Value(),
                         Value comments = Value(), const Value& repeatingSchedule = Value(),
                         Value freeFormSchedule = Value(), Value exceptDates = Value(), Value points = 1,
                         const Value& completedFlag = Value(), Value trackFlag = 0, Value carryoverFlag = 0,
                         Value invitation = 0, Value holiday = 0, Value reminder = 0,
                         Value category = Value(), Value displayFlag = 0, Value location = "",
                         Value details = "", Value taskFlag = "0", Value tableEventId = "");

  // The instance a stored item is loaded over: an item stored before "details", "location",
  // "TaskFlag" and "tableEventId" existed reads "", "", 0 and "" for them.
  static std::shared_ptr<ListMakerItem> storedDefault();

  DOMIVO_RECORD_FIELD(invitation, Invitation)
  DOMIVO_RECORD_FIELD(holiday, Holiday)  // a holiday item is never mailed as a reminder
  DOMIVO_RECORD_FIELD(reminder, Reminder)
  DOMIVO_RECORD_FIELD(category, Category)        // the name of the list the item belongs to
  DOMIVO_RECORD_FIELD(displayFlag, DisplayFlag)  // 1: shown in the month view
  DOMIVO_RECORD_FIELD(location, Location)
  DOMIVO_RECORD_FIELD(details, Details)
  DOMIVO_RECORD_FIELD(taskFlag, TaskFlag)          // "0" or "1"
  DOMIVO_RECORD_FIELD(tableEventId, TableEventId)  // the item's identifier in the client's table

  // The chore keys without "EventIcon", then "DisplayFlag", "Invitation", "Holiday", "Reminder",
  // "Category", "details", "location", "TaskFlag", "tableEventId".
  Value toDict() const override;
};

}  // namespace domivo::records
