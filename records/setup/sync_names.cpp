/*
 * Reads and changes the sync names through one lookup, storedMap(); both changes edit a copy of
 * the map and put that back in the root.
 */
#include "records/setup/sync_names.h"

#include "base/value.h"
#include "odb/root_keys.h"

namespace domivo::records {
namespace {

// Null when the key is absent and also when its value is not a map: readers then find no names,
// and storeSyncName() starts a fresh map in its place.
MapPtr storedMap() REQUIRES(odb::storeMutex()) {
  auto root = odb::storeRoot();
  if (!root->has_key(kSyncNamesKey)) return nullptr;
  const Value& v = root->getItem(kSyncNamesKey);
  return v.isMap() ? v.asMap() : nullptr;
}

}  // namespace

std::map<std::string, SyncName> syncNames() {
  std::map<std::string, SyncName> out;
  const MapPtr map = storedMap();
  if (!map) return out;
  for (const auto& [key, value] : map->entries()) {
    // An entry that is not a text key with a list of exactly two texts is skipped, without an
    // error.
    if (!key.isString() || !value.isList()) continue;
    const ValueList& pair = *value.asList();
    if (pair.size() != 2 || !pair.items()[0].isString() || !pair.items()[1].isString()) continue;
    out.emplace(key.asString(), SyncName{pair.items()[0].asString(), pair.items()[1].asString()});
  }
  return out;
}

void storeSyncName(const std::string& entryId, const SyncName& name) {
  const MapPtr before = storedMap();
  MapPtr map = before ? before->copy() : std::make_shared<ValueMap>();
  map->set(Value(entryId), Value::newList({Value(name.uid), Value(name.resource)}));
  odb::storeRoot()->setItem(kSyncNamesKey, Value(map));
}

bool dropSyncName(const std::string& entryId) {
  const MapPtr before = storedMap();
  // Returning here leaves the root untouched when there is nothing to forget.
  if (!before || !before->has(Value(entryId))) return false;
  MapPtr map = before->copy();
  map->erase(Value(entryId));
  odb::storeRoot()->setItem(kSyncNamesKey, Value(map));
  return true;
}

}  // namespace domivo::records
