/*
 * Builds the records that stand for single entries of a family list, on top of the chore record.
 * The constructor passes the chore part to the base class and defines the list item's own fields,
 * which toDict() later reads through the accessors. toDict() lets the inherited put helpers fill
 * one shared map before adding its own keys.
 */
#include "records/lists/list_maker_item.h"

#include <utility>

namespace domivo::records {

// The two unnamed parameters keep the later positional arguments in step; an empty Value() takes
// the first one's place in the base call.
ListMakerItem::ListMakerItem(Value eventName, Value eventDesc, Value eventType, Value eventPeriodArr,
                             Value usersArray, Value eventID, Value comments, const Value&,
                             Value freeFormSchedule, Value exceptDates, Value points, const Value&,
                             Value trackFlag, Value carryoverFlag, Value invitation, Value holiday,
                             Value reminder, Value category, Value displayFlag, Value location, Value details,
                             Value taskFlag, Value tableEventId)
    : ChoreObj(kClassName, std::move(eventName), std::move(eventDesc), std::move(eventType),
               std::move(eventPeriodArr), std::move(usersArray), std::move(eventID), std::move(comments),
               Value(), std::move(freeFormSchedule), std::move(exceptDates), std::move(points),
               std::move(trackFlag), std::move(carryoverFlag)) {
  // Each name here must match its accessor's field name exactly, since the accessor looks the
  // field up by that text.
  define("invitation", std::move(invitation));
  define("holiday", std::move(holiday));
  define("reminder", std::move(reminder));
  define("category", std::move(category));
  define("displayFlag", std::move(displayFlag));
  define("location", std::move(location));
  define("details", std::move(details));
  define("taskFlag", std::move(taskFlag));
  define("tableEventId", std::move(tableEventId));
}

std::shared_ptr<ListMakerItem> ListMakerItem::storedDefault() {
  // Only the name is given, so the remaining fields take the constructor's default arguments.
  auto item = std::make_shared<ListMakerItem>("");
  // A new item's task flag is the text "0"; one stored before the field existed reads the number 0.
  item->loadField("taskFlag", 0);
  return item;
}

Value ListMakerItem::toDict() const {
  Value d = Value::newMap();
  ValueMap& m = *d.asMap();
  putHead(m, false);
  putPeriod(m, firstPeriod(), true);
  putIdentity(m);
  putSchedules(m);
  putCompletion(m);
  // Map keys and field names differ in places: displayFlag goes out as "DisplayFlag", but details
  // keeps its spelling.
  m.set("DisplayFlag", displayFlag());
  m.set("Invitation", invitation());
  m.set("Holiday", holiday());
  m.set("Reminder", reminder());
  m.set("Category", category());
  m.set("details", details());
  m.set("location", location());
  m.set("TaskFlag", taskFlag());
  m.set("tableEventId", tableEventId());
  return d;
}

}  // namespace domivo::records
