// Store figures next to the bare SQLite operation underneath, in one run:
//   - commit of one changed record in a store of 10,000, beside a bare single-row upsert in the same
//     durability mode (WAL, synchronous=FULL, exclusive locking);
//   - commit of one record holding a large sorted list and map after one insertion into each, for
//     1,000 and 10,000 entries: with the collections tracking their changes, and with tracking lost
//     (found by comparing every entry);
//   - opening a store of 10,000 and of 100,000 records;
//   - pack of 10,000 records of which half are garbage;
//   - memory per loaded record (heap bytes in use after opening / records).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "odb/store.h"
#include "testing/temp_dir.h"
#include "testing/test_records.h"

namespace {

using namespace domivo;
using testsupport::Entry;

namespace fs = std::filesystem;

// Removed when the process ends.
const fs::path& benchDir() {
  static const testsupport::TempDir dir("domivo-store-bench");
  return dir.path();
}

std::shared_ptr<Entry> makeEntry(int i) {
  auto entry = std::make_shared<Entry>();
  entry->set("title", "Piano lesson " + std::to_string(i));
  entry->set("start", "07/04/2003");
  entry->set("members", Value::newList({"Ann", "Bob"}));
  entry->set("done", Value::newMap({{"ann", Value::newList({"07/04/2003"})}}));
  return entry;
}

// A store of `records` entries, in a map under root key "all", and `garbage` more that were committed
// and then unhooked again.
std::string buildStore(const std::string& name, int records, int garbage = 0) {
  testsupport::registerTestRecords();
  std::string path = (benchDir() / name).string();
  for (const char* suffix : {"", "-wal", ".lock"}) fs::remove(path + suffix);
  MutexLock lock(odb::storeMutex());
  auto conn = odb::openStore(path);
  auto all = std::make_shared<ValueMap>();
  auto doomed = std::make_shared<ValueMap>();
  for (int i = 0; i < records + garbage; ++i)
    (i % 2 == 1 && i / 2 < garbage ? doomed : all)->set(i, makeEntry(i));
  conn->root()->setItem("all", all);
  conn->root()->setItem("doomed", doomed);
  conn->commit();
  conn->root()->setItem("doomed", Value());
  conn->commit();
  return path;
}

const std::string& store10k() {
  static const std::string path = buildStore("10k.db", 10000);
  return path;
}

void BM_MemoryPerRecord(benchmark::State& state) {
  const std::string path = buildStore("memory.db", static_cast<int>(state.range(0)));
  for (auto _ : state) {
    malloc_trim(0);
    size_t before = mallinfo2().uordblks;
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(path);
    size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_record"] =
        static_cast<double>(after - before) / static_cast<double>(state.range(0));
  }
}
BENCHMARK(BM_MemoryPerRecord)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CommitOneChangedRecord(benchmark::State& state) {
  const std::string& path = store10k();
  MutexLock lock(odb::storeMutex());
  auto conn = odb::openStore(path);
  MapPtr all = conn->root()->getItem("all").asMap();
  int64_t i = 0;
  for (auto _ : state) {
    auto entry = all->get(i % 10000).as<Entry>();
    entry->set("title", "Piano lesson moved " + std::to_string(i));
    conn->commit();
    ++i;
  }
}
BENCHMARK(BM_CommitOneChangedRecord)->Unit(benchmark::kMicrosecond);

void BM_InsertIntoBigRecord(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const bool tracked = state.range(1) != 0;
  testsupport::registerTestRecords();
  std::string path = (benchDir() / "big.db").string();
  for (const char* suffix : {"", "-wal", ".lock"}) fs::remove(path + suffix);
  MutexLock lock(odb::storeMutex());
  auto conn = odb::openStore(path);
  auto names = std::make_shared<ValueList>();
  auto book = std::make_shared<ValueMap>();
  for (int i = 0; i < entries; ++i) {
    std::string key = testsupport::numbered("name", 1000000 + 2 * i);
    names->append(key);
    book->set(key, makeEntry(i));
  }
  conn->root()->setItem("names", names);
  conn->root()->setItem("book", book);
  conn->commit();
  int64_t i = 0;
  for (auto _ : state) {
    if (!tracked) names->items();  // a mutable view: the store must compare every entry
    const int at = static_cast<int>((i * 7919) % entries);
    std::string key = testsupport::numbered("name", 1000000 + 2 * at + 1) + testsupport::numbered("-", i);
    names->insert(at + 1, key);
    book->set(key, makeEntry(at));
    conn->root()->markChanged();
    conn->commit();
    ++i;
  }
}
BENCHMARK(BM_InsertIntoBigRecord)
    ->ArgsProduct({{1000, 10000}, {1, 0}})
    ->ArgNames({"entries", "tracked"})
    ->Unit(benchmark::kMicrosecond);

// The limit underneath: one row upserted in its own transaction, same modes, same row count and size.
void BM_SqliteUpsertOneRow(benchmark::State& state) {
  std::string path = (benchDir() / "bare.db").string();
  fs::remove(path);
  fs::remove(path + "-wal");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE records(oid INTEGER PRIMARY KEY, class TEXT NOT NULL, data BLOB NOT NULL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO records(oid, class, data) VALUES(?1, ?2, ?3) "
                         "ON CONFLICT(oid) DO UPDATE SET class = excluded.class, data = excluded.data",
                         -1, &upsert, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  // About the size of an encoded entry. Its head changes on every write: SQLite skips rewriting a row
  // whose new content is identical, which would leave nothing to commit.
  std::string blob(110, 'x');
  auto check = [&](int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
      state.SkipWithError((std::string(what) + ": " + sqlite3_errmsg(db)).c_str());
  };
  auto put = [&](int64_t oid) {
    static int64_t version = 0;
    std::string head = std::to_string(++version);
    blob.replace(0, head.size(), head);
    sqlite3_bind_int64(upsert, 1, oid);
    sqlite3_bind_text(upsert, 2, "TestEntry", -1, SQLITE_STATIC);
    sqlite3_bind_blob(upsert, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    check(sqlite3_step(upsert), "upsert");
    sqlite3_reset(upsert);
  };
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  for (int64_t oid = 1; oid <= 10000; ++oid) put(oid);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
  int64_t i = 0;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    put(1 + i++ % 10000);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteUpsertOneRow)->Unit(benchmark::kMicrosecond);

void BM_OpenStore(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string path = records == 10000 ? store10k() : buildStore("open.db", records);
  for (auto _ : state) {
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(path);
    benchmark::DoNotOptimize(conn->root());
    state.PauseTiming();
    conn.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenStore)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PackHalfGarbage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = buildStore("pack.db", 5000, 5000);
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(path);
    state.ResumeTiming();
    conn->database().pack();
    state.PauseTiming();
    conn.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PackHalfGarbage)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(benchDir(), ignored);
  return 0;
}
