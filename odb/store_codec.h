// The stored form of a record's fields: msgpack, one map from field name to value per record.
//
//   nothing -> nil, bool -> bool, int -> int, double -> float 64, text -> str (the bytes as they are),
//   list -> array, map -> map (keys in insertion order),
//   record -> ext type 1 holding the record's oid (8 bytes, big-endian),
//   a list or map met again within the same record -> ext type 2 holding its position (4 bytes,
//   big-endian) in the order the record's lists and maps are first met; so sharing and cycles inside
//   one record survive a reload. Lists and maps shared between two records are stored once per record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.h"

namespace domivo::odb::codec {

// Values nested deeper than this are refused when encoding and taken as damage when decoding.
inline constexpr int kMaxDepth = 256;

// The oid to store for a referenced record; may assign one. Throws to refuse the reference.
using OidFor = std::function<uint64_t(const RecordPtr&)>;
// The record of a stored oid, or nullptr when there is none (damage).
using RecordFor = std::function<RecordPtr(uint64_t)>;

// Encodes fields. Throws ValueError for values nested deeper than kMaxDepth.
std::string encodeFields(const std::vector<Record::Field>& fields, const OidFor& oidFor);

// Decodes data and calls record.loadField() for each stored field. Throws IOError when data is not a
// well-formed field map or names an oid recordFor does not know.
void decodeFields(std::string_view data, Record& record, const RecordFor& recordFor);

// Appends the oid of every record reference in data to out. Throws IOError like decodeFields.
void collectReferences(std::string_view data, std::vector<uint64_t>& out);

}  // namespace domivo::odb::codec
