/*
 * Copies chosen fields of a record into a new map under the caller's keys, either all that are
 * named or just those present.
 */
#include "records/record_fields.h"

namespace domivo::records {

Value fieldMap(const Record& record, std::initializer_list<std::pair<const char*, const char*>> keyToField) {
  Value out = Value::newMap();
  for (const auto& [key, field] : keyToField) out.asMap()->set(key, record.get(field));
  return out;
}

Value presentFieldMap(const Record& record,
                      std::initializer_list<std::pair<const char*, const char*>> keyToField) {
  Value out = Value::newMap();
  for (const auto& [key, field] : keyToField) {
    // A field that is present but empty still gets its key; only a missing one is skipped.
    if (record.hasField(field)) out.asMap()->set(key, record.get(field));
  }
  return out;
}

}  // namespace domivo::records
