/*
 * Tests a name against a compile-time table of the header's key constants, one by one.
 */
#include "records/root_keys.h"

#include <array>

namespace domivo::records {
namespace {

// A key added to the header must be listed here and the count raised with it; a count above the
// entries leaves empty views, which match "".
constexpr std::array<std::string_view, 24> kFixedRootKeys = {
    kFamily,           kSetup,        kEvents,        kListEvents,     kListMapObj,          kLocations,
    kLocationsHistory, kSettings,     kEmailReminder, kServerSettings, kMailtodate,          kGuid,
    kRemovedList,      kExternalList, kCsFlag,        kNewMessages,    kCurrentNotification, kRegLoginName,
    kRegJabberId,      kRegGuid,      kRegLocation,   kFlag,           kRegPassword,         kReminderLog};

}  // namespace

bool isFixedRootKey(std::string_view name) {
  for (std::string_view key : kFixedRootKeys)
    if (key == name) return true;
  return false;
}

}  // namespace domivo::records
