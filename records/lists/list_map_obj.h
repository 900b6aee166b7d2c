// listMapObj: the short keys of the family lists (root key "listMapObj"): short key -> list name.
#pragma once

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

class listMapObj : public Record {
 public:
  static constexpr const char* kClassName = "listMapObj";

  listMapObj();

  DOMIVO_RECORD_FIELD(mapList, MapList)

  // Stores the list name under the short key only when the key is absent.
  void addmapList(const Value& shortKey, Value category);
  // Removes the short key; writes "no such category" to standard output when there is none.
  void removemapList(const Value& shortKey);
};

}  // namespace domivo::records
