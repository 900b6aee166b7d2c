#include "records/calendar/repeating_entry_obj.h"

#include <utility>

namespace domivo::records {

RepeatingEntryObj::RepeatingEntryObj(Value eventName, Value eventDesc, Value eventType, Value eventPeriodArr,
                                     Value eventPlace, Value contactRole, Value usersArray, Value eventID,
                                     Value comments, Value whoDropsOff, Value whoPicksUp,
                                     Value repeatingSchedule, Value freeFormSchedule, Value exceptDates,
                                     Value reminder)
    : EventObj(kClassName, std::move(eventName), std::move(eventDesc), std::move(eventType), "",
               std::move(eventPlace), std::move(contactRole), std::move(usersArray), std::move(eventID),
               std::move(comments)) {
  define("eventPeriodArr", std::move(eventPeriodArr));
  define("whoDropsOff", std::move(whoDropsOff));
  define("whoPicksUp", std::move(whoPicksUp));
  define("repeatingSchedule", std::move(repeatingSchedule));
  define("freeFormSchedule", std::move(freeFormSchedule));
  define("exceptDates", std::move(exceptDates));
  // Only an entry that carries a reminder holds the field (it costs every loaded entry otherwise);
  // readers treat a missing field as none, as in stores written before reminders.
  if (reminder.isString()) define("reminder", std::move(reminder));
}

Value RepeatingEntryObj::toDict() const {
  Value d = Value::newMap();
  ValueMap& m = *d.asMap();
  putHead(m, true);
  putPeriod(m, firstPeriod(), true);
  putPlace(m);
  putIdentity(m);
  m.set("WhoDropsOff", whoDropsOff());
  m.set("WhoPicksUp", whoPicksUp());
  putSchedules(m);
  putReminder(m);
  return d;
}

}  // namespace domivo::records
