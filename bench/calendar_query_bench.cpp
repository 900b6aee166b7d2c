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
#include "testing/scratch_store.h"

namespace domivo::records {
namespace {

const char* kMembers[] = {"Mom", "Dad", "Anna", "Ben", "Cleo"};
const char* kDays[] = {"Mon",     "Tue",     "Wed",         "Thu", "Fri",
                       "Mon,Wed", "Tue,Thu", "Mon,Wed,Fri", "Sat", "weekday"};

Value typeOf(const char* tag) { return Value(std::make_shared<EventTypeObj>(tag, "")); }

std::string date(int month, int day, int year) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

Value period(const std::string& start, const std::string& end, const char* days, const char* weeks = "1w") {
  return Value(std::make_shared<EventPeriodObj>(start, "4:00p", end, "5:30p", "", weeks, days));
}

class Family {
 public:
  explicit Family(std::mt19937& rng) : rng_(rng) {}

  Value someMembers() {
    Value users = Value::newList({kMembers[rng_() % 5]});
    if (rng_() % 3 == 0) users.asList()->append(kMembers[rng_() % 5]);
    return users;
  }
  int year() { return 2016 + static_cast<int>(rng_() % 11); }
  int pick(int n) { return static_cast<int>(rng_() % n); }

 private:
  std::mt19937& rng_;
};

std::shared_ptr<EventListObj> makeContainer(int entries) {
  std::mt19937 rng(7);
  Family f(rng);
  auto events = std::make_shared<EventListObj>();
  const Value place(std::make_shared<PlaceObj>("School"));
  for (int i = 0; i < entries; ++i) {
    const std::string id = std::to_string(1450000000 + i * 3600) + ".0";
    const int y = f.year();
    const int kind = f.pick(100);
    Value entry;
    if (kind < 55) {  // an activity over a school term
      const bool fall = f.pick(2) == 0;
      const std::string start = fall ? date(9, 1 + f.pick(10), y) : date(1, 5 + f.pick(10), y);
      const std::string end = fall ? date(12, 10 + f.pick(10), y) : date(6, 1 + f.pick(20), y);
      Value cancelled = Value::newList();
      if (f.pick(4) == 0)
        cancelled.asList()->append(Value(std::make_shared<EventPeriodObj>(
            date(fall ? 11 : 3, 1 + f.pick(28), y), " ", date(fall ? 11 : 3, 1 + f.pick(28), y), " ")));
      entry = Value(std::make_shared<RepeatingEntryObj>(
          "Practice", "Practice", typeOf("RepeatingEntry"),
          Value::newList({period(start, end, kDays[f.pick(10)], f.pick(4) == 0 ? "2w" : "1w")}), place, "",
          f.someMembers(), id, "", "Mom", "Dad", "", "", cancelled));
    } else if (kind < 85) {  // a family-list item on one day or weekly for a few weeks
      const int m = 1 + f.pick(12);
      const std::string start = date(m, 1 + f.pick(28), y);
      const bool weekly = f.pick(4) == 0;
      const std::string end = weekly ? date(m, 28, y) : start;
      entry = Value(std::make_shared<ListMakerItem>(
          "Milk", "Milk", typeOf("ListMakerItem"), Value::newList({period(start, end, weekly ? "Sat" : "")}),
          f.someMembers(), id, "", "", "", Value::newList(), 1, Value(), f.pick(5) == 0 ? 1 : 0,
          f.pick(8) == 0 ? 1 : 0, 0, 0, 0, "Groceries", f.pick(10) < 7 ? 1 : 0));
    } else if (kind < 95) {  // an appointment
      const std::string day = date(1 + f.pick(12), 1 + f.pick(28), y);
      entry = Value(
          std::make_shared<SimpleEntryObj>("Dentist", "Dentist", typeOf("SimpleEntry"),
                                           Value(std::make_shared<EventPeriodObj>(day, "9a", day, "10a")),
                                           place, "", f.someMembers(), id, "", "", "", ""));
    } else if (kind < 98) {  // a chore for a year
      entry = Value(std::make_shared<ChoreObj>(
          "Dishes", "Dishes", typeOf("Chore"),
          Value::newList({period(date(1, 1, y), date(12, 31, y), kDays[f.pick(10)])}), f.someMembers(), id,
          "", "", "", Value::newList(), 1 + f.pick(3)));
    } else if (kind < 99) {  // a free-form activity
      entry = Value(std::make_shared<RepeatingEntryObj>(
          "Piano", "Piano", typeOf("RepeatingEntry"), Value::newList({period("", "", "")}), place, "",
          f.someMembers(), id, "", "", "", "", "last friday of month", Value::newList()));
    } else {  // a journal entry
      const std::string day = date(1 + f.pick(12), 1 + f.pick(28), y);
      entry = Value(std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"),
                                              Value::newList({period(day, day, "")}), f.someMembers(),
                                              1450000000.5 + i));
    }
    events->addEvent(entry.asRecord()->get("eventID"), entry);
  }
  return events;
}

const Value kFour = Value::newList({"mom", "anna", "ben", "cleo"});

struct Fixture {
  explicit Fixture(const benchmark::State& state) : events(makeContainer(static_cast<int>(state.range(0)))) {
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
