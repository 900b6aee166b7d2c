/*
 * Remembers one location for each pair of activity and companion, in a single flat map whose text
 * key historyKey() builds for both storing and reading.
 */
#include "records/location/location_history_obj.h"

#include <utility>

namespace domivo::records {

LocationHistoryObj::LocationHistoryObj() : Record(kClassName) { define("locationHistory", Value::newMap()); }

std::string LocationHistoryObj::historyKey(const Value& activity, const Value& whowith) {
  return activity.asString() + "~" + whowith.asString();
}

void LocationHistoryObj::addToHistory(const Value& activity, const Value& whowith, Value location) {
  // A later location for the same pair, say "swimming~Mum", replaces the earlier one.
  locationHistory().asMap()->set(historyKey(activity, whowith), std::move(location));
  markChanged();
}

Value LocationHistoryObj::getFromHistory(const Value& activity, const Value& whowith) const {
  return locationHistory().asMap()->get(historyKey(activity, whowith));
}

}  // namespace domivo::records
