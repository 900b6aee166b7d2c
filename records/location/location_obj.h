// LocationObj: the places family members go to (root key "Locations"): lower-cased place names kept
// ascending.
#pragma once

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

class LocationObj : public Record {
 public:
  static constexpr const char* kClassName = "LocationObj";

  LocationObj();

  DOMIVO_RECORD_FIELD(location, Location)

  // Adds the lower-cased place name unless it is there already, keeping the list in order; the list is
  // assigned back, which marks the record changed. TypeError when locationVal is not a text.
  void addLocation(const Value& locationVal);
  // The stored list itself.
  Value getLocation() const { return location(); }
  // Sorts a list of texts ascending without regard to case, in place, and returns it.
  Value sortUserData(Value data) const;
};

}  // namespace domivo::records
