#include "domain/calendar/appointments.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "domain/calendar/time_order.h"
#include "odb/root_keys.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/root_keys.h"

namespace domivo::domain::calendar {
namespace {

// What the occurrences a block cannot read name it as (records/calendar/entry_walk.h).
constexpr const char* kTableName = "appointment table";
constexpr const char* kAppointmentsName = "appointments";
const Value kUsersArray("UsersArray");
const Value kCompletedFlag("CompletedFlag");

FailureSink collectInto(LeftOut& leftOut) {
  return [&leftOut](const std::string& line) { leftOut.push_back(line); };
}

// Whether every completer has completed the occurrence on the day. byDay: the day's date must be
// among the member's dates; otherwise any date (a text holding "/") counts. A member's value that is
// no list is read as one date; a member without a value has not completed it.
bool completedByAll(const Occurrence& o, const TableBlock& block, bool byDay) {
  const ValueMap& fields = *o.fields.asMap();  // const: a mutable lookup would mark the map changed
  const Value* flags = fields.find(kCompletedFlag);
  for (const std::string& member : block.completers) {
    if (flags == nullptr || !flags->isMap()) return false;
    const ValueMap& byMember = *flags->asMap();
    const Value* done = byMember.find(Value(member));
    if (done == nullptr) return false;
    std::vector<std::string> dates;
    if (done->isList()) {
      for (const Value& v : *done->asList()) dates.push_back(v.str());
    } else {
      dates.push_back(done->str());
    }
    bool completed = false;
    for (const std::string& d : dates) {
      completed = completed || (byDay ? d == block.completionDate : d.find('/') != std::string::npos);
    }
    if (!completed) return false;
  }
  return true;
}

TableRow rowOf(const Occurrence& o, std::size_t position, const TableBlock& block) {
  TableRow row;
  row.position = position;
  row.id = o.id().value_or("");
  row.startTime = o.startTime().value_or("");
  row.title = o.title().value_or("");
  const std::string type = o.type().value_or("");
  const bool tracked = Occurrence::isSet(o.trackFlag());
  const bool carriedOver = Occurrence::isSet(o.carryoverFlag());
  if (type == "Chore" || (type == "ListMakerItem" && (tracked || carriedOver))) {
    row.form = TableRow::Form::kCheckbox;
    // A chore or a tracked item goes by the day even when it is carried over as well.
    row.completed = completedByAll(o, block, type == "Chore" || tracked);
  } else {
    row.form = row.title.empty() ? TableRow::Form::kEmpty : TableRow::Form::kPlain;
  }
  return row;
}

records::EventListPtr eventContainer(const StoreToken&) REQUIRES(odb::storeMutex()) {
  const auto root = odb::storeRoot();
  if (!root->has_key(records::kEvents)) throw KeyError("'Events'");
  return root->getItem(records::kEvents).as<records::EventListObj>();
}

const std::string& part(const std::vector<std::string>& parts, std::size_t i) {
  if (i >= parts.size()) throw IndexError("list index out of range");
  return parts[i];
}

// ---- time of day ----

// A time text read for the window test: HHMM on the twenty-four-hour clock when it carries a marker.
struct ClockTime {
  enum class Half { None, Am, Pm };
  std::string text;
  Half half = Half::None;
  int64_t hhmm = 0;

