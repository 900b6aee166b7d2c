// The calendar queries of the event container: month view, day view (with carried-over list items and
// the completion percentage) and journal view, on top of the expansion in occurrences.h.
//
// Cost model. A query walks the container's query sketch (event_list_obj.h), one compact line per
// entry holding its kind and the days it can touch, and skips without reading the record every entry
// that cannot touch the requested month (the day view: the day, or for list items the two months
// before it as well). The records themselves are scattered over the heap, so not reading them is what
// makes a query over 10,000 entries cheap. The first query builds the sketch: one walk of every
// entry, reading its type, period and, for appointments, the start date. After that a query reads
// again only the lines of the records marked since the last one (one pass over the lines comparing
// addresses), and, when the container was marked, matches its entries with the lines (one pass over
// the entry map); a change elsewhere in the store costs that one pass and no reading.
// An entry that passes the sketch is checked as before on its own fields (display flag, members,
// dates), expanded (at most 31 days into a small vector, plus its cancelled periods), and only one with
// an occurrence to answer has its field map built (toDict) and cloned once into a template. Each
// occurrence is then one map copy (values shared) and its date text: the answer itself is what costs.
// A free-form entry adds one date-script run (the runner caches answers) and, once per query, the
// month's days.
//
// Side effects. The queries never assign a record field and never mark a record changed, with two
// exceptions of the day view: it sets the container's perc (marking the container only when the value
// changes), and it fills in, in memory, a "false" completion entry for requested members that have
// none in the chores and list items it looks at. Member names are compared lower-cased; the member
// lists answered are lower-cased copies, the records' own lists stay as stored.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/failure.h"
#include "base/text.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/date_script.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/occurrences.h"
#include "records/calendar/yearly_dates.h"
#include "records/record_ops.h"

