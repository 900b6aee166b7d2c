// The location record classes: the known places and each member's location history.
#include "records/location/location_history_obj.h"
#include "records/location/location_obj.h"
#include "records/registry.h"

namespace domivo::records {

void registerLocationRecords() {
  addDefaultRecordClass<LocationObj>();
  addDefaultRecordClass<LocationHistoryObj>();
}

}  // namespace domivo::records
