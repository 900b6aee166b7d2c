// ChoreObj: a repeating task whose completion is tracked per member (tag "Chore"); also the base of
// Journal and ListMakerItem.
//
// Completion map (completedFlag): lower-cased member name -> list of texts. With carryoverFlag set the
// list has one element, the completion date or "false" while open; otherwise it holds every date on
// which the member completed the entry. The map is shared with the field maps made by toDict, so
// queries that fill in members change the record's own map.
#pragma once

#include <string_view>

#include "odb/store.h"
#include "records/calendar/event_obj.h"

namespace domivo::records {

// Compares two month/day/year texts by year, then month, then day as numbers: 1 when date is later
// than compdate, 0 when equal, -1 when earlier. ValueError when a text is not three numbers.
int compareDates(std::string_view date, std::string_view compdate);

class ChoreObj : public EventObj {
 public:
  static constexpr const char* kClassName = "ChoreObj";

  // completedFlag is accepted and ignored: a new entry always starts with an empty completion map.
  explicit ChoreObj(Value eventName, Value eventDesc = Value(), Value eventType = Value(),
                    Value eventPeriodArr = Value(), Value usersArray = Value(), Value eventID = Value(),
                    Value comments = Value(), Value repeatingSchedule = Value(),
                    Value freeFormSchedule = Value(), Value exceptDates = Value(), Value points = Value(),
                    const Value& completedFlag = Value(), Value trackFlag = 0, Value carryoverFlag = 0);

  DOMIVO_RECORD_FIELD(eventPeriodArr, EventPeriodArr)
  DOMIVO_RECORD_FIELD(repeatingSchedule, RepeatingSchedule)
  DOMIVO_RECORD_FIELD(freeFormSchedule, FreeFormSchedule)
  DOMIVO_RECORD_FIELD(exceptDates, ExceptDates)
  DOMIVO_RECORD_FIELD(points, Points)  // integer weight, or nothing
  DOMIVO_RECORD_FIELD(completedFlag, CompletedFlag)
  DOMIVO_RECORD_FIELD(trackFlag, TrackFlag)
  DOMIVO_RECORD_FIELD(carryoverFlag, CarryoverFlag)

  // Records a completion change of one member: flag is a completion date or "false" (unchecking
  // compDate). A carry-over entry keeps just [flag] and leaves the commit to the caller; any other
  // entry appends flag or removes compDate and commits. A failure (unchecking a date the member's list
  // does not hold) is logged and leaves the record unchanged.
  void setChoreCompleted(const Value& compDate, const Value& user, const Value& flag)
      REQUIRES(odb::storeMutex());
  // The completion list stored under user exactly as given; KeyError when there is none.
  Value getChoreStatus(const Value& compDate, const Value& user) const;
  static int compareDate(std::string_view date, std::string_view compdate) {
    return compareDates(date, compdate);
  }

  // "EventName", "EventDesc", "EventType", "EventIcon", "StartDate" ... "RepeatDays", "UsersArray",
  // "EventID", "Comments", "RepeatingSchedule", "FreeFormSchedule", "ExceptDates", "Points",
  // "CompletedFlag", "TrackFlag", "CarryoverFlag".
  Value toDict() const override;

 protected:
  ChoreObj(const char* className, Value eventName, Value eventDesc, Value eventType, Value eventPeriodArr,
           Value usersArray, Value eventID, Value comments, Value repeatingSchedule, Value freeFormSchedule,
           Value exceptDates, Value points, Value trackFlag, Value carryoverFlag);

  // "Points", "CompletedFlag", "TrackFlag", "CarryoverFlag".
  void putCompletion(ValueMap& m) const;
};

}  // namespace domivo::records
