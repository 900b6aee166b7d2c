#include "odb/store_codec.h"

#include <algorithm>
#include <cstring>
#include <msgpack.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/errors.h"

namespace domivo::odb::codec {
namespace {

// These numbers and the two kinds below are part of the stored data: changing one makes rows
// already written unreadable or read as something else.
constexpr int8_t kExtRecord = 1;
constexpr int8_t kExtBackReference = 2;
constexpr int8_t kExtChunked = 3;
constexpr uint8_t kChunkedList = 0;
constexpr uint8_t kChunkedMap = 1;

// A msgpack output buffer that appends to a text.
struct StringBuffer {
  std::string& out;
  void write(const char* data, size_t n) { out.append(data, n); }
  size_t size() const { return out.size(); }
};

// Fills out from its last byte backwards, so 258 in 4 bytes gives 0, 0, 1, 2. Bits of v above the
// given width are dropped.
void putBigEndian(char* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<char>(v & 0xff);
    v >>= 8;
  }
}

uint64_t getBigEndian(const char* in, int bytes) {
  uint64_t v = 0;
  // Without the unsigned cast, a byte of 0x80 or more would sign-extend where char is signed and
  // set all the higher bits of v.
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(in[i]);
  return v;
}

template <class Buffer>
class Encoder {
 public:
  Encoder(Buffer& out, const OidFor& oidFor, const Chunker* chunker,
          std::vector<std::pair<size_t, std::string_view>>* references = nullptr)
      : out_(out), pk_(out), oidFor_(oidFor), chunker_(chunker), references_(references) {}

  void field(const std::string& name, const Value& v) {
    packString(name);
    field_ = &name;
    value(v, 1);
  }
  // Must come before the fields and match the number of field() calls that follow, because msgpack
  // stores the count ahead of the entries.
  void mapHeader(size_t n) { pk_.pack_map(static_cast<uint32_t>(n)); }

  void value(const Value& v, int depth) {
    switch (v.kind()) {
      case Value::Kind::None:
        pk_.pack_nil();
        return;
      case Value::Kind::Bool:
        if (v.asBool()) {
          pk_.pack_true();
        } else {
          pk_.pack_false();
        }
        return;
      case Value::Kind::Int:
        pk_.pack_int64(v.asInt());
        return;
      case Value::Kind::Double:
        packFloat64(v.asDouble());
        return;
      case Value::Kind::String:
        packString(v.asString());
        return;
      case Value::Kind::List: {
        const ListPtr& list = v.asList();
        // The number is taken before the items are visited, so a list that holds itself ends in a
        // back reference when met again at depth 2 instead of recursing.
        if (seenBefore(list.get())) return;
        checkDepth(depth);
        // Only a field's own collection, at depth 1, may go to chunks. It already has its number
        // by now, and Decoder::field() registers it at the same point.
        if (depth == 1 && list->size() > kChunkThreshold && storedInChunks(v, kChunkedList)) return;
        pk_.pack_array(static_cast<uint32_t>(list->size()));
        // Read through a const view: a mutable one would stop the list tracking its changes.
        for (const Value& item : std::as_const(*list)) value(item, depth + 1);
        return;
      }
      case Value::Kind::Map: {
        const MapPtr& map = v.asMap();
        if (seenBefore(map.get())) return;
        checkDepth(depth);
        if (depth == 1 && map->size() > kChunkThreshold && storedInChunks(v, kChunkedMap)) return;
        pk_.pack_map(static_cast<uint32_t>(map->size()));
        for (const auto& [key, item] : *map) {
          value(key, depth + 1);
          value(item, depth + 1);
        }
        return;
      }
      case Value::Kind::Record: {
        char body[8];
        // A record is stored as its oid alone, not its contents, so records that refer to each
        // other cause no recursion here.
        putBigEndian(body, oidFor_(v.asRecord()), 8);
        pk_.pack_ext(8, kExtRecord);
        pk_.pack_ext_body(body, 8);
        return;
      }
    }
  }

