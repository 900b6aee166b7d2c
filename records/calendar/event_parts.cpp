/*
 * Stores the constructor arguments of an entry's period, type and place as named record fields,
 * unchecked, and turns a period into a field map.
 */
#include "records/calendar/event_parts.h"

#include <utility>

namespace domivo::records {

EventPeriodObj::EventPeriodObj(Value startDate, Value startTime, Value endDate, Value endTime, Value duration,
                               Value repeatType, Value repeatDays)
    : Record(kClassName) {
  // The calendar queries look fields up by these exact texts, so a renamed key would read as an
  // absent field.
  define("startDate", std::move(startDate));
  define("startTime", std::move(startTime));
  define("endDate", std::move(endDate));
  define("endTime", std::move(endTime));
  define("duration", std::move(duration));
  define("repeatType", std::move(repeatType));
  define("repeatDays", std::move(repeatDays));
}

Value EventPeriodObj::toDict() const {
  // Each pair gives the key in the answer first, then the record field it is read from.
  return fieldMap(*this, {{"StartDate", "startDate"},
                          {"StartTime", "startTime"},
                          {"EndDate", "endDate"},
                          {"EndTime", "endTime"},
                          {"Duration", "duration"},
                          {"RepeatType", "repeatType"},
                          {"RepeatDays", "repeatDays"}});
}

EventTypeObj::EventTypeObj(Value eventType, Value eventIcon, const Value&, const Value&)
    : Record(kClassName) {
  // Tags are compared case-sensitively: "chore" instead of "Chore" is accepted here, but no
  // calendar query would list the entry.
  define("eventType", std::move(eventType));
  define("eventIcon", std::move(eventIcon));
}

PlaceObj::PlaceObj(Value location, Value placeType) : Record(kClassName) {
  define("location", std::move(location));
  define("placeType", std::move(placeType));
}

}  // namespace domivo::records
