/*
 * Builds journal records on top of ChoreObj, which takes the shared fields, and writes them out as
 * a map. The constructor defines the three extra fields, and toDict() adds them after the shared
 * groups.
 */
#include "records/calendar/journal.h"

#include <utility>

namespace domivo::records {

Journal::Journal(Value eventName, Value eventDesc, Value eventType, Value eventPeriodArr, Value usersArray,
                 Value eventID, Value comments, const Value&, Value freeFormSchedule, Value exceptDates,
                 Value fromWho, Value displayFlag, Value details)
    : ChoreObj(kClassName, std::move(eventName), std::move(eventDesc), std::move(eventType),
               std::move(eventPeriodArr), std::move(usersArray), std::move(eventID), std::move(comments),
               Value(), std::move(freeFormSchedule), std::move(exceptDates), Value(), 0, 0) {
  define("fromWho", std::move(fromWho));
  define("displayFlag", std::move(displayFlag));
  define("details", std::move(details));
}

Value Journal::toDict() const {
  Value d = Value::newMap();
  // m refers to the map inside d, so each value put into m lands in the result that is returned.
  ValueMap& m = *d.asMap();
  putHead(m, false);
  putPeriod(m, firstPeriod(), true);
  putIdentity(m);
  putSchedules(m);
  m.set("FromWho", fromWho());
  m.set("Details", details());
  m.set("DisplayFlag", displayFlag());
  return d;
}

}  // namespace domivo::records
