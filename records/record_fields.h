// Small helpers shared by the record classes: typed field accessors and field maps.
#pragma once

#include <initializer_list>
#include <utility>

#include "base/record.h"
#include "base/value.h"

// Declares the accessors of one stored field inside a record class: name() reads the field,
// setName(v) assigns it (which marks the record changed). The field itself is declared with define()
// in the constructor; the store saves only fields, never plain members.
#define DOMIVO_RECORD_FIELD(name, Name)                      \
  const ::domivo::Value& name() const { return get(#name); } \
  void set##Name(::domivo::Value v) { set(#name, std::move(v)); }

namespace domivo::records {

// A new map of the record's fields under the given keys, in the given order: {map key, field name}.
// The values are the fields as they are (records stay records, lists and maps are shared).
Value fieldMap(const Record& record, std::initializer_list<std::pair<const char*, const char*>> keyToField);

// A new map of the present fields only: a record stored before a field existed leaves its key out.
Value presentFieldMap(const Record& record,
                      std::initializer_list<std::pair<const char*, const char*>> keyToField);

}  // namespace domivo::records
