/*
 * Follows a sync password from generation to removal: drawn passwords are checked for length,
 * alphabet and repeats, then one is hashed, committed, read back, verified and dropped.
 */
#include "records/setup/sync_passwords.h"

#include <gtest/gtest.h>

#include <set>

#include "base/mutex.h"
#include "odb/store.h"
#include "records/record_ops.h"
#include "testing/records_fixture.h"

namespace domivo::records {
namespace {

class SyncPasswordsTest : public testsupport::RecordsTest {};

TEST_F(SyncPasswordsTest, PasswordsAreRandomUrlSafeAndOnlyTheirHashIsKept) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string p = makeSyncPassword();
    EXPECT_EQ(p.size(), kSyncPasswordLength);
    EXPECT_EQ(p.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << p;
    seen.insert(p);
  }
  // The set discards duplicates, so 20 entries after 20 draws means no two were equal.
  EXPECT_EQ(seen.size(), 20u);

  const std::string password = makeSyncPassword();
  {
    // This scope releases the mutex before it is locked again below, and the commit has to precede
    // the connection reset for the hash to be found afterwards.
    MutexLock lock(odb::storeMutex());
    storeSyncPasswordHash("Ann", hashSyncPassword(password));
    commitCurrent();
  }
  odb::resetConnectionForTesting();  // read back from the file
  MutexLock lock(odb::storeMutex());
  // Stored under "Ann" and found as "aNN": the lookup ignores letter case.
  const std::optional<std::string> hash = storedSyncPasswordHash("aNN");
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u) << *hash;
  EXPECT_EQ(hash->find(password), std::string::npos);
  EXPECT_TRUE(syncPasswordVerifies(*hash, password));
  EXPECT_FALSE(syncPasswordVerifies(*hash, password + "x"));
  EXPECT_FALSE(syncPasswordVerifies(*hash, ""));
  EXPECT_FALSE(syncPasswordVerifies("not a hash", password));
  EXPECT_FALSE(storedSyncPasswordHash("Bob").has_value());

  EXPECT_TRUE(dropSyncPasswordHash("ANN"));
  // False because dropping "ANN" already removed this same entry.
  EXPECT_FALSE(dropSyncPasswordHash("Ann"));
  EXPECT_FALSE(storedSyncPasswordHash("Ann").has_value());
}

}  // namespace
}  // namespace domivo::records
