/*
 * Keeps a list of lower-cased place names in order, using the caseless sorting helpers for both
 * insertion and sorting.
 */
#include "records/location/location_obj.h"

#include "base/text.h"
#include "records/name_sort.h"

namespace domivo::records {

LocationObj::LocationObj() : Record(kClassName) { define("location", Value::newList()); }

void LocationObj::addLocation(const Value& locationVal) {
  const std::string place = lowerAscii(locationVal.asString());
  Value places = location();
  ValueList& names = *places.asList();
  if (names.contains(place)) return;
  // Insertion by binary search needs an ordered list, so a list found out of order gets the name
  // appended and is sorted whole.
  if (isSortedCaseless(names)) {
    insertCaseless(names, place);
  } else {
    names.append(place);
    sortCaseless(names);
  }
  setLocation(places);
}

Value LocationObj::sortUserData(Value data) const {
  sortCaseless(*data.asList());
  return data;
}

}  // namespace domivo::records
