// The fixed keys of the store's root map: the names under which the application keeps its records.
//
// The root map holds two kinds of key: these fixed keys, and one key per family member (the member's
// name as typed, holding the member's record). A member name equal to a fixed key would replace that
// entry; isFixedRootKey() lets the code that adds members refuse such a name.
#pragma once

#include <string_view>

namespace domivo::records {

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

}  // namespace domivo::records