namespace domivo::records {

struct EventListObj::QuerySketch {
  enum class Kind : uint8_t { kAppointment, kRepeating, kChore, kListItem, kJournal, kOther };
  struct Line {
    RecordPtr entry;  // keeps the record alive as long as the sketch names it; nullptr: not a record
    // The other records the line was read from (the entry's type and the period its schedule comes
    // from), by address only: a mark of one of them rereads the line. Never read through.
    const Record* type = nullptr;
    const Record* period = nullptr;
    Kind kind = Kind::kOther;
    bool displayed = false;  // a list item whose display flag is 1
    bool anyDay = false;     // dates not written in full, or a free-form schedule: the query reads the record
    bool freeForm = false;   // no start date: the date script may have to answer for it
    int lower = 1;           // first and last day key the entry can touch (lower > upper: none)
    int upper = 0;
    bool touches(int from, int to) const { return anyDay || (lower <= to && from <= upper); }
  };
  uint64_t generation = 0;  // Record::changeGeneration() when the lines were last made current
  const ValueMap* entries = nullptr;
  std::vector<Line> lines;  // one per entry of the container, in the container's order
  uint64_t linesRead = 0;   // lines read from their records over the sketch's life
};

using QuerySketch = EventListObj::QuerySketch;

namespace {

// Texts the queries write.
constexpr const char* kProcessRangeLine = "process range";
constexpr const char* kProcessRangeError = "error :  class  eventListObj;  method   processDateRange;";
constexpr const char* kDateManipError = "error :  class  eventListObj;  method   processDateManip;";
constexpr const char* kMonthViewError = "error :  class  eventListObj;  method   getEventsByDateAndFilter;";
constexpr const char* kJournalLine = "error on getJournalForDateAndFilter";
constexpr const char* kJournalError = "error :  class  eventListObj;  method   getJournalForDateAndFilter;";
// What the entries left out of a view name as the view (entry_walk.h).
constexpr const char* kMonthViewName = "month view";
constexpr const char* kDayViewName = "day view";
constexpr const char* kJournalViewName = "journal view";

// The fields a list item's month-view occurrence keeps, in this order. Those of kFromItem come from the
// item's field map (so they are there even when empty); the rest only when the occurrence has them.
constexpr const char* kListItemMonthFields[] = {
    "EventName",  "EventDesc", "EventType",        "StartDate",     "StartTime", "EndTime",
    "UsersArray", "EventID",   "FreeFormSchedule", "Holiday",       "Category",  "details",
    "TaskFlag",   "Points",    "Reminder",         "CarryoverFlag", "TrackFlag"};
constexpr std::string_view kFromItem[] = {"Category",      "details",   "Points",
                                          "CarryoverFlag", "TrackFlag", "Reminder"};

constexpr std::string_view kSimpleEntry = "SimpleEntry";
constexpr std::string_view kRepeatingEntry = "RepeatingEntry";
constexpr std::string_view kChore = "Chore";
constexpr std::string_view kJournal = "Journal";
constexpr std::string_view kListMakerItem = "ListMakerItem";

// The field's value, or nothing when the record has no such field (one scan, no copy).
const Value& fieldOf(const Record& r, std::string_view name) {
  static const Value kAbsent;
  for (const auto& [fieldName, value] : r.fields()) {
    if (fieldName == name) return value;
  }
  return kAbsent;
}

bool isEmptyText(const Value& v) { return v.isNone() || (v.isString() && v.asString().empty()); }

// The requested member names, lower-cased; names that are not text are left out.
std::vector<std::string> requestedMembers(const Value& userArray) {
  std::vector<std::string> out;
  if (userArray.isString()) {
    out.push_back(lowerAscii(userArray.asString()));
  } else if (userArray.isList()) {
    for (const Value& name : *userArray.asList()) {
      if (name.isString()) out.push_back(lowerAscii(name.asString()));
    }
  }
  return out;
}

// Whether the lower-cased member is among the entry's member names. A member list that cannot be read
// holds nobody.
bool belongs(const Record& entry, std::string_view member) {
  const Value& users = fieldOf(entry, "usersArray");
  if (!users.isList()) return false;
  for (const Value& name : *users.asList()) {
    if (name.isString() && compareCaseless(name.asString(), member) == 0) return true;
  }
  return false;
}

bool anyBelongs(const Record& entry, const std::vector<std::string>& members) {
  for (const std::string& m : members) {
    if (belongs(entry, m)) return true;
  }
  return false;
}

// The entry's type tag, or the empty view when the record carries no readable type.
std::string_view tagOf(const Record& entry) {
  const Value& type = fieldOf(entry, "eventType");
  if (!type.isRecord()) return {};
  const Value& tag = fieldOf(*type.asRecord(), "eventType");
  return tag.isString() ? std::string_view(tag.asString()) : std::string_view();
}

// The period the entry's schedule is read from: eventPeriod of an appointment, else the first element
// of eventPeriodArr. nullptr when there is none.
const Record* periodOf(const Record& entry, bool appointment) {
  const Value& held = fieldOf(entry, appointment ? "eventPeriod" : "eventPeriodArr");
  if (appointment) return held.isRecord() ? held.asRecord().get() : nullptr;
  if (!held.isList() || held.asList()->empty() || !held.asList()->at(0).isRecord()) return nullptr;
  return held.asList()->at(0).asRecord().get();
}

// Step 1 for one period, with the failure line: an entry that cannot be expanded yields no day.
std::vector<int> expandOrLog(const Value& startDate, const Value& endDate, const Value& repeatType,
                             const Value& repeatDays, int month, int year) {
  try {
    return expandMonth(startDate, endDate, repeatType, repeatDays, month, year);
  } catch (const std::exception&) {
    toConsole(kProcessRangeLine);
    recordLog(kProcessRangeError);
    return {};
  }
}

std::vector<int> expandPeriod(const Record& period, int month, int year) {
  return expandOrLog(fieldOf(period, "startDate"), fieldOf(period, "endDate"), fieldOf(period, "repeatType"),
                     fieldOf(period, "repeatDays"), month, year);
}

// A birthday or anniversary item's yearly day (yearly_dates.h); nullopt for every other entry.
std::optional<YearlyDay> yearlyDayOfEntry(const Record& entry, const Record& period) {
  static const Value kAbsent;
  const Value* category = &kAbsent;
  const Value* reminder = &kAbsent;
  for (const auto& [fieldName, value] : entry.fields()) {  // one scan for both: every sketch reads them
    if (fieldName == "category") category = &value;
    if (fieldName == "reminder") reminder = &value;
  }
  if (!isBirthdayItem(*category, *reminder)) return std::nullopt;
  return yearlyDayOf(*category, *reminder, fieldOf(period, "startDate"), fieldOf(period, "endDate"));
}

// The days of the month a dated entry falls on, before its cancelled days: a yearly item's day, else
// its period expanded.
std::vector<int> datedDays(const Record& entry, const Record& period, int month, int year) {
  if (const auto yearly = yearlyDayOfEntry(entry, period)) {
    const int day = yearly->dayIn(month, year);
    return day == 0 ? std::vector<int>() : std::vector<int>{day};
  }
  if (!mayFallIn(fieldOf(period, "startDate"), fieldOf(period, "endDate"), month, year)) return {};
  return expandPeriod(period, month, year);
}

// The days minus those every cancelled period of the entry yields in the month.
void removeCancelled(const Record& entry, int month, int year, std::vector<int>& days) {
  const Value& except = fieldOf(entry, "exceptDates");
  if (days.empty() || !except.isList()) return;
  for (const Value& p : *except.asList()) {
    if (!p.isRecord()) continue;
    for (int gone : expandPeriod(*p.asRecord(), month, year)) std::erase(days, gone);
  }
}

// The script's dates for an expression in the month, or none (with the failure line). `asked` holds
// the answers of questions already asked at once (datescript::runAll); others are asked now.
using ScriptAnswers = std::map<std::vector<std::string>, datescript::Answer>;
std::vector<std::string> scriptDates(int month, int year, const Value& expression, std::string_view method,
                                     const ScriptAnswers& asked = {}) {
  try {
    const std::vector<std::string> args = dateScriptArgs(month, year, expression.asString(), method);
    if (auto it = asked.find(args); it != asked.end()) {
      if (it->second.failure) std::rethrow_exception(it->second.failure);
      return parseDateFromManip(it->second.output);
    }
    return parseDateFromManip(datescript::run(args));
  } catch (const std::exception&) {
    recordLog(kDateManipError);
    return {};
  }
}

// The entry's field map as the queries answer it: the member list is a lower-cased copy. TypeError for
// a record that carries an entry's type tag without being an entry record.
Value answeredFieldMap(const Record& record) {
  const auto* entry = dynamic_cast<const EventObj*>(&record);
  if (entry == nullptr) throw TypeError(record.className() + " is not a calendar entry");
  Value fm = entry->toDict();
  ValueMap& m = *fm.asMap();
  if (const Value* users = m.find("UsersArray"); users != nullptr && users->isList()) {
    Value lowered = Value::newList();
    for (const Value& name : *users->asList()) {
      lowered.asList()->append(name.isString() ? Value(lowerAscii(name.asString())) : name);
    }
    m.set("UsersArray", lowered);
  }
  return fm;
}

int monthNumber(const Value& month) {
  const int64_t m = month.toInt();
  if (m < 1 || m > 12) throw ValueError("month must be in 1..12: " + month.str());
  return static_cast<int>(m);
}

int yearNumber(const Value& year) {
  const int64_t y = year.toInt();
  if (y < 1 || y > 9999) throw ValueError("year must be in 1..9999: " + year.str());
  return static_cast<int>(y);
}

// What one query knows about its month and members, and the month's days from the date script, asked
// once and only when a free-form entry needs them.
class MonthQuery {
 public:
  // ValueError when month and year name no month of the calendar, so that a bad request fails once
  // instead of once per entry.
  MonthQuery(const Value& userArray, const Value& month, const Value& year)
      : members_(requestedMembers(userArray)), month_(monthNumber(month)), year_(yearNumber(year)) {}

