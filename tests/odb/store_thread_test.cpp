// Threads and the store: enrolment belongs to the marking thread; marking, commits and packs from
// several threads under storeMutex() leave every thread's last commit on disk.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "odb/store.h"
#include "testing/test_records.h"

namespace domivo::odb {
namespace {

using testsupport::Counter;
using testsupport::Entry;

class StoreThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::registerTestRecords(); }
};

// Reads "n" back through a connection of its own. Both callers have left the block that owned
// their connection by then, so the number comes from the file and not from a record still in
// memory. It takes the store lock itself, so call it without holding that lock.
int64_t storedCount(const std::string& path, const std::string& key) {
  MutexLock lock(storeMutex());
  auto conn = openStore(path);
  return conn->root()->getItem(key).as<Counter>()->get("n").asInt();
}

TEST_F(StoreThreadTest, ARecordIsWrittenOnlyByTheCommitOfTheThreadThatMarkedIt) {
  const std::string path = testsupport::freshStorePath("enrol.db");
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  {
    std::unique_ptr<Connection> conn;
    {
      MutexLock lock(storeMutex());
      conn = openStore(path);
      conn->root()->setItem("c", counter);
      conn->commit();
    }
    std::thread marker([&] {
      MutexLock lock(storeMutex());
      counter->set("n", 1);  // marked here, never committed here
    });
    // The lock taken above has ended with its block. Joining while holding it would hang, because
    // the marker needs it to finish.
    marker.join();
    MutexLock lock(storeMutex());
    EXPECT_EQ(counter->get("n"), Value(1));  // visible to every thread at once
    // This thread did not mark the counter after its first commit, so this commit leaves the
    // stored 0 alone although memory already shows 1.
    conn->commit();
  }
  EXPECT_EQ(storedCount(path, "c"), 0);

  // The marking thread's own commit, after another thread's commit and pack, writes it.
  {
    std::unique_ptr<Connection> conn;
    std::shared_ptr<Counter> loaded;
    {
      MutexLock lock(storeMutex());
      conn = openStore(path);
      loaded = conn->root()->getItem("c").as<Counter>();
    }
    // The two promises fix the order: the owner marks 2, the main thread commits and packs, then
    // the owner commits.
    std::promise<void> marked, otherDone;
    std::thread owner([&] {
      {
        // The lock must be released before the signal, since the main thread needs it while the
        // owner waits for otherDone.
        MutexLock lock(storeMutex());
        loaded->set("n", 2);
      }
      marked.set_value();
      otherDone.get_future().wait();
      MutexLock lock(storeMutex());
      conn->commit();
    });
    marked.get_future().wait();
    {
      MutexLock lock(storeMutex());
      conn->commit();
      conn->database().pack();
    }
    otherDone.set_value();
    owner.join();
    MutexLock lock(storeMutex());
    // Closes the connection under the lock. At the end of the block the lock, declared later,
    // would be released first.
    conn.reset();
  }
  EXPECT_EQ(storedCount(path, "c"), 2);
}

TEST_F(StoreThreadTest, ConcurrentMarkingCommitsAndPacksKeepEveryThreadsWork) {
  constexpr int kWorkers = 4;
  constexpr int kRounds = 30;
  const std::string path = testsupport::freshStorePath("busy.db");
  std::unique_ptr<Connection> conn;
  {
    MutexLock lock(storeMutex());
    conn = openStore(path);
    for (int w = 0; w < kWorkers; ++w)
      conn->root()->setItem(testsupport::numbered("w", w), std::make_shared<Entry>());
    conn->commit();
  }
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 1; round <= kRounds; ++round) {
        // Held for the whole round, so no other thread commits or packs between the marks and the
        // commit that writes them.
        MutexLock lock(storeMutex());
        auto mine = conn->root()->getItem(testsupport::numbered("w", w)).as<Entry>();
        auto item = std::make_shared<Counter>();
        item->set("n", round);
        // The append goes to the list inside the record and not through the record's own set(),
        // hence the explicit mark after it.
        mine->get("members").asList()->append(item);
        mine->markChanged();
        // Garbage for the packer: replaced on every round.
        mine->set("next", std::make_shared<Counter>());
        conn->commit();
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 5; ++i) {
      MutexLock lock(storeMutex());
      conn->database().pack();
      conn->commit();  // the packer's own transaction is empty
    }
  });
  for (auto& t : threads) t.join();
  {
    MutexLock lock(storeMutex());
    // Reset first, because a plain assignment would open the second connection before closing the
    // old one.
    conn.reset();
    conn = openStore(path);
    for (int w = 0; w < kWorkers; ++w) {
      ListPtr items =
          conn->root()->getItem(testsupport::numbered("w", w)).as<Entry>()->get("members").asList();
      // One item per round, in order: round r sits at index r - 1.
      ASSERT_EQ(items->size(), static_cast<size_t>(kRounds));
      for (int round = 1; round <= kRounds; ++round)
        EXPECT_EQ(items->at(round - 1).as<Counter>()->get("n"), Value(round));
    }
    conn.reset();
  }
}

}  // namespace
}  // namespace domivo::odb
