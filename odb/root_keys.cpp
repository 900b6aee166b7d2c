/*
 * Lookups go through storeRoot(), so a store that is not open throws before any key is tested.
 */
#include "odb/root_keys.h"

#include <iostream>

#include "base/errors.h"
#include "odb/store.h"

namespace domivo::odb {
namespace {

constexpr char kNoKeyFound[] = "NO KEY FOUND";

}  // namespace

std::shared_ptr<PersistentMap> storeRoot() {
  Connection* conn = getConn();
  if (conn == nullptr) throw IOError("the object store is not open");
  return conn->root();
}

Value getRootData(const std::string& key) {
  auto root = storeRoot();
  // A key that is present skips the message, even if its value is empty.
  if (!root->has_key(key)) {
    std::cout << kNoKeyFound << std::endl;
    return Value();
  }
  return root->getItem(key);
}

}  // namespace domivo::odb
