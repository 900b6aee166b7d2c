// Feeds arbitrary bytes to the decoder of stored record fields, as a damaged store file would: it may
// refuse them with IOError, but must never crash, and whatever it accepts must encode again to a form
// that decodes to the same encoding.
//
// An input that begins with the byte 0xc1 (never a msgpack value) carries chunks first: a count byte,
// then per chunk a 2-byte big-endian length and its data (chunk ids 1, 2, ...); the rest is the field
// data. Any other input is field data alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/record.h"
#include "odb/store_codec.h"

namespace {

using namespace domivo;

// Empties every list and map reachable from v, so that cycles the data made are freed.
void breakCycles(const Value& v, std::unordered_set<const void*>& seen, std::vector<Value>& containers) {
  if (v.isList()) {
    if (!seen.insert(v.asList().get()).second) return;
    containers.push_back(v);
    for (const Value& item : *v.asList()) breakCycles(item, seen, containers);
  } else if (v.isMap()) {
    if (!seen.insert(v.asMap().get()).second) return;
    containers.push_back(v);
    for (const auto& [key, item] : *v.asMap()) breakCycles(item, seen, containers);
  }
}

void release(Record& record) {
  std::unordered_set<const void*> seen;
  std::vector<Value> containers;
  for (const auto& field : record.fields()) breakCycles(field.second, seen, containers);
  for (Value& c : containers) {
    if (c.isList()) c.asList()->clear();
    if (c.isMap()) c.asMap()->clear();
  }
}

// Serves the chunks carried by the input.
struct InputChunks : odb::codec::ChunkSource {
  std::vector<std::string_view> chunks;
  std::optional<std::string_view> chunk(int64_t id) override {
    if (id < 1 || id > static_cast<int64_t>(chunks.size())) return std::nullopt;
    return chunks[static_cast<size_t>(id - 1)];
  }
  void loaded(std::string_view, const Value&, const std::vector<Placed>&, std::string_view) override {}
};

// Splits the chunks off the input; false when it is cut short.
bool splitChunks(std::string_view& in, InputChunks& out) {
  if (in.empty() || static_cast<unsigned char>(in[0]) != 0xc1) return true;
  if (in.size() < 2) return false;
  const unsigned count = static_cast<unsigned char>(in[1]);
  in.remove_prefix(2);
  for (unsigned i = 0; i < count; ++i) {
    if (in.size() < 2) return false;
    const size_t n = (size_t{static_cast<unsigned char>(in[0])} << 8) | static_cast<unsigned char>(in[1]);
    if (in.size() < 2 + n) return false;
    out.chunks.push_back(in.substr(2, n));
    in.remove_prefix(2 + n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto known = std::make_shared<Record>("Known");
  odb::codec::RecordFor recordFor = [&](uint64_t oid) -> RecordPtr { return oid == 2 ? known : nullptr; };
  odb::codec::OidFor oidFor = [](const RecordPtr&) -> uint64_t { return 2; };
  Record first("Fuzzed");
  std::string_view in(reinterpret_cast<const char*>(data), size);
  InputChunks chunks;
  if (!splitChunks(in, chunks)) return 0;
  try {
    odb::codec::decodeFields(in, first, recordFor, &chunks);
  } catch (const IOError&) {
    release(first);
    return 0;
  }
  std::string once = odb::codec::encodeFields(first.fields(), oidFor);
  Record second("Fuzzed");
  odb::codec::decodeFields(once, second, recordFor);
  if (odb::codec::encodeFields(second.fields(), oidFor) != once) __builtin_trap();
  release(first);
  release(second);
  return 0;
}