 private:
  // Writes the chunk reference of a field's collection when the chunker stores it apart.
  bool storedInChunks(const Value& collection, uint8_t kind) {
    if (chunker_ == nullptr || !*chunker_ || field_ == nullptr) return false;
    std::optional<std::string_view> body = (*chunker_)(*field_, collection);
    if (!body) return false;
    if (body->size() < 9 || static_cast<uint8_t>((*body)[0]) != kind)
      throw ValueError("bad chunk reference for field " + *field_);
    pk_.pack_ext(body->size(), kExtChunked);
    if (references_ != nullptr) {
      references_->emplace_back(out_.size(), *body);  // joined in later
    } else {
      pk_.pack_ext_body(body->data(), body->size());
    }
    return true;
  }

  void packString(const std::string& s) {
    pk_.pack_str(static_cast<uint32_t>(s.size()));
    pk_.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
  }

  // Always a float 64, written by hand: the packer's pack_double() stores whole numbers as integers,
  // which would turn 3.0 into 3 on reload.
  void packFloat64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char bytes[9];
    // 0xcb is the msgpack tag of a float 64. The bits follow, highest byte first: 3.0 becomes cb
    // 40 08 and six zero bytes.
    bytes[0] = static_cast<char>(0xcb);
    putBigEndian(bytes + 1, bits, 8);
    out_.write(bytes, sizeof bytes);
  }

  // Emits a back reference and returns true when the container was met before in this record;
  // otherwise numbers it.
  bool seenBefore(const void* container) {
    // The size is read before the insertion, so the first container gets 0 and the next 1. The key
    // is the address: equal but separate lists get separate numbers.
    auto [it, fresh] = seen_.emplace(container, static_cast<uint32_t>(seen_.size()));
    if (fresh) return false;
    char body[4];
    putBigEndian(body, it->second, 4);
    pk_.pack_ext(4, kExtBackReference);
    pk_.pack_ext_body(body, 4);
    return true;
  }

  // Keeps the written nesting within what unpackFields() accepts: kMaxDepth containers under the
  // field map.
  static void checkDepth(int depth) {
    if (depth > kMaxDepth) throw ValueError("value nested too deeply to store");
  }

  Buffer& out_;
  msgpack::packer<Buffer> pk_;
  const OidFor& oidFor_;
  const Chunker* chunker_;                                        // nullptr: everything inline
  std::vector<std::pair<size_t, std::string_view>>* references_;  // nullptr: bodies written in place
  const std::string* field_ = nullptr;                            // the field being encoded
  std::unordered_map<const void*, uint32_t> seen_;                // list or map -> its number in this record
};

[[noreturn]] void damaged(const std::string& what) { throw IOError("damaged record data: " + what); }

// Stored texts and blobs are referenced in place rather than copied: the data outlives the object.
bool referenceInPlace(msgpack::type::object_type, std::size_t, void*) { return true; }

// Parses data as exactly one object. The size limits are all n because each element takes at least
// one byte: in 50 bytes, a header claiming 1000 elements is refused. The handle points into data,
// which must stay alive and unchanged while the handle is used.
msgpack::object_handle unpackAll(std::string_view data, int depth) {
  const size_t n = data.size();
  msgpack::unpack_limit limit(n, n, n, n, n, depth);
  size_t offset = 0;
  msgpack::object_handle handle;
  try {
    handle = msgpack::unpack(data.data(), n, offset, referenceInPlace, nullptr, limit);
  } catch (const std::exception& e) {
    damaged(e.what());
  }
  if (offset != n) damaged("trailing bytes");
  return handle;
}

msgpack::object_handle unpackFields(std::string_view data) {
  msgpack::object_handle handle = unpackAll(data, kMaxDepth + 1);  // the field map, then values
  if (handle.get().type != msgpack::type::MAP) damaged("not a field map");
  return handle;
}

// A chunk holds one array or map of values that are not lists or maps.
msgpack::object_handle unpackChunk(std::string_view data, bool isMap) {
  msgpack::object_handle handle = unpackAll(data, 2);
  const msgpack::object& o = handle.get();
  if (o.type != (isMap ? msgpack::type::MAP : msgpack::type::ARRAY)) damaged("chunk of the wrong kind");
  // endsAtCut() reads the last element of a chunk's cuts, so a layout must not contain a chunk
  // without entries.
  if ((isMap ? o.via.map.size : o.via.array.size) == 0) damaged("empty chunk");
  return handle;
}

