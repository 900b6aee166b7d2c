// Family list figures on a real store file with one list of 2,000 items: the list edit of one title
// (which rebuilds the whole list), saving that one item on its own, and the field maps of every list;
// against the bare change underneath (one record's title set and committed). The edit and the single
// save also report the bytes their one commit appends to the store's write-ahead log ("wal_bytes",
// measured on a freshly opened store; the store itself exposes no write counters).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "handler/calendar/calendar_handler.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/records.h"
#include "testing/scratch_store.h"

namespace domivo::handler::calendar {
namespace {

constexpr int kItems = 2000;
constexpr const char* kList = "Groceries";

Value itemArray(const std::string& title, const Value& id) {
  return Value::newList({title,
                         title,
                         "ListMakerItem",
                         Value::newList({"Ann", "Bob"}),
                         id,
                         "",
                         0,
                         0,
                         0,
                         0,
                         0,
                         1,
                         kList,
                         "9:00a",
                         "10:00a",
                         "12/05/2026",
                         "12/05/2026",
                         "",
                         1,
                         "",
                         "",
                         "0",
                         ""});
}

Value definition() { return Value::newList({kList, "groc", "food", "", "Public", "", "", "No", "No"}); }

// A store holding one list of kItems items, and the handler over it.
class ListStore {
 public:
  ListStore() {
    records::registerRecordClasses();
    testsupport::seedRootKeys({{"Events", Value(std::make_shared<records::EventListObj>())}});
    Value arrays = Value::newList();
    for (int i = 0; i < kItems; ++i) arrays.asList()->append(itemArray("item " + std::to_string(i), "0"));
    MutexLock lock(odb::storeMutex());
    handler_.saveListEventArr(arrays, definition());
  }

  CalendarHandler& handler() { return handler_; }

  // The item arrays of the list as stored, the first one's title changed.
  Value arraysWithOneTitleChanged(int round) {
    Value arrays = Value::newList();
    Value entries = handler_.getListEntry(kList);
    for (const Value& entry : entries.asList()->items()) {
      const ValueMap& m = *entry.asMap();
      arrays.asList()->append(itemArray(m.get("EventName").asString(), m.get("EventID")));
    }
    arrays.asList()->at(0).asList()->at(0) = "renamed " + std::to_string(round);
    return arrays;
  }

  // The bytes the write-ahead log holds after op runs on a freshly opened store.
  template <class Op>
  double walBytesOf(Op op) {
    odb::resetConnectionForTesting();  // closing checkpoints and removes the log
    MutexLock lock(odb::storeMutex());
    odb::getConn();
    op();
    std::error_code ec;
    auto size = std::filesystem::file_size(store_.storeFile() + "-wal", ec);
    return ec ? 0.0 : static_cast<double>(size);
  }

 private:
  testsupport::ScratchStore store_{"domivo-listbench"};
  CalendarHandler handler_;
};

Value editDescription() {
  return Value::newList({"", "", "", Value::newList(), definition(), "false", Value::newList()});
}

void BM_EditListOneTitle(benchmark::State& state) {
  ListStore store;
  int round = 0;
  state.counters["wal_bytes"] = store.walBytesOf(
      [&] { store.handler().EditListEventArr(store.arraysWithOneTitleChanged(round++), editDescription()); });
  MutexLock lock(odb::storeMutex());
  for (auto _ : state) {
    state.PauseTiming();
    Value arrays = store.arraysWithOneTitleChanged(round++);
    state.ResumeTiming();
    if (store.handler().EditListEventArr(arrays, editDescription()) != Value(0))
      state.SkipWithError("edit failed");
  }
}
BENCHMARK(BM_EditListOneTitle)->Unit(benchmark::kMillisecond);

// Saving the one changed item on its own (its identifier and place are kept).
void BM_SaveOneItemOfTheList(benchmark::State& state) {
  ListStore store;
  int round = 0;
  Value first;
  {
    MutexLock lock(odb::storeMutex());
    first = store.handler().getListEntry(kList).asList()->at(0).asMap()->get("EventID");
  }
  state.counters["wal_bytes"] = store.walBytesOf(
      [&] { store.handler().saveListEvent(itemArray("renamed " + std::to_string(round++), first), -1); });
  MutexLock lock(odb::storeMutex());
  for (auto _ : state) {
    if (store.handler().saveListEvent(itemArray("renamed " + std::to_string(round++), first), -1) != first) {
      state.SkipWithError("save failed");
    }
  }
}
BENCHMARK(BM_SaveOneItemOfTheList)->Unit(benchmark::kMillisecond);

// The limit: one item's title set and committed, nothing else.
void BM_BareTitleCommit(benchmark::State& state) {
  ListStore store;
  int round = 0;
  auto firstItem = [] {
    auto events = odb::getConn()->root()->getItem("Events").as<records::EventListObj>();
    return std::as_const(*events->categoryList().asMap())
        .get(Value(kList))
        .asList()
        ->at(0)
        .as<records::ListMakerItem>();
  };
  state.counters["wal_bytes"] = store.walBytesOf([&] {
    firstItem()->setEventName("renamed " + std::to_string(round++));
    odb::getConn()->commit();
  });
  MutexLock lock(odb::storeMutex());
  auto item = firstItem();
  for (auto _ : state) {
    item->setEventName("renamed " + std::to_string(round++));
    odb::getConn()->commit();
  }
}
BENCHMARK(BM_BareTitleCommit)->Unit(benchmark::kMillisecond);

void BM_GetListEntryDict(benchmark::State& state) {
  ListStore store;
  MutexLock lock(odb::storeMutex());
  size_t items = 0;
  for (auto _ : state)
    items += store.handler().getListEntryDict().asMap()->get(Value(kList)).asList()->size();
  benchmark::DoNotOptimize(items);
  state.SetItemsProcessed(static_cast<int64_t>(items));
}
BENCHMARK(BM_GetListEntryDict)->Unit(benchmark::kMillisecond);

// The month view with every item of the list displayed (all on one day of the month).
void BM_MonthViewOfTheList(benchmark::State& state) {
  ListStore store;
  MutexLock lock(odb::storeMutex());
  const Value members = Value::newList({"ann"});
  size_t listed = 0;
  for (auto _ : state) listed = store.handler().getEventsForMonth(members, 12, 2026, "all").asMap()->size();
  benchmark::DoNotOptimize(listed);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}
BENCHMARK(BM_MonthViewOfTheList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace domivo::handler::calendar

BENCHMARK_MAIN();
