// The stored form of a record's fields: msgpack, one map from field name to value per record.
//
//   nothing -> nil, bool -> bool, int -> int, double -> float 64, text -> str (the bytes as they are),
//   list -> array, map -> map (keys in insertion order),
//   record -> ext type 1 holding the record's oid (8 bytes, big-endian),
//   a list or map met again within the same record -> ext type 2 holding its position (4 bytes,
//   big-endian) in the order the record's lists and maps are first met; so sharing and cycles inside
//   one record survive a reload. Lists and maps shared between two records are stored once per record.
//
// Chunked collections: a list or map held directly by a field, met first there, with more than
// kChunkThreshold entries, none of them a list or map, may be stored apart in chunks (see Chunker).
// The field then holds ext type 3: one byte (0 list, 1 map), then the chunk ids (8 bytes each,
// big-endian) in order. A chunk's data is a msgpack array of list elements or a msgpack map of entries;
// the collection is the concatenation of its chunks. It counts as one list or map in the numbering of
// back references, at the place of the field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// Collections with more entries than this may be stored in chunks.
inline constexpr size_t kChunkThreshold = 256;

// Asked by the encoder for each field whose value is a list or map with more than kChunkThreshold
// entries, met first in that field. Returns the body of the field's chunk reference (the kind byte,
// then the chunk ids; valid until the row is joined), or nullopt to store the collection inline. May
// call oidFor.
using Chunker =
    std::function<std::optional<std::string_view>(const std::string& field, const Value& collection)>;

// A record's stored form with the bodies of its chunk references kept apart: the row is `skeleton`
// with each body inserted at its offset, in order. So a commit compares a large record's row with
// the committed one without copying the chunk ids, which may be many.
struct EncodedRow {
  std::string skeleton;
  std::vector<std::pair<size_t, std::string_view>> references;
  std::string joined() const;
};

// Encodes fields. Throws ValueError for values nested deeper than kMaxDepth.
EncodedRow encodeRow(Record::FieldsView fields, const OidFor& oidFor, const Chunker& chunker);
std::string encodeFields(Record::FieldsView fields, const OidFor& oidFor, const Chunker& chunker = nullptr);
// The skeleton of a stored row whose chunk references have the given bodies (views into row).
std::string rowSkeleton(std::string_view row, const std::vector<std::string_view>& references);

// The length of the stored form of the value, not a list or map, that begins at data[at]. Throws
// IOError when there is none.
size_t flatValueSize(std::string_view data, size_t at);

// Appends the stored form of v, which is not a list or map, to out. Throws ValueError for a list or map.
void appendFlatValue(std::string& out, const Value& v, const OidFor& oidFor);
// The header of a chunk's data for entries list elements (or map entries); their stored forms follow it.
std::string chunkHeader(bool isMap, uint32_t entries);

// Where decodeFields finds the chunks of chunked fields.
class ChunkSource {
 public:
  struct Placed {
    int64_t id;
    uint32_t entries;
    std::string_view data;  // the chunk as stored: its header, then its entries' stored forms
    uint32_t bodyStart;     // where the first entry's form begins in data
  };
  virtual ~ChunkSource() = default;
  // The data of a chunk, or nullopt when there is none (damage). Valid until decodeFields returns.
  virtual std::optional<std::string_view> chunk(int64_t id) = 0;
  // Told after a chunked field is decoded whole: the collection, its chunks in order, and the body of
  // its chunk reference (a view into the decoded row data).
  virtual void loaded(std::string_view field, const Value& collection, const std::vector<Placed>& chunks,
                      std::string_view reference) = 0;
};

// Equal short texts decoded with one pool share one copy (texts are never changed in place), so a
// store's many repeated names, dates and flags are held once. The pool may go before its texts.
class TextPool {
 public:
  static constexpr size_t kLongestPooled = 64;
  Value text(std::string_view t);

 private:
  void grow();

  // Open addressing: a power-of-two number of slots, each nothing or a pooled text; at most half full.
  std::vector<Value> slots_;
  size_t used_ = 0;
};

// Decodes data and calls record.loadField() for each stored field. Throws IOError when data is not a
// well-formed field map (a field name or a key of one map given twice included), names an oid
// recordFor does not know, or names a chunk that chunks (may be nullptr: none) does not hold or holds
// damaged. After a failure, no list or map decoded from data keeps another alive.
void decodeFields(std::string_view data, Record& record, const RecordFor& recordFor,
                  ChunkSource* chunks = nullptr, TextPool* texts = nullptr);

// Appends the oid of every record reference in data to out, and the id of every chunk it names to
// chunkIds (when given). Throws IOError like decodeFields.
void collectReferences(std::string_view data, std::vector<uint64_t>& out,
                       std::vector<int64_t>* chunkIds = nullptr);
// Appends the oid of every record reference in a chunk's data to out. Throws IOError for damage.
void collectChunkReferences(std::string_view data, std::vector<uint64_t>& out);

}  // namespace domivo::odb::codec