// Where the entries of a chunk's data begin, after its array or map header.
uint32_t chunkBodyStart(std::string_view data) {
  const auto b = static_cast<uint8_t>(data[0]);
  if (b == 0xdc || b == 0xde) return 3;
  if (b == 0xdd || b == 0xdf) return 5;
  return 1;
}

// The kind and chunk ids of a chunk reference, given the body of its extension.
std::pair<bool, std::vector<int64_t>> chunkReference(std::string_view body) {
  const size_t size = body.size();
  if (size < 9 || (size - 1) % 8 != 0) damaged("bad chunk reference");
  const auto kind = static_cast<uint8_t>(body[0]);
  if (kind != kChunkedList && kind != kChunkedMap) damaged("bad chunk reference");
  std::vector<int64_t> ids;
  for (size_t at = 1; at < size; at += 8) {
    uint64_t id = getBigEndian(body.data() + at, 8);
    if (id == 0 || id > static_cast<uint64_t>(INT64_MAX)) damaged("bad chunk id");
    ids.push_back(static_cast<int64_t>(id));
  }
  return {kind == kChunkedMap, std::move(ids)};
}

std::pair<bool, std::vector<int64_t>> chunkReference(const msgpack::object& o) {
  return chunkReference(std::string_view(o.via.ext.data(), o.via.ext.size));
}

// One stored item's head, read straight from a row's bytes: its kind and scalar, or for a text, bytes
// or extension its contents, or for a list or map its number of entries (which follow it).
struct Item {
  enum Type { kNil, kBool, kUnsigned, kSigned, kFloat, kText, kBytes, kExt, kArray, kMap };
  Type type = kNil;
  bool boolean = false;
  uint64_t u64 = 0;
  int64_t i64 = 0;
  double f64 = 0;
  std::string_view contents;  // kText, kBytes, kExt
  int8_t extType = 0;
  uint32_t entries = 0;  // kArray, kMap
};

// Reads the msgpack items of a row one after another, without first building msgpack's object tree:
// the row is decoded in one pass. Every read checks the bytes are there.
class RowReader {
 public:
  explicit RowReader(std::string_view data) : at_(data.data()), end_(data.data() + data.size()) {}
  bool done() const { return at_ == end_; }

  Item next() {
    Item it;
    const uint8_t b = byte();
    if (b <= 0x7f) return unsignedItem(b);
    if (b >= 0xe0) return signedItem(static_cast<int8_t>(b));
    if (b <= 0x8f) return container(Item::kMap, b & 0x0f);
    if (b <= 0x9f) return container(Item::kArray, b & 0x0f);
    if (b <= 0xbf) return text(Item::kText, b & 0x1f);
    switch (b) {
      case 0xc0:
        return it;
      case 0xc2:
      case 0xc3:
        it.type = Item::kBool;
        it.boolean = b == 0xc3;
        return it;
      case 0xc4:
        return text(Item::kBytes, bigEndian(1));
      case 0xc5:
        return text(Item::kBytes, bigEndian(2));
      case 0xc6:
        return text(Item::kBytes, bigEndian(4));
      case 0xc7:
        return ext(bigEndian(1));
      case 0xc8:
        return ext(bigEndian(2));
      case 0xc9:
        return ext(bigEndian(4));
      case 0xca: {
        const auto bits = static_cast<uint32_t>(bigEndian(4));
        float f;
        std::memcpy(&f, &bits, 4);
        it.type = Item::kFloat;
        it.f64 = f;
        return it;
      }
      case 0xcb: {
        const uint64_t bits = bigEndian(8);
        it.type = Item::kFloat;
        std::memcpy(&it.f64, &bits, 8);
        return it;
      }
      case 0xcc:
        return unsignedItem(bigEndian(1));
      case 0xcd:
        return unsignedItem(bigEndian(2));
      case 0xce:
        return unsignedItem(bigEndian(4));
      case 0xcf:
        return unsignedItem(bigEndian(8));
      case 0xd0:
        return signedItem(static_cast<int8_t>(bigEndian(1)));
      case 0xd1:
        return signedItem(static_cast<int16_t>(bigEndian(2)));
      case 0xd2:
        return signedItem(static_cast<int32_t>(bigEndian(4)));
      case 0xd3:
        return signedItem(static_cast<int64_t>(bigEndian(8)));
      case 0xd4:
        return ext(1);
      case 0xd5:
        return ext(2);
      case 0xd6:
        return ext(4);
      case 0xd7:
        return ext(8);
      case 0xd8:
        return ext(16);
      case 0xd9:
        return text(Item::kText, bigEndian(1));
      case 0xda:
        return text(Item::kText, bigEndian(2));
      case 0xdb:
        return text(Item::kText, bigEndian(4));
      case 0xdc:
        return container(Item::kArray, bigEndian(2));
      case 0xdd:
        return container(Item::kArray, bigEndian(4));
      case 0xde:
        return container(Item::kMap, bigEndian(2));
      case 0xdf:
        return container(Item::kMap, bigEndian(4));
      default:
        damaged("unknown value type");
    }
  }

