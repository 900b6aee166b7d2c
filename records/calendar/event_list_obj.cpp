/*
 * Stores entries by identifier and, separately, ordered lists of records by category. The two maps
 * are filled by separate calls: addCategoryList does not touch eventList, so a caller adding a
 * list item also needs addEvent. freeTimeValue is meant to run before addEvent, which replaces
 * what it finds under the key.
 */
#include "records/calendar/event_list_obj.h"

#include <utility>

namespace domivo::records {

EventListObj::EventListObj() : Record(kClassName) {
  define("eventList", Value::newMap());
  define("categoryList", Value::newMap());
  define("perc", 0.0);
}

void EventListObj::addEvent(const Value& key, Value record) {
  eventList().asMap()->set(key, std::move(record));
  markChanged();
}

Value EventListObj::freeTimeValue(Value t, const std::function<bool(const std::string&)>& taken) const {
  const ValueMap& entries = *eventList().asMap();
  auto isTaken = [&](const Value& v) {
    const std::string text = v.str();
    return entries.has(Value(text)) || (v.isNumber() && entries.has(v)) || (taken && taken(text));
  };
  while (isTaken(t)) t = Value(t.toDouble() + kIdentifierStep);
  // A value that was free at once comes back untouched, so a text stays a text; after one step it
  // is a floating-point number.
  return t;
}

void EventListObj::addCategoryList(const Value& category, Value record, int64_t posInd) {
  const MapPtr& lists = categoryList().asMap();
  if (Value* items = lists->find(category)) {
    if (posInd == -1) {
      items->asList()->append(std::move(record));
    } else {
      items->asList()->insert(posInd, std::move(record));
    }
  } else {
    lists->set(category, Value::newList({std::move(record)}));
  }
  markChanged();
}

void EventListObj::removeCategoryList(const Value& category) {
  if (categoryList().asMap()->erase(category)) markChanged();
}

}  // namespace domivo::records
