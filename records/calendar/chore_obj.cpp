/*
 * Turns month/day/year texts into numbers to compare them, and keeps a per-member completion map
 * inside a repeating task's record. Both constructors end in the protected one, which hands the
 * common fields to EventObj and defines the rest by name. Completion changes write to that map,
 * status queries read it back, and toDict places it in the field map next to the other fields.
 * Changes need the store lock, and whether they are committed here depends on the carry-over flag.
 */
#include "records/calendar/chore_obj.h"

#include <array>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "records/record_ops.h"

namespace domivo::records {
namespace {

constexpr const char* kSetCompletedError = "error :  class  ChoreObj;  method   setChoreCompleted;";

// month, day, year of a month/day/year text, as numbers.
std::array<int64_t, 3> dateParts(std::string_view text) {
  std::array<int64_t, 3> parts{};
  size_t start = 0;
  for (size_t i = 0; i < 3; ++i) {
    size_t end = text.find('/', start);
    const bool last = i == 2;
    // A slash must follow the first two parts and none may follow the third: "3/5" fails at i = 1,
    // "3/5/2003/1" at i = 2.
    if (last != (end == std::string_view::npos)) {
      throw ValueError("not a month/day/year date: " + std::string(text));
    }
    if (last) end = text.size();
    parts[i] = Value(text.substr(start, end - start)).toInt();
    start = end + 1;
  }
  return parts;
}

}  // namespace

int compareDates(std::string_view date, std::string_view compdate) {
  // Both texts are parsed before anything is compared, so a malformed second date throws even when
  // the years would already decide.
  auto a = dateParts(date);
  auto b = dateParts(compdate);
  // The parts are stored as month, day, year, hence this index order. For 12/31/2002 against
  // 1/1/2003, 2002 < 2003 gives -1 before the months are looked at.
  for (size_t i : {2, 0, 1}) {  // year, month, day
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

ChoreObj::ChoreObj(Value eventName, Value eventDesc, Value eventType, Value eventPeriodArr, Value usersArray,
                   Value eventID, Value comments, Value repeatingSchedule, Value freeFormSchedule,
                   Value exceptDates, Value points, const Value&, Value trackFlag, Value carryoverFlag)
    : ChoreObj(kClassName, std::move(eventName), std::move(eventDesc), std::move(eventType),
               std::move(eventPeriodArr), std::move(usersArray), std::move(eventID), std::move(comments),
               std::move(repeatingSchedule), std::move(freeFormSchedule), std::move(exceptDates),
               std::move(points), std::move(trackFlag), std::move(carryoverFlag)) {}

ChoreObj::ChoreObj(const char* className, Value eventName, Value eventDesc, Value eventType,
                   Value eventPeriodArr, Value usersArray, Value eventID, Value comments,
                   Value repeatingSchedule, Value freeFormSchedule, Value exceptDates, Value points,
                   Value trackFlag, Value carryoverFlag)
    : EventObj(className, std::move(eventName), std::move(eventDesc), std::move(eventType), "", "", "",
               std::move(usersArray), std::move(eventID), std::move(comments)) {
  define("eventPeriodArr", std::move(eventPeriodArr));
  define("repeatingSchedule", std::move(repeatingSchedule));
  define("freeFormSchedule", std::move(freeFormSchedule));
  define("exceptDates", std::move(exceptDates));
  define("points", std::move(points));
  define("completedFlag", Value::newMap());
  define("trackFlag", std::move(trackFlag));
  define("carryoverFlag", std::move(carryoverFlag));
}

void ChoreObj::setChoreCompleted(const Value& compDate, const Value& user, const Value& flag) {
  guarded(recordLog, kSetCompletedError, [&]() REQUIRES(odb::storeMutex()) {
    // "Bob" is recorded under "bob". getChoreStatus does not lower-case its argument, so its
    // callers must pass the lower-cased name.
    const std::string key = lowerAscii(user.asString());
    const MapPtr& done = completedFlag().asMap();
    if (carryoverFlag().isFlagSet()) {
      done->set(key, Value::newList({flag}));
      markChanged();
      return Value();
    }
    const Value* held = done->find(key);
    Value dates = held != nullptr ? *held : Value::newList();
    // compDate matters only when unchecking; a completion appends flag itself as the date.
    if (flag != Value("false")) {
      dates.asList()->append(flag);
    } else {
      dates.asList()->remove(compDate);  // ValueError when the date is not there: nothing has changed
    }
    // A list made above for a member's first completion enters the map only here, after the change
    // succeeded, so a failed uncheck leaves no empty entry behind.
    done->set(key, dates);
    markChanged();
    commitCurrent();
    return Value();
  });
}

Value ChoreObj::getChoreStatus(const Value&, const Value& user) const {
  return completedFlag().asMap()->get(user);
}

void ChoreObj::putCompletion(ValueMap& m) const {
  m.set("Points", points());
  m.set("CompletedFlag", completedFlag());
  m.set("TrackFlag", trackFlag());
  m.set("CarryoverFlag", carryoverFlag());
}

Value ChoreObj::toDict() const {
  Value d = Value::newMap();
  // m refers to the map held by d, so the calls below fill the value that is returned.
  ValueMap& m = *d.asMap();
  putHead(m, true);
  putPeriod(m, firstPeriod(), true);
  putIdentity(m);
  putSchedules(m);
  putCompletion(m);
  return d;
}

}  // namespace domivo::records