 private:
  size_t left() const { return static_cast<size_t>(end_ - at_); }
  uint8_t byte() {
    if (at_ == end_) damaged("value past the end");
    return static_cast<uint8_t>(*at_++);
  }
  uint64_t bigEndian(int bytes) {
    if (left() < static_cast<size_t>(bytes)) damaged("value past the end");
    const uint64_t v = getBigEndian(at_, bytes);
    at_ += bytes;
    return v;
  }
  std::string_view take(uint64_t n) {
    if (left() < n) damaged("value past the end");
    std::string_view v(at_, static_cast<size_t>(n));
    at_ += n;
    return v;
  }
  static Item unsignedItem(uint64_t v) {
    Item it;
    it.type = Item::kUnsigned;
    it.u64 = v;
    return it;
  }
  static Item signedItem(int64_t v) {
    if (v >= 0) return unsignedItem(static_cast<uint64_t>(v));
    Item it;
    it.type = Item::kSigned;
    it.i64 = v;
    return it;
  }
  Item text(Item::Type type, uint64_t n) {
    Item it;
    it.type = type;
    it.contents = take(n);
    return it;
  }
  Item ext(uint64_t n) {
    Item it;
    it.type = Item::kExt;
    it.extType = static_cast<int8_t>(byte());
    it.contents = take(n);
    return it;
  }
  // Each entry takes at least one byte (a map's two), so a count the bytes cannot hold is damage.
  Item container(Item::Type type, uint64_t n) {
    if (n > left() / (type == Item::kMap ? 2 : 1)) damaged("value past the end");
    Item it;
    it.type = type;
    it.entries = static_cast<uint32_t>(n);
    return it;
  }

  const char* at_;
  const char* end_;
};

class Decoder {
 public:
  // containers: empty, kept by the caller so that its room is reused from row to row.
  Decoder(const RecordFor& recordFor, ChunkSource* chunks, TextPool* texts, std::vector<Value>& containers)
      : recordFor_(recordFor), chunks_(chunks), texts_(texts), containers_(containers) {}
  ~Decoder() { containers_.clear(); }

  // A field's value read from the row: a chunked collection or any other value.
  Value field(std::string_view name, RowReader& row) {
    const Item it = row.next();
    if (it.type == Item::kExt && it.extType == kExtChunked) return chunked(name, it.contents);
    return value(it, row, 2);  // the field map is the first level of nesting
  }

