// Calendar query figures: the month view and the day view for 4 of a family's 5 members over an event
// container of 10,000 and 100,000 entries, against the bare walk of the container that reads each
// entry's type tag (what a query without its sketch must do at least).
//
// The month view is timed warm (nothing changed since the last view), after one entry changed (as a
// handler changes one: the entry and the container are marked), and after an unrelated change (a
// contact of an address book is edited). The goal: both changes cost the next view less than 1.5
// times a warm one.
//
// The container is what years of use leave behind (2016 to 2026): mostly activities repeating over a
// school term on 1 to 3 weekdays (a quarter of them every 2 weeks), family-list items (most shown in
// the month view, some carried over, some tracked), a few years of appointments, weekly chores, a few
// free-form activities and journal entries. The date script is replaced by a fixed answer.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records/addressbook/contact.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "testing/calendar_mix.h"
#include "testing/scratch_store.h"

namespace domivo::records {
namespace {

const Value kFour = Value::newList({"mom", "anna", "ben", "cleo"});

struct Fixture {
  explicit Fixture(const benchmark::State& state)
      : events(testsupport::calendarMix(static_cast<int>(state.range(0)))) {
    datescript::setRunnerForTesting([](const std::vector<std::string>& args) -> std::string {
      if (args[0] == "ParseRecur") {
        std::string out;
        for (int d = 1; d <= 31; ++d)
          out += "202510" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "00:00:00";
        return out;
      }
      return "2025103100:00:00";
    });
  }
  ~Fixture() { datescript::setRunnerForTesting({}); }
  testsupport::ScratchStore store{"domivo-calbench"};
  std::shared_ptr<EventListObj> events;

  // Changes one entry as a handler does (a field assigned, the container marked), a different one
  // each time.
  void changeOneEntry() {
    const ValueMap& entries = *events->eventList().asMap();
    const RecordPtr& entry = entries.entries()[next_++ % entries.size()].second.asRecord();
    entry->set("comments", Value(std::to_string(next_)));
    events->markChanged();
  }

 private:
  size_t next_ = 0;
};

void sizes(benchmark::internal::Benchmark* b) { b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); }

void BM_MonthView4Members(benchmark::State& state) {
  Fixture fx(state);
  size_t listed = 0;
  for (auto _ : state) listed = fx.events->getEventsByDateAndFilter(kFour, 10, 2025, "all").asList()->size();
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_MonthView4Members)->Apply(sizes);

void BM_DayView4Members(benchmark::State& state) {
  Fixture fx(state);
  size_t listed = 0;
  for (auto _ : state)
    listed = fx.events->getEventsForDateAndFilter(kFour, "15", "10", "2025", "all").asList()->size();
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_DayView4Members)->Apply(sizes);

// The first view after one entry changed.
void BM_MonthViewAfterOneEntryChanged(benchmark::State& state) {
  Fixture fx(state);
  size_t listed = 0;
  for (auto _ : state) {
    fx.changeOneEntry();
    listed = fx.events->getEventsByDateAndFilter(kFour, 10, 2025, "all").asList()->size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_MonthViewAfterOneEntryChanged)->Apply(sizes);

// The first view after a change outside the calendar: an address book's contact edited.
void BM_MonthViewAfterAnUnrelatedChange(benchmark::State& state) {
  Fixture fx(state);
  auto contact = std::make_shared<Contact>("Smith", "Ann");
  size_t listed = 0;
  long n = 0;
  for (auto _ : state) {
    contact->setPhone(Value(std::to_string(++n)));
    listed = fx.events->getEventsByDateAndFilter(kFour, 10, 2025, "all").asList()->size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_MonthViewAfterAnUnrelatedChange)->Apply(sizes);

// What the sketch saves: walk every entry and read its type tag, as a query without it must.
void BM_WalkContainer(benchmark::State& state) {
  Fixture fx(state);
  size_t repeating = 0;
  for (auto _ : state) {
    repeating = 0;
    for (const auto& [key, held] : *fx.events->eventList().asMap()) {
      const Value& type = held.asRecord()->get("eventType");
      if (type.asRecord()->get("eventType").asString() == "RepeatingEntry") ++repeating;
    }
    benchmark::DoNotOptimize(repeating);
  }
}
BENCHMARK(BM_WalkContainer)->Apply(sizes);

}  // namespace
}  // namespace domivo::records

BENCHMARK_MAIN();