  const std::vector<std::string>& members() const { return members_; }
  int month() const { return month_; }
  int year() const { return year_; }

  // Asks the date script at once every question the free-form entries among these lines will ask
  // (the month's days and each distinct expression), so that a first view after a start waits for
  // one run instead of one after the other. `needs` says which lines' kinds the view expands.
  template <class Needs>
  void askFreeFormAtOnce(const std::vector<QuerySketch::Line>& lines, Needs&& needs) {
    std::vector<std::vector<std::string>> questions;
    std::set<std::string> expressions;
    for (const QuerySketch::Line& line : lines) {
      if (!line.freeForm || !needs(line)) continue;
      const Record& entry = *line.entry;
      const Value& expression = fieldOf(entry, "freeFormSchedule");
      if (!expression.isString() || expression.asString().empty() || !anyBelongs(entry, members_)) continue;
      if (!expressions.insert(expression.asString()).second) continue;
      if (questions.empty()) questions.push_back(dateScriptArgs(month_, year_, "every day", "ParseRecur"));
      questions.push_back(dateScriptArgs(month_, year_, expression.asString(), "ParseDateString"));
    }
    if (questions.size() < 2) return;
    std::vector<datescript::Answer> answers = datescript::runAll(questions);
    for (size_t i = 0; i < questions.size(); ++i)
      asked_.emplace(std::move(questions[i]), std::move(answers[i]));
  }

  // The dates a free-form expression yields among the days of this month.
  std::vector<std::string> freeFormDates(const Value& expression) {
    if (!monthDays_) {
      monthDays_.emplace();
      const std::string mm = dateText(month_, 1, year_);
      // The script's "every day" answer runs through the end day, the 1st of the following month:
      // only dates of this month count.
      for (std::string& d : scriptDates(month_, year_, "every day", "ParseRecur", asked_)) {
        if (d.substr(0, 2) == mm.substr(0, 2) && d.substr(6) == mm.substr(6))
          monthDays_->insert(std::move(d));
      }
    }
    std::vector<std::string> dates;
    for (std::string& d : scriptDates(month_, year_, expression, "ParseDateString", asked_)) {
      if (monthDays_->count(d) != 0) dates.push_back(std::move(d));
    }
    return dates;
  }

  // Drops from dates (MM/DD/YYYY, all of this month) the entry's cancelled days.
  void removeCancelledDates(const Record& entry, std::vector<std::string>& dates) const {
    if (dates.empty()) return;
    std::vector<int> days;
    for (int d = 1; d <= 31; ++d) days.push_back(d);
    removeCancelled(entry, month_, year_, days);
    if (days.size() == 31) return;
    std::erase_if(dates, [&](const std::string& date) {
      const int d = std::atoi(date.substr(3, 2).c_str());
      return std::find(days.begin(), days.end(), d) == days.end();
    });
  }