  // A value whose head is it, its entries (if any) read from the row; depth: its level of nesting.
  Value value(const Item& it, RowReader& row, int depth) {
    switch (it.type) {
      case Item::kNil:
        return Value();
      case Item::kBool:
        return Value(it.boolean);
      case Item::kUnsigned:
        if (it.u64 > static_cast<uint64_t>(INT64_MAX)) damaged("integer out of range");
        return Value(static_cast<int64_t>(it.u64));
      case Item::kSigned:
        return Value(it.i64);
      case Item::kFloat:
        return Value(it.f64);
      case Item::kText:
        if (texts_ != nullptr) return texts_->text(it.contents);
        return Value(it.contents);
      case Item::kArray: {
        if (depth > kMaxDepth + 1) damaged("nested too deeply");
        auto list = std::make_shared<ValueList>();
        containers_.emplace_back(list);
        list->reserve(it.entries);
        for (uint32_t i = 0; i < it.entries; ++i) list->append(value(row.next(), row, depth + 1));
        return Value(std::move(list));
      }
      case Item::kMap: {
        if (depth > kMaxDepth + 1) damaged("nested too deeply");
        auto map = std::make_shared<ValueMap>();
        containers_.emplace_back(map);
        for (uint32_t i = 0; i < it.entries; ++i) {
          Value key = value(row.next(), row, depth + 1);
          if (key.isList() || key.isMap() || key.isRecord()) damaged("map key is not a scalar");
          map->set(key, value(row.next(), row, depth + 1));
          // A repeated key would drop the value stored first, and with it any cycle that value's
          // back references made, where abandon() cannot reach it: refused like a damaged record.
          if (map->size() != i + 1) damaged("repeated key in map");
        }
        return Value(std::move(map));
      }
      case Item::kExt:
        return extension(it.extType, it.contents);
      default:
        damaged("unknown value type");
    }
  }

  // A chunked collection, given the body of its chunk reference (a view into the row).
  Value chunked(std::string_view name, std::string_view reference) {
    auto [isMap, ids] = chunkReference(reference);
    if (chunks_ == nullptr) damaged("chunk reference without chunks");
    Value collection = isMap ? Value::newMap() : Value::newList();
    containers_.push_back(collection);
    std::vector<ChunkSource::Placed> placed;
    // Room for every entry at once: the chunks' heads tell how many there are (each is checked whole
    // when it is unpacked), and a large collection then neither grows by copying nor keeps spare room.
    std::vector<std::string_view> stored;
    stored.reserve(ids.size());
    size_t total = 0;
    for (int64_t id : ids) {
      std::optional<std::string_view> data = chunks_->chunk(id);
      if (!data) damaged("missing chunk " + std::to_string(id));
      stored.push_back(*data);
      total += RowReader(*data).next().entries;
    }
    if (isMap) {
      collection.asMap()->reserve(total);
    } else {
      collection.asList()->reserve(total);
    }
    for (size_t k = 0; k < ids.size(); ++k) {
      const int64_t id = ids[k];
      const std::optional<std::string_view> data = stored[k];
      msgpack::object_handle handle = unpackChunk(*data, isMap);
      const msgpack::object& c = handle.get();
      if (isMap) {
        ValueMap& map = *collection.asMap();
        const size_t before = map.size();
        for (uint32_t i = 0; i < c.via.map.size; ++i) {
          Value key = flatValue(c.via.map.ptr[i].key);
          if (key.isRecord()) damaged("map key is not a scalar");
          map.set(key, flatValue(c.via.map.ptr[i].val));
        }
        // A key repeated across or within chunks would make the stored layout disagree with the map.
        if (map.size() != before + c.via.map.size) damaged("repeated key in chunked map");
        placed.push_back({id, c.via.map.size, *data, chunkBodyStart(*data)});
      } else {
        ValueList& list = *collection.asList();
        for (uint32_t i = 0; i < c.via.array.size; ++i) list.append(flatValue(c.via.array.ptr[i]));
        placed.push_back({id, c.via.array.size, *data, chunkBodyStart(*data)});
      }
    }
    chunks_->loaded(name, collection, placed, reference);
    return collection;
  }

