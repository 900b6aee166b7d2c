// The calendar's store figures, each next to the bare operation underneath, in one run:
//   - memory per entry once a store of 10,000 calendar entries is open (heap bytes in use after
//     opening, over the entries; "disk_bytes_per_entry" is the file's size over the same count);
//   - opening that store, beside the bare read of its rows and chunks (every row's class and data
//     copied out of SQLite, the limit of an eager load);
//   - a new appointment stored the way SaveEvent stores it (its record and parts made, put into the
//     container, the container marked, one commit) in containers of 1,000, 10,000 and 100,000 entries,
//     beside a bare single-row upsert in the store's durability mode. A commit's cost should not
//     depend on the container's size.
//
// The entries are what years of use leave behind: mostly repeating activities, family-list items, some
// appointments, chores and journal entries, as the calendar query benchmark has them.
//
// Repeatable instruction counts: `valgrind --tool=callgrind --collect-atstart=no` around
// `--benchmark_filter=BM_StoreNewAppointment/100000$ --benchmark_min_time=0.01`; the benchmark collects
// only around each stored appointment (building and opening the store are left out) and, under
// valgrind, prints how many it stored, to divide the collected instructions by. DOMIVO_BENCH_STORES
// names a folder that keeps the built stores between runs (built once, copied for each benchmark).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DOMIVO_COLLECT() CALLGRIND_TOGGLE_COLLECT
#define DOMIVO_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define DOMIVO_COLLECT() ((void)0)
#define DOMIVO_UNDER_VALGRIND() false
#endif

#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/records.h"
#include "testing/calendar_mix.h"
#include "testing/temp_dir.h"

namespace domivo::records {
namespace {

namespace fs = std::filesystem;

Value typeOf(const char* tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

const testsupport::TempDir& scratch() {
  static const testsupport::TempDir dir("domivo-calendar-store-bench");
  return dir;
}

// A store file holding a container of `entries` under "Events"; built once per size (kept in
// DOMIVO_BENCH_STORES when that is set). Benchmarks that only open it use it as it is; those that
// write get a fresh copy.
std::string builtStore(int entries) {
  records::registerRecordClasses();
  const char* keep = std::getenv("DOMIVO_BENCH_STORES");
  const fs::path folder = keep != nullptr && *keep != '\0' ? fs::path(keep) : scratch().path();
  const fs::path built = folder / ("calendar-" + std::to_string(entries) + ".db");
  if (!fs::exists(built)) {
    const std::string building = built.string() + ".building";
    for (const char* suffix : {"", "-wal", ".lock"}) fs::remove(building + suffix);
    {
      MutexLock lock(odb::storeMutex());
      auto conn = odb::openStore(building);
      conn->root()->setItem(
          "Events", Value(testsupport::calendarMix(entries, {.idStepSeconds = 60, .placePerEntry = true})));
      conn->commit();
    }  // closing folds the WAL into the file
    fs::rename(building, built);
    fs::remove(building + ".lock");
  }
  return built.string();
}

std::string freshStore(int entries) {
  const std::string built = builtStore(entries);
  const std::string copy = scratch().file("open-" + std::to_string(entries) + ".db");
  for (const char* suffix : {"", "-wal", ".lock"}) fs::remove(copy + suffix);
  fs::copy_file(built, copy);
  return copy;
}

void BM_MemoryPerEntry(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string path = builtStore(entries);
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(path);
    const size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_entry"] = static_cast<double>(after - before) / entries;
  }
  state.counters["disk_bytes_per_entry"] = static_cast<double>(fs::file_size(path)) / entries;
}
BENCHMARK(BM_MemoryPerEntry)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenCalendarStore(benchmark::State& state) {
  const std::string path = builtStore(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(path);
    benchmark::DoNotOptimize(conn->root());
    state.PauseTiming();
    conn.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenCalendarStore)->Arg(10000)->Unit(benchmark::kMillisecond);

// The limit of an eager load: every row and chunk read, its class and data copied out.
void BM_BareRowRead(benchmark::State& state) {
  const std::string path = builtStore(static_cast<int>(state.range(0)));
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the store file");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    for (const char* sql : {"SELECT oid, class, data FROM records", "SELECT id, data FROM chunks"}) {
      sqlite3_stmt* select = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
      const int dataColumn = sqlite3_column_count(select) - 1;
      while (sqlite3_step(select) == SQLITE_ROW) {
        std::string cls(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                        static_cast<size_t>(sqlite3_column_bytes(select, 1)));
        std::string data(static_cast<const char*>(sqlite3_column_blob(select, dataColumn)),
                         static_cast<size_t>(sqlite3_column_bytes(select, dataColumn)));
        bytes += cls.size() + data.size() + static_cast<size_t>(sqlite3_column_int64(select, 0) & 1);
      }
      sqlite3_finalize(select);
    }
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_close(db);
}
BENCHMARK(BM_BareRowRead)->Arg(10000)->Unit(benchmark::kMillisecond);

// What SaveEvent does to the store for a new appointment: the entry and its parts made, put into the
// container under a new identifier, the container marked changed, one commit.
int64_t gAppointmentsStored = 0;

void BM_StoreNewAppointment(benchmark::State& state) {
  const std::string path = freshStore(static_cast<int>(state.range(0)));
  MutexLock lock(odb::storeMutex());
  auto conn = odb::openStore(path);
  auto events = conn->root()->getItem("Events").as<EventListObj>();
  int64_t i = 0;
  for (auto _ : state) {
    DOMIVO_COLLECT();
    const std::string id = std::to_string(1900000000 + i++) + ".0";
    auto entry = std::make_shared<SimpleEntryObj>(
        "Dentist", "Dentist", typeOf("SimpleEntry"),
        Value(std::make_shared<EventPeriodObj>("7/4/2026", "9a", "7/4/2026", "10a")),
        Value(std::make_shared<PlaceObj>("Main St")), "", Value::newList({"Mom"}), id, "", "", "", "");
    events->addEvent(Value(id), Value(entry));
    events->markChanged();
    conn->commit();
    DOMIVO_COLLECT();
    ++gAppointmentsStored;
  }
}
BENCHMARK(BM_StoreNewAppointment)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The limit underneath a commit: one row upserted in its own transaction in the store's modes.
void BM_BareUpsertOneRow(benchmark::State& state) {
  const std::string path = scratch().file("bare.db");
  fs::remove(path);
  fs::remove(path + "-wal");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE records(oid INTEGER PRIMARY KEY, class TEXT NOT NULL, data BLOB NOT NULL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO records(oid, class, data) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(oid) DO UPDATE SET class = excluded.class, data = excluded.data",
                     -1, &upsert, nullptr);
  std::string blob(110, 'x');
  int64_t version = 0;
  for (auto _ : state) {
    const std::string head = std::to_string(++version);
    blob.replace(0, head.size(), head);  // SQLite skips a row whose content is unchanged
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(upsert, 1, 1 + version % 1000);
    sqlite3_bind_text(upsert, 2, "SimpleEntryObj", -1, SQLITE_STATIC);
    sqlite3_bind_blob(upsert, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    sqlite3_step(upsert);
    sqlite3_reset(upsert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
}
BENCHMARK(BM_BareUpsertOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace domivo::records

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (DOMIVO_UNDER_VALGRIND())
    std::fprintf(stderr, "appointments stored while collecting: %lld\n",
                 static_cast<long long>(domivo::records::gAppointmentsStored));
  return 0;
}
