// LocationHistoryObj: remembered locations (root key "LocationsHistory"): activity + "~" + companion ->
// location text.
#pragma once

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

class LocationHistoryObj : public Record {
 public:
  static constexpr const char* kClassName = "LocationHistoryObj";

  LocationHistoryObj();

  DOMIVO_RECORD_FIELD(locationHistory, LocationHistory)

  void addToHistory(const Value& activity, const Value& whowith, Value location);
  // The remembered location; KeyError when there is none.
  Value getFromHistory(const Value& activity, const Value& whowith) const;
  // The whole map (the stored map itself).
  Value getLocationHistory() const { return locationHistory(); }

  // The key of an activity and companion: activity + "~" + whowith. TypeError unless both are texts.
  static std::string historyKey(const Value& activity, const Value& whowith);
};

}  // namespace domivo::records
