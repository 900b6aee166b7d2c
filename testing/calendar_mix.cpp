/*
 * Builds an event list of made-up entries by drawing from one seeded generator. For each entry the
 * loop works out an identifier, a year and a number from 0 to 99 that picks the kind of record,
 * then fills that record with dates, members and flags from further draws and adds it to the list.
 * Family wraps the generator, so every draw advances the same state: adding, removing or moving
 * one changes the entries that follow, and benchmark figures from before and after are then no
 * longer for the same data.
 */
#include "testing/calendar_mix.h"

#include <memory>
#include <random>
#include <string>

#include "records/calendar/chore_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"

namespace domivo::testsupport {

using namespace records;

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

  // One name, and in about a third of the calls a second one. The second is drawn independently,
  // so a list can hold the same name twice.
  Value someMembers() {
    Value users = Value::newList({kMembers[rng_() % 5]});
    if (rng_() % 3 == 0) users.asList()->append(kMembers[rng_() % 5]);
    return users;
  }
  int year() { return 2016 + static_cast<int>(rng_() % 11); }
  // n must be above zero; the result lies in 0 to n - 1.
  int pick(int n) { return static_cast<int>(rng_() % n); }

 private:
  // A reference, not a copy: the generator must outlive this object.
  std::mt19937& rng_;
};

}  // namespace

std::shared_ptr<EventListObj> calendarMix(int entries, CalendarMixOptions options) {
  std::mt19937 rng(7);
  Family f(rng);
  auto events = std::make_shared<EventListObj>();
  const Value shared(std::make_shared<PlaceObj>("School"));
  for (int i = 0; i < entries; ++i) {
    // The product is taken in 64 bits because a large i times the step can pass the range of int.
    // With the default step, entry 2 gets "1450007200.0".
    const std::string id =
        std::to_string(1450000000LL + static_cast<long long>(i) * options.idStepSeconds) + ".0";
    const Value place = options.placePerEntry ? Value(std::make_shared<PlaceObj>("School")) : shared;
    const int y = f.year();
    // The bounds below are cumulative: 55 in 100 are activities, 30 list items, 10 appointments, 3
    // chores, 1 free-form and 1 a journal entry.
    const int kind = f.pick(100);
    Value entry;
    if (kind < 55) {  // an activity over a school term
      const bool fall = f.pick(2) == 0;
      // Both terms stay within year y: September 1-10 to December 10-19, or January 5-14 to June
      // 1-20.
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
      // Days stop at 28 so that the date exists in every month, and so that a weekly item's end on
      // the 28th is never before its start.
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
      // The period has no dates or days; the timing is given only as the text "last friday of
      // month".
      entry = Value(std::make_shared<RepeatingEntryObj>(
          "Piano", "Piano", typeOf("RepeatingEntry"), Value::newList({period("", "", "")}), place, "",
          f.someMembers(), id, "", "", "", "", "last friday of month", Value::newList()));
    } else {  // a journal entry
      const std::string day = date(1 + f.pick(12), 1 + f.pick(28), y);
      entry = Value(std::make_shared<Journal>("Diary", "Diary", typeOf("Journal"),
                                              Value::newList({period(day, day, "")}), f.someMembers(),
                                              1450000000.5 + i));
    }
    // The key is read back from the record, since a journal entry is built from its own number and
    // not from id.
    events->addEvent(entry.asRecord()->get("eventID"), entry);
  }
  return events;
}

}  // namespace domivo::testsupport