  // The dates (MM/DD/YYYY) of the entry's occurrences in the month: its first period expanded minus
  // its cancelled days, or for an entry without a start date its free-form dates minus its cancelled
  // days. None when no
  // requested member belongs. With onlyDay (MM/DD/YYYY), only the dates equal to it.
  std::vector<std::string> occurrenceDates(const Record& entry, const std::string* onlyDay = nullptr) {
    std::vector<std::string> dates;
    const Record* period = periodOf(entry, false);
    if (period == nullptr) return dates;
    const Value& start = fieldOf(*period, "startDate");
    const bool freeForm = isEmptyText(start);
    if (!anyBelongs(entry, members_)) return dates;
    if (freeForm) {
      const Value& expression = fieldOf(entry, "freeFormSchedule");
      if (!isEmptyText(expression)) dates = freeFormDates(expression);
      removeCancelledDates(entry, dates);
      if (onlyDay != nullptr) std::erase_if(dates, [&](const std::string& d) { return d != *onlyDay; });
      return dates;
    }
    std::vector<int> days = datedDays(entry, *period, month_, year_);
    removeCancelled(entry, month_, year_, days);
    for (int d : days) {
      std::string text = dateText(month_, d, year_);
      if (onlyDay == nullptr || text == *onlyDay) dates.push_back(std::move(text));
    }
    return dates;
  }

