// The addresses sync clients gave the entries they created: a client names a new event's resource
// and its UID itself, and must find both again, while the calendar gives the entry an identifier of
// its own. So the resource name and UID of each such entry are kept here, by the entry's identifier,
// and the calendar collection shows the entry under them instead of the ones made from the
// identifier. Kept in the root map under kSyncNamesKey: a map from identifier to [UID, resource name].
// Each change stores a new map in the root (so the next commit writes it).
//
// Thread rule: REQUIRES odb::storeMutex() held (the root map is read or changed).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "odb/store.h"

namespace domivo::records {

// The root key of the names. A member cannot be named like it (the set-up refuses the name).
inline constexpr char kSyncNamesKey[] = "syncNames";

struct SyncName {
  std::string uid;
  std::string resource;  // the resource's last path segment, decoded ("x.ics")
};

// Every kept name by entry identifier.
std::map<std::string, SyncName> syncNames() REQUIRES(odb::storeMutex());

// Keeps the names of the entry (replacing any before). Does not commit.
void storeSyncName(const std::string& entryId, const SyncName& name) REQUIRES(odb::storeMutex());

// Forgets the entry's names; false when none were kept. Does not commit.
bool dropSyncName(const std::string& entryId) REQUIRES(odb::storeMutex());

}  // namespace domivo::records
