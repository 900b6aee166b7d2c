// The root map of the process connection and the keyed lookup the handlers share. The application's
// own keys are records/root_keys.h.
#pragma once

#include <memory>
#include <string>

#include "base/record.h"
#include "base/value.h"
#include "odb/store.h"

namespace domivo::odb {

// The root map of the process connection. Throws IOError when the store cannot be opened.
// storeMutex() stays held for as long as the map is read or changed.
std::shared_ptr<PersistentMap> storeRoot() REQUIRES(storeMutex());

// The value under key in the root map of the process connection, or nothing when the key is absent
// (then "NO KEY FOUND" goes to standard output). Throws IOError when the store cannot be opened.
// storeMutex() stays held while the value's records are touched.
Value getRootData(const std::string& key) REQUIRES(storeMutex());

}  // namespace domivo::odb
