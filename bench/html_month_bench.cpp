// Month page figures: CalendarDisplay for a month of an event container of 10,000 entries, four of a
// family's five members selected, against its parts: the calendar's month query of the same month and
// the calendar's ordering of each day (the page is those two and the markup).
//
// The container spreads entries over 2016 to 2026: activities repeating over a school term on 1 to 3
// weekdays, family-list items shown in the month view, and appointments.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "handler/calendar/calendar_handler.h"
#include "handler/html/html_render.h"
#include "handler/setup/setup_handler.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/root_keys.h"
#include "testing/scratch_store.h"

namespace domivo::handler::html {
namespace {

constexpr int kEntries = 10000;
const char* kMembers[] = {"mom", "dad", "anna", "ben", "cleo"};
const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Mon,Wed", "Tue,Thu", "Mon,Wed,Fri"};

using namespace records;

Value typeOf(const char* tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

std::string date(int month, int day, int year) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

std::shared_ptr<EventListObj> makeContainer() {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  auto members = [&] {
    Value users = Value::newList({kMembers[pick(5)]});
    if (pick(3) == 0) users.asList()->append(kMembers[pick(5)]);
    return users;
  };
  auto events = std::make_shared<EventListObj>();
  const Value place(std::make_shared<PlaceObj>("School"));
  for (int i = 0; i < kEntries; ++i) {
    const std::string id = std::to_string(1450000000 + i * 3600) + ".0";
    const int y = 2016 + pick(11);
    const int kind = pick(100);
    Value entry;
    if (kind < 55) {
      const std::string start = date(9, 1 + pick(10), y), end = date(12, 10 + pick(10), y);
      entry = Value(std::make_shared<RepeatingEntryObj>(
          "Practice", "Practice", typeOf("RepeatingEntry"),
          Value::newList({Value(
              std::make_shared<EventPeriodObj>(start, "4:00p", end, "5:30p", "", "1w", kDays[pick(8)]))}),
          place, "", members(), id, "", "Mom", "Dad", "", "", Value::newList()));
    } else if (kind < 85) {
      const std::string day = date(1 + pick(12), 1 + pick(28), y);
      entry = Value(std::make_shared<ListMakerItem>(
          "Milk", "Milk", typeOf("ListMakerItem"),
          Value::newList({Value(std::make_shared<EventPeriodObj>(day, "4:00p", day, "5:30p", "", "1w", ""))}),
          members(), id, "", "", "", Value::newList(), 1, Value(), 0, 0, 0, 0, 0, "Groceries", 1));
    } else {
      const std::string day = date(1 + pick(12), 1 + pick(28), y);
      entry = Value(
          std::make_shared<SimpleEntryObj>("Dentist", "Dentist", typeOf("SimpleEntry"),
                                           Value(std::make_shared<EventPeriodObj>(day, "9a", day, "10a")),
                                           place, "", members(), id, "", "", "", ""));
    }
    events->addEvent(entry.asRecord()->get("eventID"), entry);
  }
  return events;
}

const Value kFour = Value::newList({"mom", "anna", "ben", "cleo"});
const Value kFamily = Value::newList({"Mom", "Dad", "Anna", "Ben", "Cleo"});
const Value kColours = Value::newList({"red", "blue", "green", "orange", "#aa00aa"});

struct Fixture {
  Fixture() {
    MutexLock lock(odb::storeMutex());
    odb::storeRoot()->setItem(records::kEvents, Value(makeContainer()));
  }
  testsupport::ScratchStore store{"domivo-htmlbench"};
  calendar::CalendarHandler calendar;
  setup::SetupHandler setup;
  Htmlrender html{calendar, setup};
};

void BM_MonthPage4Members(benchmark::State& state) {
  Fixture fx;
  MutexLock lock(odb::storeMutex());
  size_t pieces = 0;
  for (auto _ : state) {
    Value page = fx.html.CalendarDisplay(kFour, 10, 2025, "all", kFamily, kColours, 3, 31, "10/15/2025");
    pieces = page.asList()->size();
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_MonthPage4Members)->Unit(benchmark::kMillisecond);

// The floor: the month query the page is built on.
void BM_MonthQuery4Members(benchmark::State& state) {
  Fixture fx;
  MutexLock lock(odb::storeMutex());
  size_t days = 0;
  for (auto _ : state) days = fx.calendar.getEventsForMonth(kFour, 10, 2025, "all").asMap()->size();
  state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_MonthQuery4Members)->Unit(benchmark::kMillisecond);

// The calendar's ordering of every day of the month, which the page runs on each day it shows.
void BM_SortMonthDays(benchmark::State& state) {
  Fixture fx;
  MutexLock lock(odb::storeMutex());
  const Value month = fx.calendar.getEventsForMonth(kFour, 10, 2025, "all");
  size_t entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (const auto& [day, list] : *month.asMap()) entries += fx.calendar.sorting(list).asList()->size();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_SortMonthDays)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace domivo::handler::html

BENCHMARK_MAIN();
