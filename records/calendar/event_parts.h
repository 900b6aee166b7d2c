// The parts of a calendar entry: its period, its type tag and its place.
//
// Dates are month/day/year texts, times twelve-hour texts such as "9:30a"; a blank or empty time means
// the entry has no time. Values are kept as the clients sent them.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

// A period: first and last day, start and end time, and the weekly repetition of repeating kinds.
class EventPeriodObj : public Record {
 public:
  static constexpr const char* kClassName = "EventPeriodObj";
  explicit EventPeriodObj(Value startDate = "", Value startTime = "", Value endDate = "", Value endTime = "",
                          Value duration = Value(), Value repeatType = Value(), Value repeatDays = Value());
  DOMIVO_RECORD_FIELD(startDate, StartDate)
  DOMIVO_RECORD_FIELD(startTime, StartTime)
  DOMIVO_RECORD_FIELD(endDate, EndDate)
  DOMIVO_RECORD_FIELD(endTime, EndTime)
  DOMIVO_RECORD_FIELD(duration, Duration)
  DOMIVO_RECORD_FIELD(repeatType, RepeatType)  // "<weeks>w", e.g. "1w"
  DOMIVO_RECORD_FIELD(repeatDays, RepeatDays)  // days of the week; empty means every day
  // "StartDate", "StartTime", "EndDate", "EndTime", "Duration", "RepeatType", "RepeatDays".
  Value toDict() const;
};

// The type of an entry: the tag every reader tests ("SimpleEntry", "RepeatingEntry", "Chore",
// "Journal", "ListMakerItem") and an icon. The last two constructor arguments are accepted and dropped.
class EventTypeObj : public Record {
 public:
  static constexpr const char* kClassName = "EventTypeObj";
  explicit EventTypeObj(Value eventType = "", Value eventIcon = "", const Value& defaultRemainder = Value(),
                        const Value& htmlForm = Value());
  DOMIVO_RECORD_FIELD(eventType, EventType)
  DOMIVO_RECORD_FIELD(eventIcon, EventIcon)
};

class PlaceObj : public Record {
 public:
  static constexpr const char* kClassName = "PlaceObj";
  explicit PlaceObj(Value location = "", Value placeType = "");
  DOMIVO_RECORD_FIELD(location, Location)
  DOMIVO_RECORD_FIELD(placeType, PlaceType)
};

}  // namespace domivo::records
