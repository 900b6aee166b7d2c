/*
 * Keeps a map from short key to list name in which the first name stored under a key stays until
 * that key is removed.
 */
#include "records/lists/list_map_obj.h"

#include <iostream>
#include <utility>

namespace domivo::records {

namespace {
constexpr const char* kNoSuchCategory = "no such category";
}  // namespace

listMapObj::listMapObj() : Record(kClassName) { define("mapList", Value::newMap()); }

void listMapObj::addmapList(const Value& shortKey, Value category) {
  const MapPtr& keys = mapList().asMap();
  if (keys->has(shortKey)) return;
  // The map is edited in place, bypassing setMapList(), so the change must be marked here.
  keys->set(shortKey, std::move(category));
  markChanged();
}

void listMapObj::removemapList(const Value& shortKey) {
  if (mapList().asMap()->erase(shortKey)) {
    markChanged();
  } else {
    std::cout << kNoSuchCategory << std::endl;
  }
}

}  // namespace domivo::records