 private:
  std::vector<std::string> members_;
  int month_;
  int year_;
  std::optional<std::unordered_set<std::string>> monthDays_;
  ScriptAnswers asked_;  // the answers of askFreeFormAtOnce, for this query only
};

// The requested day as the occurrences write their dates (MM/DD/YYYY), so that comparing texts
// compares dates: "5", "05" and 5 are the same day. A day number no month has names no occurrence.
std::string dayText(const MonthQuery& q, int64_t dayNumber) {
  const int d = dayNumber >= 1 && dayNumber <= 31 ? static_cast<int>(dayNumber) : 0;
  return dateText(q.month(), d, q.year());
}

// Appends to out one occurrence of the field map per date.
void appendOccurrences(const Value& fieldMap, const std::vector<std::string>& dates, ValueList& out) {
  const Value tmpl = cloneObj(fieldMap);
  for (const std::string& d : dates) out.append(occurrenceOn(tmpl, d));
}

// The month-view template of a list item occurrence: the kept fields in their order.
Value listItemMonthTemplate(const Value& itemMap) {
  const Value clone = cloneObj(itemMap);
  const ValueMap& item = *itemMap.asMap();
  const ValueMap& c = *clone.asMap();
  Value reduced = Value::newMap();
  for (const char* key : kListItemMonthFields) {
    const bool fromItem = std::find(std::begin(kFromItem), std::end(kFromItem), key) != std::end(kFromItem);
    if (std::string_view(key) == "StartDate") {
      reduced.asMap()->set(key, "");  // its place; every occurrence sets it
    } else if (const Value* v = (fromItem ? item : c).find(key)) {
      reduced.asMap()->set(key, *v);
    }
  }
  return reduced;
}

// The appointment's start date as month, day, year; nullopt when it cannot be read or has no year.
std::optional<DateReading> appointmentDate(const Record& entry) {
  const Record* period = periodOf(entry, true);
  if (period == nullptr) return std::nullopt;
  try {
    DateReading r = readDate(scheduleText(fieldOf(*period, "startDate")));
    if (r.year == 0) return std::nullopt;
    return r;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// An appointment's field map, once per identifier.
void appendAppointment(const Record& entry, std::unordered_set<Value, ValueHash>& seen, bool formatTimes,
                       ValueList& out) {
  Value fm = answeredFieldMap(entry);
  ValueMap& m = *fm.asMap();
  if (!seen.insert(m.get("EventID", Value())).second) return;
  if (formatTimes) {
    const Value start = m.get("StartTime", Value());
    if (start.isString() && !start.asString().empty() && start.asString() != " ") {
      m.set("StartTime", formatTime(start.asString()));
    }
    const Value end = m.get("EndTime", Value());
    if (end.isString() && !end.asString().empty()) m.set("EndTime", formatTime(end.asString()));
  }
  out.append(fm);
}

// The completion list of the member in an occurrence, or nullptr.
Value* completionOf(const Value& occurrence, const std::string& member) {
  const Value* done = occurrence.asMap()->find("CompletedFlag");
  if (done == nullptr || !done->isMap()) return nullptr;
  return done->asMap()->find(member);
}

// Gives every requested member who belongs to the entry and has no completion entry an open one.
void fillOpenCompletion(const Record& entry, const Value& occurrence,
                        const std::vector<std::string>& members) {
  const Value* done = occurrence.asMap()->find("CompletedFlag");
  if (done == nullptr || !done->isMap()) return;
  for (const std::string& m : members) {
    if (belongs(entry, m) && !done->asMap()->has(m)) done->asMap()->set(m, Value::newList({"false"}));
  }
}

// Whether the day view lists a list item occurrence on day D (carry-over and tracking rules). Fills in
// open completion entries on the way.
bool listItemShownOn(const Record& entry, const Value& occ, const std::string& day,
                     const std::vector<std::string>& members) {
  const ValueMap& o = *occ.asMap();
  const std::string& date = o.get("StartDate").asString();
  const Value* carry = o.find("CarryoverFlag");
  const Value track = o.get("TrackFlag", Value());
  if (carry == nullptr || (!carry->flagIsOne() && !track.flagIsOne())) return compareDates(day, date) == 0;
  bool shown = false;
  for (const std::string& m : members) {
    try {  // a member that cannot be handled is skipped for this entry
      if (belongs(entry, m)) {
        const Value* done = o.find("CompletedFlag");
        if (done != nullptr && done->isMap() && !done->asMap()->has(m)) {
          done->asMap()->set(m, Value::newList({"false"}));
        }
      }
      if (carry->flagIsOne()) {
        if (const Value* list = completionOf(occ, m)) {
          const ValueList& l = *list->asList();
          long open = 0;
          for (const Value& v : l) open += v == Value("false") ? 1 : 0;
          if (open == 1) {
            shown = shown || compareDates(day, date) >= 0;
          } else {
            const std::string& completed = l.at(0).asString();
            shown = shown || (compareDates(day, completed) <= 0 && compareDates(day, date) >= 0);
          }
        }
      }
      if (track.flagIsOne()) shown = shown || compareDates(day, date) == 0;
    } catch (const Error&) {
    }
  }
  return shown;
}

// Whether a member's completion list holds the day (by date comparison; unreadable elements don't).
bool completedOn(const Value& occurrence, const std::string& member, const std::string& day) {
  const Value* list = completionOf(occurrence, member);
  if (list == nullptr || !list->isList()) return false;
  for (const Value& v : *list->asList()) {
    if (!v.isString()) continue;
    try {
      if (compareDates(v.asString(), day) == 0) return true;
    } catch (const Error&) {
    }
  }
  return false;
}

// The day's completion percentage over the chore occurrences and tracked list item occurrences.
double completionPercentage(const ValueList& chores, const ValueList& items,
                            const std::vector<std::string>& members, const std::string& day) {
  try {
    double total = 0;
    long count = 0;
    auto countDone = [&](const Value& occ) {
      for (const std::string& m : members) count += completedOn(occ, m, day) ? 1 : 0;
    };
    for (const Value& occ : chores) {
      total += occ.asMap()->get("Points").toDouble();
      countDone(occ);
    }
    for (const Value& occ : items) {
      if (!occ.asMap()->get("TrackFlag", Value()).isIntOne()) continue;
      const Value points = occ.asMap()->get("Points", Value());
      total += points.isNone() ? 1.0 : points.toDouble();
      countDone(occ);
    }
    return total == 0 ? 0.0 : count / total * 100;
  } catch (const std::exception&) {
    return 0.0;
  }
}

// The month before (month, year).
std::pair<int, int> previousMonth(int month, int year) {
  return month == 1 ? std::pair{12, year - 1} : std::pair{month - 1, year};
}

// The key of a day of a month, as the sketch compares them: day 0 comes before and day 99 after every
// day of the month.
int dayKey(int year, int month, int day) { return (year * 100 + month) * 100 + day; }

}  // namespace

namespace {

// One entry of the container as the sketch keeps it: its kind and the days it can touch.
QuerySketch::Line readLine(const Value& held) {
  using Kind = QuerySketch::Kind;
  QuerySketch::Line line;
  if (!held.isRecord()) return line;
  line.entry = held.asRecord();
  const Record& entry = *line.entry;
  if (const Value& type = fieldOf(entry, "eventType"); type.isRecord()) line.type = type.asRecord().get();
  const std::string_view tag = tagOf(entry);
  if (tag == kSimpleEntry) {
    line.kind = Kind::kAppointment;
    line.period = periodOf(entry, true);
    // An appointment whose start date cannot be read is in no view; one whose parts do not make a key
    // is left to the query.
    if (const auto start = appointmentDate(entry)) {
      if (start->month >= 1 && start->month <= 12 && start->day >= 0 && start->day <= 99) {
        line.lower = line.upper = dayKey(start->year, start->month, start->day);
      } else {
        line.anyDay = true;
      }
    }
    return line;
  }
  line.kind = tag == kRepeatingEntry  ? Kind::kRepeating
              : tag == kChore         ? Kind::kChore
              : tag == kListMakerItem ? Kind::kListItem
              : tag == kJournal       ? Kind::kJournal
                                      : Kind::kOther;
  line.displayed = line.kind == Kind::kListItem && fieldOf(entry, "displayFlag").flagIsOne();
  // Without a period the entry has no occurrences; a period whose dates are not both written in full
  // is read by the query itself (their reading may depend on the requested year).
  if (const Record* period = periodOf(entry, false)) {
    line.period = period;
    const Value& start = fieldOf(*period, "startDate");
    line.freeForm = isEmptyText(start);
    line.anyDay =
        line.freeForm || !fullDateWindow(start, fieldOf(*period, "endDate"), line.lower, line.upper);
    // A birthday or anniversary (one day, or dates not written in full) touches every year from its
    // first one on.
    const bool oneDay = line.anyDay || line.lower % 10000 == line.upper % 10000;
    if (const auto yearly = line.kind == Kind::kListItem && oneDay && !line.freeForm
                                ? yearlyDayOfEntry(entry, *period)
                                : std::nullopt) {
      line.anyDay = yearly->firstYear == 0;
      line.lower = dayKey(yearly->firstYear, 1, 0);
      line.upper = INT_MAX;
    }
  }
  return line;
}

// Lines of entries the container no longer holds are dropped: when the container changed, its entries
// are matched with the old lines by record. A surviving entry keeps its place relative to the others
// (entries are replaced in place, appended and erased, never moved), so it is looked for only this far
// past the last line that matched; one further away (after many erased before it) is read again.
constexpr size_t kRealignReach = 64;

// The lines for the container's entries now, taking over each old line whose entry is still held.
std::vector<QuerySketch::Line> realign(std::vector<QuerySketch::Line> old, const ValueMap& entries,
                                       uint64_t& linesRead) {
  std::vector<QuerySketch::Line> lines;
  lines.reserve(entries.size());
  size_t next = 0;  // the old line after the last one taken over
  for (const auto& [key, held] : entries) {
    const Record* record = held.isRecord() ? held.asRecord().get() : nullptr;
    size_t found = old.size();
    for (size_t i = next; record != nullptr && i < old.size() && i < next + kRealignReach; ++i) {
      if (old[i].entry.get() == record) {
        found = i;
        break;
      }
    }
    if (found < old.size()) {
      lines.push_back(std::move(old[found]));
      next = found + 1;
    } else {
      lines.push_back(readLine(held));
      ++linesRead;
    }
  }
  return lines;
}

}  // namespace

bool EventListObj::sketchIsCurrent() const {
  const ValueMap* entries = eventList().isMap() ? eventList().asMap().get() : nullptr;
  return sketch_ && sketch_->generation == Record::changeGeneration() && sketch_->entries == entries &&
         entries != nullptr && sketch_->lines.size() == entries->size();
}

// Brings the sketch up to date with as little reading as the changes allow: nothing while no record
// was marked; after marks, the lines of the marked records (an entry, its type or its period) are read
// again, and when the container itself was marked (an entry added, replaced or removed) its entries
// are matched with the lines. A container whose entry map was replaced, or marks the log no longer
// holds, read every entry again.
const EventListObj::QuerySketch& EventListObj::sketch() const {
  if (sketchIsCurrent()) return *sketch_;
  const ValueMap& entries = *eventList().asMap();
  const uint64_t now = Record::changeGeneration();
  std::optional<std::vector<const Record*>> marked;
  if (sketch_ && sketch_->entries == &entries) marked = Record::markedSince(sketch_->generation);
  if (!marked) {
    auto built = std::make_shared<QuerySketch>();
    built->linesRead = sketch_ ? sketch_->linesRead : 0;
    built->entries = &entries;
    built->lines.reserve(entries.size());
    for (const auto& [key, held] : entries) built->lines.push_back(readLine(held));
    built->linesRead += built->lines.size();
    built->generation = now;
    sketch_ = std::move(built);
    return *sketch_;
  }
  QuerySketch& s = *sketch_;
  std::sort(marked->begin(), marked->end());
  marked->erase(std::unique(marked->begin(), marked->end()), marked->end());
  auto isMarked = [&](const Record* r) {
    return r != nullptr && std::binary_search(marked->begin(), marked->end(), r);
  };
  if (!marked->empty()) {
    for (QuerySketch::Line& line : s.lines) {
      if (isMarked(line.entry.get()) || isMarked(line.type) || isMarked(line.period)) {
        const Value held(line.entry);
        line = readLine(held);
        ++s.linesRead;
      }
    }
  }
  // The entry map is also checked when its size says it changed without its holder being marked.
  if (isMarked(this) || s.lines.size() != entries.size()) {
    s.lines = realign(std::move(s.lines), entries, s.linesRead);
  }
  s.generation = now;
  return s;
}

uint64_t EventListObj::sketchLinesRead() const { return sketch_ ? sketch_->linesRead : 0; }

Value EventListObj::processDateRange(const Value& month, const Value& year, const Value& evtHash,
                                     const Value&) {
  Value out = Value::newList();
  try {
    const int m = static_cast<int>(month.toInt());
    const int y = static_cast<int>(year.toInt());
    const ValueMap& fm = *evtHash.asMap();
    const std::vector<int> days =
        expandMonth(fm.get("StartDate", Value()), fm.get("EndDate", Value()), fm.get("RepeatType", Value()),
                    fm.get("RepeatDays", Value()), m, y);
    const Value tmpl = cloneObj(evtHash);
    for (int d : days) out.asList()->append(occurrenceOn(tmpl, dateText(m, d, y)));
  } catch (const std::exception&) {
    toConsole(kProcessRangeLine);
    recordLog(kProcessRangeError);
    return Value::newList();
  }
  return out;
}

Value EventListObj::processDateManip(const Value& month, const Value& year, const Value& freeformat,
                                     const std::string& method) {
  Value out = Value::newList();
  int m = 0;
  int y = 0;
  try {
    m = monthNumber(month);
    y = yearNumber(year);
  } catch (const std::exception&) {
    recordLog(kDateManipError);
    return out;
  }
  for (const std::string& d : scriptDates(m, y, freeformat, method)) out.asList()->append(d);
  return out;
}

Value EventListObj::getEventsByDateAndFilter(const Value& userArray, const Value& month, const Value& year,
                                             const Value&) {
  return guarded(recordLog, kMonthViewError, [&]() REQUIRES(odb::storeMutex()) {
    MonthQuery q(userArray, month, year);
    Value appointments = Value::newList();
    Value repeating = Value::newList();
    Value items = Value::newList();
    std::unordered_set<Value, ValueHash> seen;
    const int from = dayKey(q.year(), q.month(), 0);
    const int to = dayKey(q.year(), q.month(), 99);
    using Kind = QuerySketch::Kind;
    const std::vector<QuerySketch::Line>& lines = sketch().lines;
    q.askFreeFormAtOnce(lines, [](const QuerySketch::Line& line) {
      return line.kind == Kind::kRepeating || (line.kind == Kind::kListItem && line.displayed);
    });
    for (const QuerySketch::Line& line : lines) {
      if (!line.touches(from, to)) continue;
      const Record& entry = *line.entry;
      readEntry(recordLog, kMonthViewName, entry, [&] {
        if (line.kind == Kind::kAppointment) {
          const auto start = appointmentDate(entry);
          if (!start || start->month != q.month() || start->year != q.year()) return;
          if (!anyBelongs(entry, q.members())) return;
          appendAppointment(entry, seen, true, *appointments.asList());
        } else if (line.kind == Kind::kRepeating) {
          const std::vector<std::string> dates = q.occurrenceDates(entry);
          if (!dates.empty()) appendOccurrences(answeredFieldMap(entry), dates, *repeating.asList());
        } else if (line.kind == Kind::kListItem) {
          if (!line.displayed) return;
          const std::vector<std::string> dates = q.occurrenceDates(entry);
          if (dates.empty()) return;
          const Value tmpl = listItemMonthTemplate(answeredFieldMap(entry));
          for (const std::string& d : dates) items.asList()->append(occurrenceOn(tmpl, d));
        }
      });
    }
    Value out = Value::newList();
    for (const Value* group : {&appointments, &repeating, &items}) {
      for (const Value& v : *group->asList()) out.asList()->append(v);
    }
    return out;
  });
}

Value EventListObj::getEventsForDateAndFilter(const Value& userArray, const Value& date, const Value& month,
                                              const Value& year, const Value&) {
  try {
    const int64_t dayNumber = date.toInt();
    MonthQuery q(userArray, month, year);
    const std::string day = dayText(q, dayNumber);
    Value appointments = Value::newList();
    Value repeating = Value::newList();
    Value chores = Value::newList();
    Value items = Value::newList();
    std::unordered_set<Value, ValueHash> seen;
    // The day's own key, and the first day a carried-over list item can come from (two months back).
    const int today = dayNumber >= 0 && dayNumber <= 99
                          ? dayKey(q.year(), q.month(), static_cast<int>(dayNumber))
                          : -1;  // no dated appointment matches
    const auto [lastMonth, lastMonthYear] = previousMonth(q.month(), q.year());
    const auto [backMonth, backYear] = previousMonth(lastMonth, lastMonthYear);
    const int carriedFrom = dayKey(backYear, backMonth, 0);
    const int from = dayKey(q.year(), q.month(), 0);
    const int to = dayKey(q.year(), q.month(), 99);
    using Kind = QuerySketch::Kind;
    const std::vector<QuerySketch::Line>& lines = sketch().lines;
    q.askFreeFormAtOnce(lines, [](const QuerySketch::Line& line) {
      return line.kind == Kind::kRepeating || line.kind == Kind::kChore || line.kind == Kind::kListItem;
    });
    for (const QuerySketch::Line& line : lines) {
      if (line.kind == Kind::kAppointment
              ? !line.touches(today, today)
              : !line.touches(line.kind == Kind::kListItem ? carriedFrom : from, to)) {
        continue;
      }
      const Record& entry = *line.entry;
      readEntry(recordLog, kDayViewName, entry, [&] {
        if (line.kind == Kind::kAppointment) {
          const auto start = appointmentDate(entry);
          if (!start || start->month != q.month() || start->day != dayNumber || start->year != q.year())
            return;
          if (!anyBelongs(entry, q.members())) return;
          appendAppointment(entry, seen, false, *appointments.asList());
        } else if (line.kind == Kind::kRepeating) {
          const std::vector<std::string> dates = q.occurrenceDates(entry, &day);
          if (!dates.empty()) appendOccurrences(answeredFieldMap(entry), dates, *repeating.asList());
        } else if (line.kind == Kind::kChore) {
          const std::vector<std::string> dates = q.occurrenceDates(entry, &day);
          if (dates.empty()) return;
          Value mine = Value::newList();
          appendOccurrences(answeredFieldMap(entry), dates, *mine.asList());
          for (const Value& occ : *mine.asList()) fillOpenCompletion(entry, occ, q.members());
          for (const Value& occ : *mine.asList()) chores.asList()->append(occ);
        } else if (line.kind == Kind::kListItem) {
          // The requested month's occurrences, then for a dated carry-over item those of the two
          // months before (without their cancelled days), each listed at most once.
          std::vector<std::string> dates = q.occurrenceDates(entry);
          const bool carried = fieldOf(entry, "carryoverFlag").flagIsOne();
          if (!carried && !fieldOf(entry, "trackFlag").flagIsOne()) {
            std::erase_if(dates, [&](const std::string& d) { return d != day; });  // only the day itself
          }
          const Record* period = periodOf(entry, false);
          if (carried && period != nullptr && !isEmptyText(fieldOf(*period, "startDate")) &&
              anyBelongs(entry, q.members())) {
            auto [m, y] = previousMonth(q.month(), q.year());
            for (int back = 0; back < 2; ++back) {
              for (int d : datedDays(entry, *period, m, y)) dates.push_back(dateText(m, d, y));
              std::tie(m, y) = previousMonth(m, y);
            }
          }
          if (dates.empty()) return;
          const Value tmpl = cloneObj(answeredFieldMap(entry));
          std::vector<Value> shown;
          for (const std::string& d : dates) {
            Value occ = occurrenceOn(tmpl, d);
            if (listItemShownOn(entry, occ, day, q.members())) shown.push_back(std::move(occ));
          }
          for (Value& occ : shown) items.asList()->append(std::move(occ));
        }
      });
    }
    const double percentage = completionPercentage(*chores.asList(), *items.asList(), q.members(), day);
    // Setting perc marks the container but changes nothing the sketch holds.
    const bool sketchWasCurrent = sketchIsCurrent();
    if (perc() != Value(percentage)) setPerc(percentage);
    if (sketchWasCurrent) sketch_->generation = Record::changeGeneration();
    Value out = Value::newList();
    for (const Value* group : {&appointments, &repeating, &chores, &items}) {
      for (const Value& v : *group->asList()) out.asList()->append(v);
    }
    return out;
  } catch (const std::exception& e) {
    toConsole(describe(e));
    return Value();
  }
}

Value EventListObj::getJournalForDateAndFilter(const Value& userArray, const Value& date, const Value& month,
                                               const Value& year, const Value&) {
  try {
    MonthQuery q(userArray, month, year);
    const std::string day = dayText(q, date.toInt());
    Value out = Value::newList();
    const int from = dayKey(q.year(), q.month(), 0);
    const int to = dayKey(q.year(), q.month(), 99);
    for (const QuerySketch::Line& line : sketch().lines) {
      if (line.kind != QuerySketch::Kind::kJournal || !line.touches(from, to)) continue;
      const Record& entry = *line.entry;
      readEntry(recordLog, kJournalViewName, entry, [&] {
        const Record* period = periodOf(entry, false);
        if (period == nullptr ||
            !mayFallIn(fieldOf(*period, "startDate"), fieldOf(*period, "endDate"), q.month(), q.year())) {
          return;
        }
        if (!anyBelongs(entry, q.members())) return;
        std::vector<std::string> dates;
        for (int d : expandPeriod(*period, q.month(), q.year())) {
          if (std::string text = dateText(q.month(), d, q.year()); text == day)
            dates.push_back(std::move(text));
        }
        if (!dates.empty()) appendOccurrences(answeredFieldMap(entry), dates, *out.asList());
      });
    }
    return out;
  } catch (const std::exception&) {
    toConsole(kJournalLine);
    recordLog(kJournalError);
    return Value();
  }
}

}  // namespace domivo::records
