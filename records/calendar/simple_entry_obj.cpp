#include "records/calendar/simple_entry_obj.h"

#include <utility>

namespace domivo::records {

SimpleEntryObj::SimpleEntryObj(Value eventName, Value eventDesc, Value eventType, Value eventPeriod,
                               Value eventPlace, Value contactRole, Value usersArray, Value eventID,
                               Value comments, Value whoWith, Value whoDropsOff, Value whoPicksUp,
                               Value reminder)
    : EventObj(kClassName, std::move(eventName), std::move(eventDesc), std::move(eventType),
               std::move(eventPeriod), std::move(eventPlace), std::move(contactRole), std::move(usersArray),
               std::move(eventID), std::move(comments)) {
  define("whoWith", std::move(whoWith));
  define("whoDropsOff", std::move(whoDropsOff));
  define("whoPicksUp", std::move(whoPicksUp));
  // Only an entry that carries a reminder holds the field (it costs every loaded entry otherwise);
  // readers treat a missing field as none, as in stores written before reminders.
  if (reminder.isString()) define("reminder", std::move(reminder));
}

Value SimpleEntryObj::toDict() const {
  Value d = Value::newMap();
  ValueMap& m = *d.asMap();
  putHead(m, true);
  putPeriod(m, eventPeriod(), false);
  putPlace(m);
  putIdentity(m);
  m.set("WhoWith", whoWith());
  m.set("WhoDropsOff", whoDropsOff());
  m.set("WhoPicksUp", whoPicksUp());
  putReminder(m);
  return d;
}

}  // namespace domivo::records
