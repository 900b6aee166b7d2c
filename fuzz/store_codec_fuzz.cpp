// Feeds arbitrary bytes to the decoder of stored record fields, as a damaged store file would: it may
// refuse them with IOError, but must never crash, and whatever it accepts must encode again to a form
// that decodes to the same encoding.
#include <cstddef>
#include <cstdint>
#include <string>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto known = std::make_shared<Record>("Known");
  odb::codec::RecordFor recordFor = [&](uint64_t oid) -> RecordPtr { return oid == 2 ? known : nullptr; };
  odb::codec::OidFor oidFor = [](const RecordPtr&) -> uint64_t { return 2; };
  Record first("Fuzzed");
  try {
    odb::codec::decodeFields(std::string_view(reinterpret_cast<const char*>(data), size), first, recordFor);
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