  Value value(const msgpack::object& o) {
    switch (o.type) {
      case msgpack::type::NIL:
        return Value();
      case msgpack::type::BOOLEAN:
        return Value(o.via.boolean);
      case msgpack::type::POSITIVE_INTEGER:
        if (o.via.u64 > static_cast<uint64_t>(INT64_MAX)) damaged("integer out of range");
        return Value(static_cast<int64_t>(o.via.u64));
      case msgpack::type::NEGATIVE_INTEGER:
        return Value(static_cast<int64_t>(o.via.i64));
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64:
        return Value(o.via.f64);
      case msgpack::type::STR:
        if (texts_ != nullptr) return texts_->text(std::string_view(o.via.str.ptr, o.via.str.size));
        return Value(std::string_view(o.via.str.ptr, o.via.str.size));
      case msgpack::type::ARRAY: {
        auto list = std::make_shared<ValueList>();
        containers_.emplace_back(list);
        list->reserve(o.via.array.size);
        for (uint32_t i = 0; i < o.via.array.size; ++i) list->append(value(o.via.array.ptr[i]));
        return Value(std::move(list));
      }
      case msgpack::type::MAP: {
        auto map = std::make_shared<ValueMap>();
        containers_.emplace_back(map);
        for (uint32_t i = 0; i < o.via.map.size; ++i) {
          Value key = value(o.via.map.ptr[i].key);
          if (key.isList() || key.isMap() || key.isRecord()) damaged("map key is not a scalar");
          map->set(key, value(o.via.map.ptr[i].val));
          // A repeated key would drop the value stored first, and with it any cycle that value's
          // back references made, where abandon() cannot reach it: refused like a damaged record.
          if (map->size() != i + 1) damaged("repeated key in map");
        }
        return Value(std::move(map));
      }
      case msgpack::type::EXT:
        return extension(o.via.ext.type(), std::string_view(o.via.ext.data(), o.via.ext.size));
      default:
        damaged("unknown value type");
    }
  }

  // Empties every list and map decoded so far: after a failure, a cycle through a back reference
  // would otherwise keep the half-built values alive forever.
  void abandon() {
    for (Value& c : containers_) {
      if (c.isList()) c.asList()->clear();
      if (c.isMap()) c.asMap()->clear();
    }
    containers_.clear();
  }

 private:
  // Decodes one entry of a chunk. Back references are refused too: their numbers depend on the
  // record's other fields, while a chunk can stay as it is over many commits.
  Value flatValue(const msgpack::object& o) {
    if (o.type == msgpack::type::ARRAY || o.type == msgpack::type::MAP || o.type == msgpack::type::EXT) {
      if (o.type != msgpack::type::EXT || o.via.ext.type() != kExtRecord)
        damaged("list or map inside a chunk");
    }
    return value(o);
  }

  Value extension(int8_t type, std::string_view body) {
    if (type == kExtRecord && body.size() == 8) {
      uint64_t oid = getBigEndian(body.data(), 8);
      RecordPtr r = recordFor_(oid);
      if (!r) damaged("reference to missing record " + std::to_string(oid));
      return Value(std::move(r));
    }
    if (type == kExtBackReference && body.size() == 4) {
      uint64_t index = getBigEndian(body.data(), 4);
      if (index >= containers_.size()) damaged("back reference out of range");
      return containers_[index];
    }
    damaged("unknown extension");
  }

  const RecordFor& recordFor_;
  ChunkSource* chunks_;             // nullptr: no chunk may be named
  TextPool* texts_;                 // nullptr: every text its own copy
  std::vector<Value>& containers_;  // lists and maps of this record, in the order first met
};

// Appends the oids depth first, repeated ones included. A back reference adds nothing, since its
// container is walked where it was first written.
void collect(const msgpack::object& o, std::vector<uint64_t>& out) {
  switch (o.type) {
    case msgpack::type::ARRAY:
      for (uint32_t i = 0; i < o.via.array.size; ++i) collect(o.via.array.ptr[i], out);
      return;
    case msgpack::type::MAP:
      for (uint32_t i = 0; i < o.via.map.size; ++i) {
        collect(o.via.map.ptr[i].key, out);
        collect(o.via.map.ptr[i].val, out);
      }
      return;
    case msgpack::type::EXT:
      if (o.via.ext.type() == kExtRecord) {
        if (o.via.ext.size != 8) damaged("bad record reference");
        out.push_back(getBigEndian(o.via.ext.data(), 8));
      }
      return;
    default:
      return;
  }
}

}  // namespace

EncodedRow encodeRow(Record::FieldsView fields, const OidFor& oidFor, const Chunker& chunker) {
  EncodedRow row;
  StringBuffer out{row.skeleton};
  Encoder<StringBuffer> encoder(out, oidFor, &chunker, &row.references);
  encoder.mapHeader(fields.size());
  for (const auto& [name, v] : fields) encoder.field(name, v);
  return row;
}

