// Importing a contact file through the address book handler: every contact is added in order and
// committed on its own. The figures to compare:
//   BM_ImportFile           a whole 10,000-row file into an empty book (items/s = contacts/s)
//   BM_SetupImportFile      the same file through the set-up pages' import, which orders the key list
//                           once at the end instead of at every contact
//   BM_Import1000AtSize     1,000 more contacts into a book that already holds the given number, so the
//                           per-contact cost at the start and at the end of a 10,000-row import can be
//                           set side by side
//   BM_ReadRowsOnly         the CSV reading alone (the limit below the import)
//   BM_CommitOnly           one small record change committed per item (the store's limit)
#include <benchmark/benchmark.h>

#include <fstream>
#include <mutex>
#include <string>

#include "base/record.h"
#include "handler/addressbook/address_book_handler.h"
#include "handler/addressbook/csv_parser.h"
#include "handler/setup/setup_handler.h"
#include "odb/store.h"
#include "records/household/user_data.h"
#include "records/records.h"
#include "testing/scratch_store.h"

namespace {

using domivo::Value;
namespace odb = domivo::odb;
namespace records = domivo::records;
namespace addressbook = domivo::handler::addressbook;

constexpr const char* kMember = "Ann";

// A fresh store file with one member, the application log in the same folder.
class Scratch {
 public:
  Scratch() {
    records::registerRecordClasses();
    domivo::testsupport::seedRootKeys({{kMember, Value(records::UserData::newMember(kMember, ""))}});
  }

  // A file in the import layout: a header row, then rows first..first+count-1.
  std::string contactFile(int first, int count) {
    std::string path = store_.dir().string() + "/contacts" + std::to_string(first) + ".csv";
    std::ofstream out(path);
    out << "First Name,Middle Name,Last Name,Title,E-mail,Category\n";
    for (int i = first; i < first + count; ++i) {
      out << "First" << i << ",,Last" << (i * 7919) % 100003 << ",,person" << i << "@example.org,Friend";
      for (int c = 6; c < 33; ++c) out << ',' << (c == 8 ? "555-" + std::to_string(i) : std::string("x"));
      out << '\n';
    }
    return path;
  }

 private:
  domivo::testsupport::ScratchStore store_{"domivo-import-bench"};
};

void import(domivo::handler::addressbook::AddressBookHandler& h, const std::string& path,
            benchmark::State& state) {
  domivo::MutexLock lock(odb::storeMutex());
  if (h.uploadAddressToDB(kMember, path) != Value("Success")) state.SkipWithError("the import failed");
}

void BM_ImportFile(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto scratch = std::make_unique<Scratch>();
    std::string path = scratch->contactFile(0, rows);
    domivo::handler::addressbook::AddressBookHandler h;
    state.ResumeTiming();
    import(h, path, state);
    state.PauseTiming();
    scratch.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ImportFile)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SetupImportFile(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto scratch = std::make_unique<Scratch>();
    std::string path = scratch->contactFile(0, rows);
    domivo::handler::setup::SetupHandler h;
    const Value importRows = Value::newList({Value::newMap({{"UserName", kMember}, {"Uploaddata", path}})});
    state.ResumeTiming();
    {
      domivo::MutexLock lock(odb::storeMutex());
      Value notImported = h.saveImportAddress("import", importRows);
      if (!notImported.isList() || !notImported.asList()->empty()) state.SkipWithError("the import failed");
    }
    state.PauseTiming();
    scratch.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SetupImportFile)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Import1000AtSize(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto scratch = std::make_unique<Scratch>();
    domivo::handler::addressbook::AddressBookHandler h;
    if (size > 0) import(h, scratch->contactFile(0, size), state);
    std::string path = scratch->contactFile(size, 1000);
    state.ResumeTiming();
    import(h, path, state);
    state.PauseTiming();
    scratch.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Import1000AtSize)->Arg(0)->Arg(9000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadRowsOnly(benchmark::State& state) {
  Scratch scratch;
  std::string path = scratch.contactFile(0, 10000);
  for (auto _ : state) {
    addressbook::CsvParser parser;
    parser.opencsv(path);
    long rows = 0;
    while (parser.nextrow()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReadRowsOnly)->Unit(benchmark::kMillisecond);

void BM_CommitOnly(benchmark::State& state) {
  Scratch scratch;
  domivo::MutexLock lock(odb::storeMutex());
  auto user = odb::getConn()->root()->getItem(kMember).as<records::UserData>();
  int64_t i = 0;
  for (auto _ : state) {
    user->setWirelessNo(++i);
    odb::getConn()->commit();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommitOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
