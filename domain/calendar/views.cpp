#include "domain/calendar/views.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "base/errors.h"
#include "domain/calendar/time_order.h"
#include "odb/root_keys.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/occurrences.h"
#include "records/root_keys.h"

namespace domivo::domain::calendar {
namespace {

// What the entries left out of a view name it as (records/calendar/entry_walk.h). The placing keeps the
// name it had as the calendar handler's month hash, so the log reads the same for the same entry.
constexpr const char* kPlacingName = "month hash";
constexpr const char* kDayViewName = "day view";
constexpr const char* kAllFilter = "all";  // the queries' filter, accepted and ignored
const Value kStartDateKey("StartDate");

// The start date text of a field map; KeyError without one, TypeError when it is no text.
const std::string& startDateText(const Value& fields) {
  const ValueMap& m = *fields.asMap();  // const: a mutable lookup would mark the map changed
  return m.get(kStartDateKey).asString();
}

records::EventListPtr eventContainer(const StoreToken&) REQUIRES(odb::storeMutex()) {
  const auto root = odb::storeRoot();
  if (!root->has_key(records::kEvents)) throw KeyError("'Events'");
  return root->getItem(records::kEvents).as<records::EventListObj>();
}

Value memberList(const std::vector<std::string>& members) {
  Value list = Value::newList();
  for (const std::string& m : members) list.asList()->append(Value(m));
  return list;
}

FailureSink collectInto(LeftOut& leftOut) {
  return [&leftOut](const std::string& line) { leftOut.push_back(line); };
}

// The month query's answer, placed: place(day, fieldMap) for each field map whose start day reads.
template <class Place>
void placeMonth(const StoreToken& store, const std::vector<std::string>& members, int month, int year,
                LeftOut& leftOut, Place&& place) REQUIRES(odb::storeMutex()) {
  const Value answer = eventContainer(store)->getEventsByDateAndFilter(memberList(members), Value(month),
                                                                       Value(year), Value(kAllFilter));
  if (!answer.isList()) throw ValueError("the month query failed");
  const FailureSink sink = collectInto(leftOut);
  // Date text -> day: a month's occurrences share a few dozen date texts, so most skip reading them.
  std::unordered_map<std::string, int> known;
  const ValueList& maps = *answer.asList();
  for (const Value& fields : maps) {
    records::readEntry(sink, kPlacingName, fields, [&] {
      const std::string& dateText = startDateText(fields);
      auto it = known.find(dateText);
      if (it == known.end()) it = known.emplace(dateText, dayOfStartDate(fields)).first;
      place(it->second, fields);
    });
  }
}

DayList readDayAnswer(const Value& answer) {
  if (!answer.isList()) throw ValueError("the day view failed");
  DayList day;
  const FailureSink sink = collectInto(day.leftOut);
  const ValueList& maps = *answer.asList();
  for (const Value& fields : maps) {
    records::readEntry(sink, kDayViewName, fields,
                       [&] { day.occurrences.push_back(readOccurrence(fields)); });
  }
  return day;
}

}  // namespace

const std::vector<Occurrence>& MonthView::on(int day) const {
  static const std::vector<Occurrence> kNone;
  return day >= 1 && day < static_cast<int>(days.size()) ? days[static_cast<std::size_t>(day)] : kNone;
}

int dayOfStartDate(const Value& fieldMap) {
  const std::string& dateText = startDateText(fieldMap);
  const records::DateReading date = records::readDate(dateText);
  if (date.day < 1 || date.day > 31) throw ValueError("no day of a month: '" + dateText + "'");
  return date.day;
}

MonthView monthView(const StoreToken& store, const std::vector<std::string>& members, int month, int year) {
  MonthView view;
  placeMonth(store, members, month, year, view.leftOut, [&](int day, const Value& fields) {
    view.days[static_cast<std::size_t>(day)].push_back(readOccurrence(fields));
  });
  for (std::vector<Occurrence>& day : view.days) {
    if (!day.empty()) day = orderByTime(std::move(day), view.leftOut);
  }
  return view;
}

DayList monthViewDay(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                     int year) {
  DayList list;
  placeMonth(store, members, month, year, list.leftOut, [&](int placed, const Value& fields) {
    if (placed == day) list.occurrences.push_back(readOccurrence(fields));
  });
  list.occurrences = orderByTime(std::move(list.occurrences), list.leftOut);
  return list;
}

DayList dayView(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                int year) {
  return readDayAnswer(eventContainer(store)->getEventsForDateAndFilter(
      memberList(members), Value(day), Value(month), Value(year), Value(kAllFilter)));
}

std::vector<DayList> weekView(const StoreToken& store, const std::vector<WeekDay>& days) {
  std::vector<DayList> views;
  views.reserve(days.size());
  for (const WeekDay& d : days) views.push_back(dayView(store, d.members, d.day, d.month, d.year));
  return views;
}

}  // namespace domivo::domain::calendar
