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
//
// The entry form's repeats (every day, every N weeks, monthly on a date or a weekday, yearly) are timed
// with the real date script: the month view of the same container with 100 of them added, warm (the
// script's answers cached; the goal: under 2 times the view without them) and cold (the cache
// cleared first; the goal: one script run per distinct expression at most, counted as "runs").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conf/config.h"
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

// ---- the form's repeats with the real date script ----

// The free-form schedule the entry form stores for repeat i of 100: the kinds in turn, their first
// days spread over 2025, a third with a last day after the month viewed.
std::string formRepeat(int i) {
  char first[16];
  std::snprintf(first, sizeof first, "2025%02d%02d", 1 + i % 9, 1 + i % 28);
  const std::string bounds = std::string("**") + first + "*" + first + "*" + (i % 3 == 0 ? "20261231" : "");
  char rule[48];
  switch (i % 6) {
    case 0:
      return "0:0:0:1*0:0:0" + bounds;
    case 1:
      std::snprintf(rule, sizeof rule, "0:0:%d*%d,%d:0:0:0", 2 + i % 3, 1 + i % 7, 1 + (i + 3) % 7);
      break;
    case 2:
      std::snprintf(rule, sizeof rule, "0:1*0:%d:0:0:0", 1 + i % 31);
      break;
    case 3:
      std::snprintf(rule, sizeof rule, "0:1*%d:%d:0:0:0", 1 + i % 4, 1 + i % 7);
      break;
    case 4:
      std::snprintf(rule, sizeof rule, "0:1*-1:%d:0:0:0", 1 + i % 7);
      break;
    default:
      std::snprintf(rule, sizeof rule, "1*%d:0:%d:0:0:0", 1 + i % 12, 1 + i % 28);
      break;
  }
  return rule + bounds;
}

struct ScriptFixture {
  explicit ScriptFixture(const benchmark::State& state) : events(testsupport::calendarMix(10000)) {
    conf::Config config = conf::defaults();
    config.perlFile = std::string(DOMIVO_SOURCE_DIR) + "/scripts/FormatDate.pl";
    conf::replace(config);
    datescript::clearCache();
    for (int i = 0; i < state.range(0); ++i) {
      const Value id(std::to_string(1900000000 + i) + ".5");
      expressions.push_back(formRepeat(i));
      events->addEvent(
          id, Value(std::make_shared<RepeatingEntryObj>(
                  "Repeat", "Repeat", Value(std::make_shared<EventTypeObj>("RepeatingEntry", "")),
                  Value::newList(
                      {Value(std::make_shared<EventPeriodObj>("", "4:00p", "", "5:00p", "", "1w", ""))}),
                  Value(std::make_shared<PlaceObj>("Home")), "", Value::newList({"mom"}), id, "", "", "", "",
                  expressions.back(), Value::newList())));
    }
  }
  ~ScriptFixture() {
    datescript::clearCache();
    conf::replace(conf::defaults());
  }
  testsupport::ScratchStore store{"domivo-calbench"};
  std::shared_ptr<EventListObj> events;
  std::vector<std::string> expressions;
};

// Warm: the script's answers are cached by the first view.
void BM_MonthViewFormRepeatsWarm(benchmark::State& state) {
  ScriptFixture fx(state);
  size_t listed = fx.events->getEventsByDateAndFilter(kFour, 10, 2025, "all").asList()->size();
  for (auto _ : state) listed = fx.events->getEventsByDateAndFilter(kFour, 10, 2025, "all").asList()->size();
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_MonthViewFormRepeatsWarm)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

// Cold: every view starts with an empty cache. "runs" is the script processes one view started,
// "expressions" the distinct free-form expressions of the container (the mix's own and the form's).
void BM_MonthViewFormRepeatsCold(benchmark::State& state) {
  ScriptFixture fx(state);
  long runs = 0;
  for (auto _ : state) {
    datescript::clearCache();
    const long before = datescript::processesStarted();
    fx.events->getEventsByDateAndFilter(kFour, 10, 2025, "all");
    runs = datescript::processesStarted() - before;
  }
  std::set<std::string> distinct(fx.expressions.begin(), fx.expressions.end());
  distinct.insert("last friday of month");
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["expressions"] = static_cast<double>(distinct.size());
}
BENCHMARK(BM_MonthViewFormRepeatsCold)->Arg(0)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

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
