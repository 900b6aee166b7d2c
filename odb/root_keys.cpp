#include "odb/root_keys.h"

#include <array>
#include <iostream>

#include "base/errors.h"
#include "odb/store.h"

namespace domivo::odb {
namespace {

constexpr std::array<std::string_view, 24> kFixedRootKeys = {
    kFamily,           kSetup,        kEvents,        kListEvents,     kListMapObj,          kLocations,
    kLocationsHistory, kSettings,     kEmailReminder, kServerSettings, kMailtodate,          kGuid,
    kRemovedList,      kExternalList, kCsFlag,        kNewMessages,    kCurrentNotification, kRegLoginName,
    kRegJabberId,      kRegGuid,      kRegLocation,   kFlag,           kRegPassword,         kReminderLog};

constexpr char kNoKeyFound[] = "NO KEY FOUND";

}  // namespace

bool isFixedRootKey(std::string_view name) {
  for (std::string_view key : kFixedRootKeys)
    if (key == name) return true;
  return false;
}

std::shared_ptr<PersistentMap> storeRoot() {
  Connection* conn = getConn();
  if (conn == nullptr) throw IOError("the object store is not open");
  return conn->root();
}

Value getRootData(const std::string& key) {
  auto root = storeRoot();
  if (!root->has_key(key)) {
    std::cout << kNoKeyFound << std::endl;
    return Value();
  }
  return root->getItem(key);
}

}  // namespace domivo::odb