  bool am() const { return half == Half::Am; }
  bool pm() const { return half == Half::Pm; }
  bool blank() const { return trim(text).empty(); }
  int64_t number() const {
    if (half == Half::None) throw ValueError("time without a.m. or p.m. marker: '" + text + "'");
    return hhmm;
  }
};

ClockTime readClockTime(const std::string& text) {
  ClockTime t;
  t.text = text;
  const std::string lowered = lowerAscii(t.text);
  char marker = 0;
  if (lowered.find('a', 1) != std::string::npos) {
    t.half = ClockTime::Half::Am;
    marker = 'a';
  } else if (lowered.find('p') != std::string::npos) {
    t.half = ClockTime::Half::Pm;
    marker = 'p';
  } else {
    return t;
  }
  std::string digits;
  for (char c : lowered) {
    if (c != marker) digits += c;
  }
  const std::vector<std::string> hm = splitAt(digits, ':');
  if (hm.size() > 2) throw ValueError("invalid time: '" + t.text + "'");
  int64_t hour = Value(hm[0]).toInt();
  const int64_t minutes = hm.size() == 2 ? Value(hm[1]).toInt() : 0;
  if (t.am() && hour == 12) hour = 0;
  if (t.pm() && hour != 12) hour += 12;
  t.hhmm = hour * 100 + minutes;
  return t;
}

// ---- appointments of chosen days ----

const Value kSimpleEntry("SimpleEntry");
const Value kEventId("EventID");
const Value kStartDate("StartDate");
const Value kStartTime("StartTime");
const Value kEndTime("EndTime");
const Value kEventDesc("EventDesc");

// Whether one of the names of the member list (a list: TypeError otherwise) is the member.
bool belongsTo(const std::string& member, const Value& memberList) {
  for (const Value& m : *memberList.asList()) {
    if (compareCaseless(m.str(), member) == 0) return true;
  }
  return false;
}

// The window test of one appointment; a failure is noted and includes nothing.
// The entry's times are read first: an entry without them is left out, which is no failure of the test.
bool passesWindow(const TimeWindow& window, const ValueMap& f, std::vector<AppointmentsNote>& notes) {
  const std::string start = f.get(kStartTime).str();
  const std::string end = f.get(kEndTime).str();
  try {
    return inWindow(window, start, end);
  } catch (const std::exception& e) {
    notes.push_back({AppointmentsNote::Kind::kWindowFailed, describe(e)});
    return false;
  }
}

}  // namespace

bool inWindow(const TimeWindow& window, const std::string& start, const std::string& end) {
  const ClockTime ws = readClockTime(window.start);
  const ClockTime we = readClockTime(window.end);
  const ClockTime es = readClockTime(start);
  const ClockTime ee = readClockTime(end);
  if (!ee.am() && !ee.pm() && ee.blank()) return true;
  if (ws.am() && we.am()) {
    const int64_t w = ws.number();
    if (es.am()) return 700 <= w && w < 1200 && w <= es.number() && we.number() <= ee.number();
    if (es.pm() && ee.pm()) return 700 <= w && w < 1200;
    return false;
  }
  if (ws.pm() && we.am()) return ws.number() < ee.number();
  const int64_t w = ws.number();
  const int64_t s = es.number();
  return (w < s && we.number() > s) || (s < w && w < ee.number()) || w == s;
}

Appointments appointmentsOn(const StoreToken& store, const AppointmentsRequest& request) {
  Appointments out;
  const FailureSink sink = [&out](const std::string& line) {
    out.notes.push_back({AppointmentsNote::Kind::kLeftOut, line});
  };
  std::unordered_set<std::string> added;               // EventID texts already listed
  std::unordered_map<std::string, std::size_t> dayAt;  // day key -> its place in out.days
  // An entry, not a structured binding: clang 14 cannot capture a binding in the lambda below.
  for (const auto& entryOfMap : *eventContainer(store)->eventList().asMap()) {
    const Value& record = entryOfMap.second;
    records::readEntry(sink, kAppointmentsName, record, [&] {
      auto entry = record.as<records::EventObj>();
      if (entry->typeTag() != kSimpleEntry) return;
      const Value fields = entry->toDict();
      const ValueMap& f = *fields.asMap();
      const std::string id = f.get(kEventId).str();
      // What this appointment adds: at most one, under the day key of its start date. A member found
      // on a day whose window test fails lets the next member try again (and test again).
      std::string dayKey;
      std::optional<Appointment> appointment;
      for (const std::string& member : request.members) {
        if (appointment || added.count(id) != 0) break;
        if (!belongsTo(member, f.get(kUsersArray))) continue;
        for (const std::string& day : request.days) {
          const Value& startDate = f.get(kStartDate);
          if (!startDate.isString() || startDate.asString() != day) continue;
          if (request.window && !passesWindow(*request.window, f, out.notes)) continue;
          const std::vector<std::string> date = splitAt(startDate.asString(), '/');
          dayKey = part(date, 2) + part(date, 0) + part(date, 1);
          appointment =
              Appointment{f.get(kEventId), f.get(kStartDate), f.get(kStartTime),
                          f.get(kEndTime), f.get(kEventDesc), Value(f.get(kUsersArray).asList()->copy())};
          break;
        }
      }
      if (!appointment) return;
      const auto [at, isNew] = dayAt.emplace(dayKey, out.days.size());
      if (isNew) out.days.push_back(AppointmentDay{dayKey, {}});
      out.days[at->second].appointments.push_back(std::move(*appointment));
      added.insert(id);
    });
  }
  return out;
}

DayList tableDay(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                 int year) {
  DayList list;
  try {
    list = dayView(store, members, day, month, year);
  } catch (const ValueError&) {
    return DayList();  // refused: the container wrote its own lines
  }
  list.occurrences = orderByTime(std::move(list.occurrences), list.leftOut);
  return list;
}

BlockRows blockRows(const std::vector<Occurrence>& day, const TableBlock& block) {
  BlockRows out;
  const FailureSink sink = collectInto(out.leftOut);
  for (std::size_t position = 0; position < day.size(); ++position) {
    const Occurrence& o = day[position];
    records::readEntry(sink, kTableName, o.fields, [&] {
      const ValueMap& fields = *o.fields.asMap();
      // KeyError without a member list, TypeError when it is no list: the occurrence is left out.
      const std::size_t members = fields.get(kUsersArray).asList()->size();
      if ((members == block.familySize) != block.everybody) return;
      out.rows.push_back(rowOf(o, position, block));
    });
  }
  return out;
}

}  // namespace domivo::domain::calendar