std::string EncodedRow::joined() const {
  if (references.empty()) return skeleton;
  size_t total = skeleton.size();
  for (const auto& [at, body] : references) total += body.size();
  std::string out;
  out.reserve(total);
  size_t from = 0;
  for (const auto& [at, body] : references) {
    out.append(skeleton, from, at - from);
    out.append(body);
    from = at;
  }
  out.append(skeleton, from);
  return out;
}

std::string encodeFields(Record::FieldsView fields, const OidFor& oidFor, const Chunker& chunker) {
  return encodeRow(fields, oidFor, chunker).joined();
}

std::string rowSkeleton(std::string_view row, const std::vector<std::string_view>& references) {
  std::string out;
  out.reserve(row.size());
  size_t from = 0;
  for (std::string_view body : references) {
    const auto at = static_cast<size_t>(body.data() - row.data());
    out.append(row.substr(from, at - from));
    from = at + body.size();
  }
  out.append(row.substr(from));
  return out;
}

size_t flatValueSize(std::string_view data, size_t at) {
  if (at >= data.size()) damaged("value past the end");
  const auto b = static_cast<uint8_t>(data[at]);
  auto length = [&](size_t bytes) -> size_t {
    if (at + 1 + bytes > data.size()) damaged("value past the end");
    return getBigEndian(data.data() + at + 1, static_cast<int>(bytes));
  };
  size_t n = 0;
  if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
    n = 1;
  } else if (b >= 0xa0 && b <= 0xbf) {
    n = 1 + (b & 0x1f);
  } else {
    switch (b) {
      case 0xcc:
      case 0xd0:
        n = 2;
        break;
      case 0xcd:
      case 0xd1:
        n = 3;
        break;
      case 0xce:
      case 0xd2:
      case 0xca:
        n = 5;
        break;
      case 0xcf:
      case 0xd3:
      case 0xcb:
        n = 9;
        break;
      case 0xd9:
      case 0xc4:
        n = 2 + length(1);
        break;
      case 0xda:
      case 0xc5:
        n = 3 + length(2);
        break;
      case 0xdb:
      case 0xc6:
        n = 5 + length(4);
        break;
      case 0xd4:
        n = 3;
        break;
      case 0xd5:
        n = 4;
        break;
      case 0xd6:
        n = 6;
        break;
      case 0xd7:
        n = 10;
        break;
      case 0xd8:
        n = 18;
        break;
      case 0xc7:
        n = 3 + length(1);
        break;
      case 0xc8:
        n = 4 + length(2);
        break;
      case 0xc9:
        n = 6 + length(4);
        break;
      default:
        damaged("not a flat value");
    }
  }
  if (at + n > data.size()) damaged("value past the end");
  return n;
}

void appendFlatValue(std::string& out, const Value& v, const OidFor& oidFor) {
  if (v.isList() || v.isMap()) throw ValueError("a list or map cannot be stored in a chunk");
  StringBuffer buffer{out};
  // A new encoder for each call makes the stored form depend only on the value and the oid given
  // for it, which lets sameEntry() compare forms and cut() copy them.
  Encoder<StringBuffer> encoder(buffer, oidFor, nullptr);
  encoder.value(v, 1);
}

// Returns only the opening of the array or map; the caller must append exactly that many entries.
// Its length varies: 15 entries take 1 byte, 16 take 3.
std::string chunkHeader(bool isMap, uint32_t entries) {
  std::string out;
  StringBuffer buffer{out};
  msgpack::packer<StringBuffer> pk(buffer);
  if (isMap) {
    pk.pack_map(entries);
  } else {
    pk.pack_array(entries);
  }
  return out;
}

namespace {

// A quick hash of a short text: its bytes eight at a time (the last word overlapping the one before),
// multiplied and folded.
uint64_t textHash(std::string_view t) {
  const char* p = t.data();
  const size_t n = t.size();
  auto load = [](const char* at, size_t bytes) {
    uint64_t w = 0;
    std::memcpy(&w, at, bytes);
    return w;
  };
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  if (n >= 8) {
    for (size_t at = 0; at + 8 < n; at += 8) h = (h ^ load(p + at, 8)) * 0xff51afd7ed558ccdull;
    h = (h ^ load(p + n - 8, 8)) * 0xff51afd7ed558ccdull;
  } else if (n >= 4) {
    h = (h ^ (load(p, 4) | load(p + n - 4, 4) << 32)) * 0xff51afd7ed558ccdull;
  } else if (n > 0) {
    const auto byte = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
    h = (h ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16)) * 0xff51afd7ed558ccdull;
  }
  h ^= h >> 33;  // the finish of a well-known 64-bit mixer: every input bit reaches the low bits
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

}  // namespace

