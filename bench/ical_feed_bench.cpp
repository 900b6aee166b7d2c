// Calendar feed figures on a real store file holding a 10,000-entry container (5,000 appointments,
// 3,000 weekly entries with a cancelled day each, 1,000 list items shown in the month view and 1,000
// chores, spread over the feed's window):
//  - BuildFamilyFeed: the family's VCALENDAR text built from the records;
//    against MonthViewsOfWindow, the container's own month view for each of the window's 37 months
//    (what reading the same days through the calendar's views costs);
//  - FirstAnswer: a feed request that builds, digests and answers the document (nothing kept);
//  - Answer304: a poll of an unchanged calendar with the document's ETag;
//    against TokenCheck, the token comparison that every answer starts with.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "handler/calendar/ical_feed.h"
#include "handler/setup/feed_token.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/records.h"
#include "records/root_keys.h"
#include "service/feed_get.h"
#include "testing/scratch_store.h"

namespace domivo {
namespace {

// The four counts add up to 10,000 entries, and fillContainer() runs one loop for each of them.
constexpr int kAppointments = 5000;
constexpr int kWeekly = 3000;
constexpr int kListItems = 1000;
constexpr int kChores = 1000;
// kDays and kTimes hold five values each and are indexed with a literal i % 5, so a change to
// either length needs the same change in those expressions. The weekly entries use one index for
// both, which ties "Mon" to no time and "Tue,Thu" to 9:00a.
constexpr const char* kDays[] = {"Mon", "Tue,Thu", "Mon,Wed,Fri", "weekend", "Fri"};
constexpr const char* kTimes[] = {"", "9:00a", "12:30p", "4:15p", "7:00p"};

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

// Month and day are not zero-padded: dateOf(12, 1, 2025) gives "12/1/2025".
std::string dateOf(int month, int day, int year) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

// The i-th month of the window (December 2025 to December 2028) as month and year.
std::pair<int, int> windowMonth(int i) {
  // Months are counted from year 0 with January as 0, so a division and a remainder by 12 give the
  // date back. i = 0 gives 24311, which is month 12 of 2025; i = 1 gives 24312, month 1 of 2026; i
  // = 36 gives month 12 of 2028, and i = 37 starts again at December 2025.
  const int index = 2025 * 12 + 11 + i % 37;
  return {index % 12 + 1, index / 12};
}

// An empty time leaves the end time empty too; otherwise the period ends at 11:00p, which is later
// than each start in kTimes. time is read at index 0, so it must not be null.
Value period(const std::string& start, const std::string& end, const char* time, const char* days) {
  return Value(
      std::make_shared<records::EventPeriodObj>(start, time, end, time[0] ? "11:00p" : "", "", "1w", days));
}

records::EventListPtr fillContainer() {
  auto events = std::make_shared<records::EventListObj>();
  const Value family = Value::newList({"Ann", "Bob"});
  long id = 1700000000;
  // The counter runs on through all four loops, so no key repeats: the first is "1700000001.5",
  // the last "1700010000.5". Each loop calls this once per entry and passes the result both to
  // addEvent and to the entry itself.
  auto next = [&] { return Value(std::to_string(++id) + ".5"); };
  for (int i = 0; i < kAppointments; ++i) {
    const auto [m, y] = windowMonth(i);
    // Days stay within 1 to 28, so the date exists in every month. As 37, 28 and 5 share no
    // factor, month, day and time repeat together only after 5,180 entries, so no two of the 5,000
    // appointments have all three in common.
    const std::string d = dateOf(m, 1 + i % 28, y);
    const Value key = next();
    events->addEvent(key, Value(std::make_shared<records::SimpleEntryObj>(
                              "Appointment " + std::to_string(i), "", typeOf("SimpleEntry"),
                              period(d, d, kTimes[i % 5], ""),
                              Value(std::make_shared<records::PlaceObj>("Clinic")), "", family, key, "")));
  }
  for (int i = 0; i < kWeekly; ++i) {
    const auto [m, y] = windowMonth(i);
    // For i = 7 the entry runs from 7/1/2026 to 9/28/2026, since 7 + 1 + 7 % 6 is 9.
    const auto [m2, y2] = windowMonth(i + 1 + i % 6);
    const Value key = next();
    const Value cancelled =
        Value::newList({period(dateOf(m, 15, y), dateOf(m, 15, y), kTimes[i % 5], kDays[i % 5])});
    events->addEvent(
        key, Value(std::make_shared<records::RepeatingEntryObj>(
                 "Weekly " + std::to_string(i), "", typeOf("RepeatingEntry"),
                 Value::newList({period(dateOf(m, 1, y), dateOf(m2, 28, y2), kTimes[i % 5], kDays[i % 5])}),
                 Value(std::make_shared<records::PlaceObj>("Hall")), "", family, key, "", "", "", "", "",
                 cancelled)));
  }
  for (int i = 0; i < kListItems; ++i) {
    const auto [m, y] = windowMonth(i);
    const Value key = next();
    events->addEvent(
        key, Value(std::make_shared<records::ListMakerItem>(
                 "Item " + std::to_string(i), "", typeOf("ListMakerItem"),
                 Value::newList({period(dateOf(m, 3, y), dateOf(m, 3 + i % 7, y), "", "")}), family, key, "",
                 Value(), "", Value::newList(), 1, Value(), 0, 0, 0, 0, 0, "Shopping", 1)));
  }
  for (int i = 0; i < kChores; ++i) {
    const auto [m, y] = windowMonth(i);
    // Chore 0 runs from 12/1/2025 to 2/28/2026, on Fridays.
    const auto [m2, y2] = windowMonth(i + 2);
    const Value key = next();
    events->addEvent(key, Value(std::make_shared<records::ChoreObj>(
                              "Chore " + std::to_string(i), "", typeOf("Chore"),
                              Value::newList({period(dateOf(m, 1, y), dateOf(m2, 28, y2), "", "Fri")}),
                              family, key, "", Value(), "", Value::newList(), 1)));
  }
  return events;
}

// One scratch store with the container, shared by every benchmark of the run.
struct FeedStore {
  FeedStore() {
    // The classes are registered before any record is made or seeded. The scratch store is already
    // open here, because members are initialised before the constructor body runs.
    records::registerRecordClasses();
    events = fillContainer();
    testsupport::seedRootKeys({{records::kEvents, Value(events)}});
    MutexLock lock(odb::storeMutex());
    token = handler::setup::feedToken();
  }
  // Declared first so that it is destroyed last, after the events pointer has been released.
  testsupport::ScratchStore scratch{"domivo-ical-bench"};
  records::EventListPtr events;
  std::string token;
};

// Built on the first call and kept until the program ends. The benchmarks call it ahead of their
// timed loops, so filling the container is not part of any figure.
FeedStore& store() {
  static FeedStore s;
  return s;
}

// All fields are fixed, so every iteration builds from the same request whatever the clock says.
// The filled months reach from 12 before this one to 24 after it, which makes 37.
handler::calendar::FeedRequest december2026() {
  handler::calendar::FeedRequest r;
  r.year = 2026;
  r.month = 12;
  r.zone = "Europe/Berlin";
  r.stamp = 1796125229;
  return r;
}

void BuildFamilyFeed(benchmark::State& state) {
  FeedStore& s = store();
  const auto request = december2026();
  size_t bytes = 0;
  for (auto _ : state) {
    // Taken anew in each iteration, so the figure includes locking as well as building.
    MutexLock lock(odb::storeMutex());
    const std::string doc = handler::calendar::buildIcalFeed(s.events.get(), request);
    bytes = doc.size();
    benchmark::DoNotOptimize(doc.data());
  }
  state.counters["doc_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BuildFamilyFeed)->Unit(benchmark::kMillisecond);

void MonthViewsOfWindow(benchmark::State& state) {
  FeedStore& s = store();
  const Value members = Value::newList({"ann", "bob"});
  for (auto _ : state) {
    MutexLock lock(odb::storeMutex());
    size_t n = 0;
    // One iteration covers all 37 months, so its time can be set directly against one iteration of
    // BuildFamilyFeed.
    for (int i = 0; i < 37; ++i) {
      const auto [m, y] = windowMonth(i);
      n += s.events->getEventsByDateAndFilter(members, m, y, "all").asList()->size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(MonthViewsOfWindow)->Unit(benchmark::kMillisecond);

// Carries no If-None-Match header, so it asks for the full document; Answer304 adds the header
// itself.
rpc::HttpRequest feedRequest(const std::string& token) {
  rpc::HttpRequest r;
  r.method = "GET";
  r.target = "/ical/" + token + "/family.ics";
  return r;
}

void FirstAnswer(benchmark::State& state) {
  FeedStore& s = store();
  const rpc::HttpRequest request = feedRequest(s.token);
  for (auto _ : state) {
    // Without this, later iterations could be answered from the document kept by the one before.
    // The clearing is inside the timed loop and counts towards the figure.
    service::clearFeedCacheForTesting();
    const auto reply = service::serveFeed(request);
    if (!reply || reply->status != 200) state.SkipWithError("the feed did not answer 200");
  }
}
BENCHMARK(FirstAnswer)->Unit(benchmark::kMillisecond);

void Answer304(benchmark::State& state) {
  FeedStore& s = store();
  rpc::HttpRequest request = feedRequest(s.token);
  // This untimed request fetches the document's ETag, and the timed polls then send it back
  // unchanged.
  const auto first = service::serveFeed(request);
  std::string etag;
  for (const auto& [name, value] : first->headers) {
    if (name == "ETag") etag = value;
  }
  request.headers = {{"If-None-Match", etag}};
  for (auto _ : state) {
    const auto reply = service::serveFeed(request);
    if (!reply || reply->status != 304) state.SkipWithError("the poll did not answer 304");
  }
}
BENCHMARK(Answer304)->Unit(benchmark::kMicrosecond);

void TokenCheck(benchmark::State& state) {
  FeedStore& s = store();
  for (auto _ : state) {
    MutexLock lock(odb::storeMutex());
    // The token passed is the store's own, so this times the matching case, together with taking
    // the lock.
    benchmark::DoNotOptimize(handler::setup::feedTokenMatches(s.token));
  }
}
BENCHMARK(TokenCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace domivo

BENCHMARK_MAIN();
