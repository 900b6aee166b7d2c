// Store copies on real files: the copy holds every commit (those in the write-ahead log too), a damaged
// copy fails its check, and the keep rule's choice of copies.
#include "odb/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stop_token>

#include "base/errors.h"
#include "conf/config.h"
#include "testing/test_records.h"

namespace domivo::odb {
namespace {

namespace fs = std::filesystem;
using testsupport::Counter;

// Gives each test a store file of its own and makes it the configured database, so that getConn()
// and the copy functions work on it.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::registerTestRecords();
    store_ = testsupport::freshStorePath("store.db");
    conf::Config config = conf::current();
    config.databaseFile = store_;
    conf::replace(config);
    // Must follow the change of the configuration: a connection left open from before would still
    // belong to another file.
    resetConnectionForTesting();
  }
  void TearDown() override { resetConnectionForTesting(); }

  // Commits n counters under the root's "counters" list, one commit each.
  void commitCounters(int n) {
    MutexLock lock(storeMutex());
    Connection* conn = getConn();
    ASSERT_NE(conn, nullptr);
    auto root = conn->root();
    // Made on the first call only, so that further calls add to the same list.
    if (!root->has_key("counters")) root->setItem("counters", Value::newList());
    auto list = root->getItem("counters").asList();
    for (int i = 0; i < n; ++i) {
      auto c = std::make_shared<Counter>();
      c->set("n", i);
      list->append(Value(RecordPtr(c)));
      // Appending changes the list in place without going through the root's setItem, so the root
      // is marked by hand for commit() to write it.
      root->markChanged();
      conn->commit();
    }
  }

  std::string store_;
};

size_t countersIn(const std::string& path) {
  auto copy = openStore(path);
  MutexLock lock(storeMutex());
  return copy->root()->getItem("counters").asList()->size();
}

TEST_F(BackupTest, CopyHoldsTheCommitsStillInTheLogAndIsPrivate) {
  commitCounters(150);
  ASSERT_GT(fs::file_size(store_ + "-wal"), 0u);  // the commits are in the log, not yet in the file
  const std::string copy = fs::path(store_).parent_path() / "copy.db";
  // One page per step makes the copy run through its stepping loop many times instead of finishing
  // at once.
  writeStoreCopy(copy, std::stop_token(), /*pagesPerStep=*/1);
  checkStoreCopy(copy);
  struct stat st;
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // Read and write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> beside;  // nothing of the check is left beside the copy
  for (const auto& entry : fs::directory_iterator(fs::path(copy).parent_path()))
    if (entry.path().filename().string().rfind("copy.db", 0) == 0) beside.push_back(entry.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"copy.db"});
  EXPECT_EQ(countersIn(copy), 150u);
}

TEST_F(BackupTest, DamagedCopyFailsItsCheck) {
  commitCounters(50);
  const std::string copy = fs::path(store_).parent_path() / "copy.db";
  writeStoreCopy(copy, std::stop_token());
  // Damage the second page (the first table's pages follow the header page).
  std::string bytes = testsupport::readFileBytes(copy);
  ASSERT_GE(bytes.size(), 3 * 4096u);
  // Bytes 4104 to 4295, all within the second page of 4096 bytes. The header page stays whole, so
  // the damage has to be found by checking the contents.
  for (size_t i = 4096 + 8; i < 4096 + 200; ++i) bytes[i] = static_cast<char>(0xA5);
  testsupport::writeFileBytes(copy, bytes);
  EXPECT_THROW(checkStoreCopy(copy), IOError);
}

// In the second case the daily count of 1 keeps 11 January. Of the older copies the newest of each
// week stays: 10 January for its week, 29 December for the week before. So 4 January and 28
// December go.
TEST(BackupKeepRule, KeepsNewestPerDayAndPerWeek) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int daily, weekly;
    std::vector<std::string> removed;
  };
  auto n = [](const char* stamp) { return std::string("domivo-") + stamp + ".db"; };
  const std::vector<Case> cases = {
      {"two a day: the older of each day goes",
       {n("20270104-030000"), n("20270104-120000"), n("20270105-030000")},
       7,
       0,
       {n("20270104-030000")}},
      {"beyond the daily count, one per week stays (Mon 4 Jan .. Sun 10 Jan is one week)",
       {n("20261228-030000"), n("20261229-030000"), n("20270104-030000"), n("20270110-030000"),
        n("20270111-030000")},
       1,
       3,
       {n("20261228-030000"), n("20270104-030000")}},
      {"other names are left alone",
       {"notes.txt", n("20270101-030000"), n("20270102-030000")},
       1,
       0,
       {n("20270101-030000")}},
      {"nothing to let go", {n("20270101-030000")}, 7, 4, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(backupsToRemove(c.names, c.daily, c.weekly), c.removed) << c.what;
}

// The names have to sort as text in order of time, even one second apart. 1767000000 is 29
// December 2025, 09:20 UTC; the loose bound on the day holds in any time zone.
TEST(BackupNames, SortByTimeAndParse) {
  const std::string a = backupFileName(1767000000), b = backupFileName(1767000001);
  EXPECT_LT(a, b);
  int day = 0;
  EXPECT_TRUE(parseBackupFileName(a, &day));
  EXPECT_GT(day, 20250000);
  // A letter in the date, a key file beside a copy, a foreign name and an empty one.
  for (const char* bad : {"domivo-2027010x-030000.db", "domivo-20270101-030000.db.key", "x.db", ""})
    EXPECT_FALSE(parseBackupFileName(bad)) << bad;
}

}  // namespace
}  // namespace domivo::odb