Value TextPool::text(std::string_view t) {
  if (t.empty() || t.size() > kLongestPooled) return Value(t);
  if (2 * (used_ + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = textHash(t) & mask;; i = (i + 1) & mask) {
    Value& slot = slots_[i];
    if (slot.isNone()) {
      slot = Value(t);
      ++used_;
      return slot;
    }
    if (slot.asString() == t) return slot;
  }
}

void TextPool::grow() {
  std::vector<Value> old = std::move(slots_);
  slots_ = std::vector<Value>(old.empty() ? 1024 : 2 * old.size());
  const size_t mask = slots_.size() - 1;
  for (Value& v : old) {
    if (v.isNone()) continue;
    size_t i = textHash(v.asString()) & mask;
    while (!slots_[i].isNone()) i = (i + 1) & mask;
    slots_[i] = std::move(v);
  }
}

void decodeFields(std::string_view data, Record& record, const RecordFor& recordFor, ChunkSource* chunks,
                  TextPool* texts) {
  RowReader row(data);
  const Item fields = row.next();
  if (fields.type != Item::kMap) damaged("not a field map");
  // Touched by its own thread only; decodeFields does not call itself.
  thread_local std::vector<Value> containers;
  Decoder decoder(recordFor, chunks, texts, containers);
  // Field names seen so far: a short list is searched, a long one (a large root map) hashed.
  constexpr uint32_t kScanNames = 64;
  std::string_view seen[kScanNames];
  size_t seenCount = 0;
  std::unordered_set<std::string_view> names;
  const bool hashed = fields.entries > kScanNames;
  try {
    for (uint32_t i = 0; i < fields.entries; ++i) {
      const Item name = row.next();
      if (name.type != Item::kText) damaged("field name is not text");
      const std::string_view fieldName = name.contents;
      // Like a repeated map key: the second value would replace the first, which must not be dropped.
      const bool repeated = hashed ? !names.insert(fieldName).second
                                   : std::find(seen, seen + seenCount, fieldName) != seen + seenCount;
      if (repeated) damaged("repeated field name");
      if (!hashed) seen[seenCount++] = fieldName;
      record.loadField(i, fieldName, decoder.field(fieldName, row));
    }
    if (!row.done()) damaged("trailing bytes");
  } catch (...) {
    decoder.abandon();
    throw;
  }
}

// Appends without clearing the outputs. Records referenced inside chunks are not included;
// collectChunkReferences() finds those in each chunk's own data.
void collectReferences(std::string_view data, std::vector<uint64_t>& out, std::vector<int64_t>* chunkIds) {
  msgpack::object_handle handle = unpackFields(data);
  const msgpack::object& fields = handle.get();
  for (uint32_t i = 0; i < fields.via.map.size; ++i) {
    const msgpack::object& v = fields.via.map.ptr[i].val;
    if (v.type == msgpack::type::EXT && v.via.ext.type() == kExtChunked) {
      // Parsed even when chunkIds is null, so a damaged reference still throws.
      std::vector<int64_t> ids = chunkReference(v).second;
      if (chunkIds != nullptr) chunkIds->insert(chunkIds->end(), ids.begin(), ids.end());
    } else {
      collect(v, out);
    }
  }
}

// Takes either kind of chunk, and unlike unpackChunk() accepts an empty one, which adds nothing.
void collectChunkReferences(std::string_view data, std::vector<uint64_t>& out) {
  msgpack::object_handle handle = unpackAll(data, 2);
  const msgpack::object& o = handle.get();
  if (o.type != msgpack::type::MAP && o.type != msgpack::type::ARRAY) damaged("not a chunk");
  collect(o, out);
}

}  // namespace domivo::odb::codec
