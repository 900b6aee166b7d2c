// The fixed keys of the store's root map, and the keyed lookup the handlers share.
//
// The root map holds two kinds of key: these fixed keys, and one key per family member (the member's
// name as typed, holding the member's record). A member name equal to a fixed key would replace that
// entry; isFixedRootKey() lets the code that adds members refuse such a name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/record.h"
#include "base/value.h"
#include "odb/store.h"

namespace domivo::odb {

inline constexpr char kFamily[] = "Family";
inline constexpr char kSetup[] = "Setup";
inline constexpr char kEvents[] = "Events";
inline constexpr char kListEvents[] = "listEvents";
inline constexpr char kListMapObj[] = "listMapObj";
inline constexpr char kLocations[] = "Locations";
inline constexpr char kLocationsHistory[] = "LocationsHistory";
inline constexpr char kSettings[] = "Settings";
inline constexpr char kEmailReminder[] = "EmailReminder";
inline constexpr char kServerSettings[] = "ServerSettings";
inline constexpr char kMailtodate[] = "mailtodate";
inline constexpr char kGuid[] = "guid";
inline constexpr char kRemovedList[] = "removedList";
inline constexpr char kExternalList[] = "externalList";
inline constexpr char kCsFlag[] = "csFlag";
inline constexpr char kNewMessages[] = "newMessages";
inline constexpr char kCurrentNotification[] = "currentNotification";
inline constexpr char kRegLoginName[] = "regLoginName";
inline constexpr char kRegJabberId[] = "regJabberId";
inline constexpr char kRegGuid[] = "regGuid";
inline constexpr char kRegLocation[] = "regLocation";
inline constexpr char kFlag[] = "flag";
inline constexpr char kRegPassword[] = "regPassword";
// What the service sent by itself (reminders, daily digests), so that each goes once.
inline constexpr char kReminderLog[] = "reminderLog";

// Whether name is one of the fixed keys above (exact, case-sensitive).
bool isFixedRootKey(std::string_view name);

// The root map of the process connection. Throws IOError when the store cannot be opened.
// storeMutex() stays held for as long as the map is read or changed.
std::shared_ptr<PersistentMap> storeRoot() REQUIRES(storeMutex());

// The value under key in the root map of the process connection, or nothing when the key is absent
// (then "NO KEY FOUND" goes to standard output). Throws IOError when the store cannot be opened.
// storeMutex() stays held while the value's records are touched.
Value getRootData(const std::string& key) REQUIRES(storeMutex());

}  // namespace domivo::odb
