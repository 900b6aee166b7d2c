#include "records/root_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace domivo::records {
namespace {

TEST(RootKeysTest, FixedRootKeysAreKnownExactly) {
  // Each constant next to the text it must be, written out here independently of root_keys.h: these
  // keys are the stored format, so a changed letter would lose the data stored under the old key.
  const std::pair<const char*, const char*> keys[] = {
      {kFamily, "Family"},
      {kSetup, "Setup"},
      {kEvents, "Events"},
      {kListEvents, "listEvents"},
      {kListMapObj, "listMapObj"},
      {kLocations, "Locations"},
      {kLocationsHistory, "LocationsHistory"},
      {kSettings, "Settings"},
      {kEmailReminder, "EmailReminder"},
      {kServerSettings, "ServerSettings"},
      {kMailtodate, "mailtodate"},
      {kGuid, "guid"},
      {kRemovedList, "removedList"},
      {kExternalList, "externalList"},
      {kCsFlag, "csFlag"},
      {kNewMessages, "newMessages"},
      {kCurrentNotification, "currentNotification"},
      {kRegLoginName, "regLoginName"},
      {kRegJabberId, "regJabberId"},
      {kRegGuid, "regGuid"},
      {kRegLocation, "regLocation"},
      {kFlag, "flag"},
      {kRegPassword, "regPassword"},
  };
  for (const auto& [constant, text] : keys) {
    EXPECT_STREQ(constant, text);
    EXPECT_TRUE(isFixedRootKey(text)) << text;
  }
  // Member names and near misses of fixed keys are not fixed keys: the match is exact and case-sensitive.
  for (const char* name :
       {"events", "Events ", " Events", "Bob", "", "regpassword", "Flag", "GUID", "Family2", "listevents"})
    EXPECT_FALSE(isFixedRootKey(name)) << name;
}

}  // namespace
}  // namespace domivo::records
