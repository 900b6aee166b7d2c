// The calendar handler's views: the month hash, the day, week and journal views, the appointments of
// a set of days and a time window, and the ready-made HTML table of the appointments of chosen days.
// The views read the client's values and answer what the calendar's domain queries find
// (domain/calendar/); the month hash and the entry lookup still read the container themselves.
//
// Every loop over entries or maps follows the rule of records/calendar/entry_walk.h: one that cannot
// be read is left out with one application-log line, the rest is answered.
//
// Views change nothing stored. The maps they hand on are the field maps the container's queries and
// the records' toDict() build afresh for each call, so `sorting`, which rewrites the start times of
// the maps it is given, never touches a stored record.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/pieces.h"
#include "base/text.h"
#include "domain/calendar/appointments.h"
#include "domain/calendar/journal.h"
#include "domain/calendar/occurrence.h"
#include "domain/calendar/time_order.h"
#include "domain/calendar/views.h"
#include "domain/store_token.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/root_keys.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"

namespace domivo::handler::calendar {
namespace {

// ---- log and console lines ----
constexpr const char* kMonthError = "error :  class  calendarHandler ; method getEventsForMonth ;";
constexpr const char* kUserError = "error :  class   calendarHandler ;  method  getEventsForUser ;";
constexpr const char* kDateError = "error :   class   calendar handler ;method    getEventsForDate ; ";
constexpr const char* kJournalError = "error :   class   calendar handler ;method    getJournalForDate ; ";
constexpr const char* kGetEventError = "error :   class   calendar handler ;method    getEvent ; ";
constexpr const char* kAppointmentsError = "error :   class   calendar handler ; method    getAppointments ;";
constexpr const char* kCheckTimeError = "error :   class  calendar handler ; method   checkTime ;";
constexpr const char* kSortingError = "exception in  sorting method of calendar handler ";
// What the container's journal query writes when it refuses a request; the view refuses the values
// that query would refuse, before asking it, with the same lines.
constexpr const char* kJournalQueryLine = "error on getJournalForDateAndFilter";
constexpr const char* kJournalQueryError =
    "error :  class  eventListObj;  method   getJournalForDateAndFilter;";
// What the entries left out of a view name as the view (entry_walk.h).
constexpr const char* kMonthHashName = "month hash";
constexpr const char* kSortingName = "time ordering";
constexpr const char* kTableName = "appointment table";

// ---- answers and markup of the appointment table ----
constexpr const char* kNoApp = "NoApp";
constexpr const char* kBlack = "#000000";
constexpr const char* kTableOpen =
    R"(<table border=0 width=100%  style="font-family: 'lucida sans unicode,helvetica'; font-size: 9pt; " )"
    R"(cellpadding=0 cellspacing=0><center>)";
constexpr const char* kTableClose = "</center></table>";
constexpr const char* kDayRule = R"(<tr><td colspan="3"><hr style="height: 1px;"></td></tr>)";
constexpr const char* kDayTitleOpen = R"(<tr bgcolor="#eeeeee"><td align="center" colspan="3">)";
constexpr const char* kDayTitleClose = "</td></tr>";
constexpr const char* kNoAppointmentsRow =
    R"(<tr><td colspan="3"> <center><b><font color=green style="font-family: 'lucida sans unicode,helvetica'; )"
    R"(font-size: 9pt; "  size=4>No Appointments</font></b></center></td></tr>)";
constexpr const char* kAllTitle =
    R"(<tr><td colspan="3"><font class=calUserData color=#000000>All</font></td></tr>)";
constexpr const char* kMemberTitleOpen = R"(<tr><td colspan="3"><font class=calUserData color=)";
constexpr const char* kMemberTitleClose = "</font></td></tr>";
constexpr const char* kEntryOpen =
    R"(<tr><td><table border=0 width=100% style="font-family: 'lucida sans unicode,helvetica'; font-size: 9pt; " )"
    R"(cellpadding=0 cellspacing=0>)";
constexpr const char* kEntryClose = "</table></td></tr>";
// Plain row: indent, then colour, start time, colour, title.
constexpr const char* kAllIndent = "<tr><td width=15%>&nbsp;</td>";
constexpr const char* kMemberIndent = "<tr><td width=15%>&nbsp;&nbsp;&nbsp;&nbsp;</td>";
constexpr const char* kPlainTimeOpen = "<td width=20%><font class=calUserData color=";
constexpr const char* kPlainTitleOpen = "&nbsp;</font></td><td><font class=calUserData color=";
constexpr const char* kPlainClose = "&nbsp;</font></td></tr>";

// The two forms of the checkbox row; they differ in these three pieces only.
struct CheckboxMarkup {
  const char* input;      // followed by the entry's position
  const char* style;      // in the start-time and the title font
  const char* titleFont;  // followed by the identifier
};
constexpr CheckboxMarkup kTicked{"<input type = checkbox checked name =check",
                                 "style=text-decoration:line-through",
                                 "<font class=calUserData id=EventName"};
constexpr CheckboxMarkup kOpen{"<input type = checkbox  name =check", "style=text-decoration:none",
                               "<font class=calUserData  id=EventName"};

constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// The failure edges of the views: each error line stands whole in its constant above, so the edges
// name no frame. An operation whose failure has no line of its own runs with an empty name.
constexpr FailureEdge kLogEdge{Report::kLog, ""};
constexpr FailureEdge kConsoleEdge{Report::kConsole, ""};

records::EventListPtr events() REQUIRES(odb::storeMutex()) {
  return odb::getRootData("Events").as<records::EventListObj>();
}

const std::string& part(const std::vector<std::string>& parts, std::size_t i) {
  if (i >= parts.size()) throw IndexError("list index out of range");
  return parts[i];
}

// ---- appointment table ----

// A day of the table, given as zero-based month / day / year texts.
struct TableDay {
  std::string month;     // one-based, two digits: the day view's month
  std::string day;       // as given
  std::string year;      // as given
  std::string weekday;   // from the calendar
  std::string viewDate;  // one-based month without leading zero / day / year, as the completions hold it
  int dayNumber = 0, monthNumber = 0, yearNumber = 0;  // a day of the calendar
};

// The day's zero-based parts, as a text "m/d/y" or a list [m, d, y].
std::vector<std::string> zeroBasedParts(const Value& day) {
  if (day.isList()) {
    std::vector<std::string> parts;
    for (const Value& p : *day.asList()) parts.push_back(p.str());
    return parts;
  }
  return splitAt(day.str(), '/');
}

std::string viewDateOf(const Value& day) {
  const std::vector<std::string> parts = zeroBasedParts(day);
  return std::to_string(Value(part(parts, 0)).toInt() + 1) + "/" + part(parts, 1) + "/" + part(parts, 2);
}

TableDay readTableDay(const Value& dayValue) {
  const std::vector<std::string> parts = zeroBasedParts(dayValue);
  TableDay d;
  const int64_t month = Value(part(parts, 0)).toInt() + 1;
  d.day = part(parts, 1);
  d.year = part(parts, 2);
  d.month = (month >= 0 && month < 10 ? "0" : "") + std::to_string(month);
  d.viewDate = viewDateOf(dayValue);
  const int64_t dayNumber = Value(d.day).toInt();
  const int64_t yearNumber = Value(d.year).toInt();
  using namespace std::chrono;
  const year_month_day date{year{static_cast<int>(yearNumber)},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(dayNumber)}};
  if (month < 1 || dayNumber < 1 || yearNumber < 1 || yearNumber > 9999 || !date.ok()) {
    throw ValueError("day is out of range for month: '" + dayValue.str() + "'");
  }
  d.weekday = kWeekdays[weekday{sys_days{date}}.c_encoding()];
  d.dayNumber = static_cast<int>(dayNumber);
  d.monthNumber = static_cast<int>(month);
  d.yearNumber = static_cast<int>(yearNumber);
  return d;
}

// Who a block is for as the page shows it: the colour, the members text handed to the page's script,
// and the indent of its plain rows.
struct RowOwner {
  std::string colour;
  std::string membersText;
  const char* indent;
};

// The markup of one row: a checkbox row, a plain row, or nothing for an entry without a title.
std::string entryRow(const domain::calendar::TableRow& row, const RowOwner& owner,
                     const std::string& viewDate) {
  using Form = domain::calendar::TableRow::Form;
  const std::string colour = htmlEscape(owner.colour);
  const std::string start = htmlEscape(row.startTime);
  const std::string title = htmlEscape(row.title);
  switch (row.form) {
    case Form::kCheckbox: {
      const CheckboxMarkup& form = row.completed ? kTicked : kOpen;
      const std::string id = htmlEscape(row.id);
      return std::string("<tr><td width=15%>") + form.input + std::to_string(row.position) + " id=" + id +
             " onclick=setCompleted(this,\"" + htmlEscape(owner.membersText) + "\",\"" +
             htmlEscape(viewDate) + "\")>&nbsp;</td>" + "<td width=20%><font id=font" + id +
             "  class=calUserData " + form.style + " color=" + colour + ">" + start + "</font></td><td>" +
             form.titleFont + id + " " + form.style + " color=" + colour + ">" + title +
             "&nbsp;</font></td></tr>";
    }
    case Form::kPlain:
      return owner.indent + std::string(kPlainTimeOpen) + colour + ">" + start + kPlainTitleOpen + colour +
             ">" + title + kPlainClose;
    case Form::kEmpty:
      break;
  }
  return std::string();
}

// A block of the table: its title row, then each row in its inner table; nothing without rows. The
// occurrences the block could not read are left out, with their lines to log.
std::string blockHtml(applog::Log& log, const std::vector<domain::calendar::Occurrence>& day,
                      const domain::calendar::TableBlock& block, const std::string& title,
                      const RowOwner& owner) {
  const domain::calendar::BlockRows rows = domain::calendar::blockRows(day, block);
  for (const std::string& line : rows.leftOut) log.write(line);
  if (rows.rows.empty()) return std::string();
  std::string html = title;
  for (const domain::calendar::TableRow& row : rows.rows) {
    html += kEntryOpen + entryRow(row, owner, block.completionDate) + kEntryClose;
  }
  return html;
}

// The field maps a page hands over as the occurrences of a day; a value that is no map is left out,
// with its line to log.
std::vector<domain::calendar::Occurrence> readDay(applog::Log& log, const Value& appoint) {
  std::vector<domain::calendar::Occurrence> day;
  for (const Value& e : *appoint.asList()) {
    records::readEntry(log.sink(), kTableName, e,
                       [&] { day.push_back(domain::calendar::readOccurrence(e)); });
  }
  return day;
}

// The block of the entries for everybody (appuserarr: the family's names) on the day vdatejoin
// (zero-based month), in black.
Value everybodyBlock(applog::Log& log, const std::vector<domain::calendar::Occurrence>& day,
                     const Value& appuserarr, const Value& vdatejoin) {
  return kConsoleEdge.run("", [&]() -> Value {
    RowOwner everybody{kBlack, "", kAllIndent};
    domain::calendar::TableBlock block;
    block.everybody = true;
    for (const Value& name : *appuserarr.asList()) {
      if (!block.completers.empty()) everybody.membersText += ",";
      block.completers.push_back(lowerAscii(name.str()));
      everybody.membersText += block.completers.back();
    }
    block.familySize = appuserarr.asList()->size();
    block.completionDate = viewDateOf(vdatejoin);
    return Value(blockHtml(log, day, block, kAllTitle, everybody));
  });
}

// The block of the member seluser's own entries on the day Date (zero-based month), in the member's
// colour: the one colorarr holds at the member's place in appuserarr, black without one.
Value memberBlock(applog::Log& log, const std::vector<domain::calendar::Occurrence>& day,
                  const Value& seluser, const Value& appuserarr, const Value& colorarr, const Value& Date) {
  return kConsoleEdge.run("", [&]() -> Value {
    const std::string name = seluser.str();
    const ValueList& family = *appuserarr.asList();
    const ValueList& colours = *colorarr.asList();
    RowOwner member{kBlack, name, kMemberIndent};
    for (std::size_t i = 0; i < family.size(); ++i) {
      if (compareCaseless(family.at(static_cast<int64_t>(i)).str(), name) == 0) {
        if (i < colours.size()) member.colour = colours.at(static_cast<int64_t>(i)).str();
        break;
      }
    }
    const std::string title =
        kMemberTitleOpen + htmlEscape(member.colour) + ">" + htmlEscape(name) + kMemberTitleClose;
    domain::calendar::TableBlock block;
    block.familySize = family.size();
    block.completers = {lowerAscii(name)};
    block.completionDate = viewDateOf(Date);
    return Value(blockHtml(log, day, block, title, member));
  });
}

// The names a day view of the selected member asks for: the member, when a text (the container's
// queries ask for no member that is not one).
std::vector<std::string> viewMembers(const Value& member) {
  return member.isString() ? std::vector<std::string>{member.asString()} : std::vector<std::string>{};
}

// ---- day views ----

// The member names a day view asks for, read as the container's queries read them: a text is one
// member, a list its texts (any other name is nobody), anything else nobody.
std::vector<std::string> requestedNames(const Value& userArr) {
  std::vector<std::string> names;
  if (userArr.isString()) {
    names.push_back(userArr.asString());
  } else if (userArr.isList()) {
    for (const Value& name : *userArr.asList()) {
      if (name.isString()) names.push_back(name.asString());
    }
  }
  return names;
}

// The day a client's values name, read as the container's day query reads them and in its order, so
// that the first value it would refuse is the one refused here. Throws what that query would.
domain::calendar::WeekDay requestedDay(const Value& userArr, const Value& date, const Value& month,
                                       const Value& year) {
  domain::calendar::WeekDay d;
  const int64_t day = date.toInt();
  d.members = requestedNames(userArr);
  const int64_t m = month.toInt();
  if (m < 1 || m > 12) throw ValueError("month must be in 1..12: " + month.str());
  const int64_t y = year.toInt();
  if (y < 1 || y > 9999) throw ValueError("year must be in 1..9999: " + year.str());
  // The query takes any day number: one outside 1..31 names no day of the month, and one beyond
  // the range of an int names none either, as the end of that range does.
  d.day = static_cast<int>(
      std::clamp<int64_t>(day, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  d.month = static_cast<int>(m);
  d.year = static_cast<int>(y);
  return d;
}

// A view's answer: the lines of what it left out go to the log, the answer holds the query's own
// field maps in its order.
Value fieldMapsOf(applog::Log& log, const domain::calendar::DayList& view) {
  for (const std::string& line : view.leftOut) log.write(line);
  Value answer = Value::newList();
  ValueList& maps = *answer.asList();
  maps.reserve(view.occurrences.size());
  for (const domain::calendar::Occurrence& o : view.occurrences) maps.append(o.fields);
  return answer;
}

// A client's day view: the day view's field maps, as the container's day query answers them; a value
// that query would refuse is refused here with the same console line (and the view answers nothing,
// as the query would).
Value dayViewAnswer(applog::Log& log, const Value& userArr, const Value& date, const Value& month,
                    const Value& year) {
  domain::calendar::WeekDay d;
  try {
    d = requestedDay(userArr, date, month, year);
  } catch (const std::exception& e) {
    toConsole(describe(e));
    return Value();
  }
  domain::calendar::DayList view;
  try {
    view =
        domain::calendar::dayView(domain::StoreToken::heldByDispatcher(), d.members, d.day, d.month, d.year);
  } catch (const ValueError&) {
    return Value();  // the query refused the day and wrote its own line
  }
  return fieldMapsOf(log, view);
}

// A client's journal view: the journal's field maps, as the container's journal query answers them.
// A value that query would refuse is refused here with the query's own two lines (and the view
// answers nothing, as the query would).
Value journalAnswer(applog::Log& log, const Value& userArr, const Value& date, const Value& month,
                    const Value& year) {
  domain::calendar::WeekDay d;
  try {
    d = requestedDay(userArr, date, month, year);
  } catch (const std::exception&) {
    toConsole(kJournalQueryLine);
    log.write(kJournalQueryError);
    return Value();
  }
  domain::calendar::DayList view;
  try {
    view = domain::calendar::journalDay(domain::StoreToken::heldByDispatcher(), d.members, d.day, d.month,
                                        d.year);
  } catch (const ValueError&) {
    return Value();  // the query refused the day and wrote its own lines
  }
  return fieldMapsOf(log, view);
}

}  // namespace

// ---- month hash ----

Value CalendarHandler::getEventsForMonth(const Value& userName, const Value& month, const Value& year,
                                         const Value& filters) {
  return kLogEdge.run(kMonthError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    eventHash = Value::newMap();
    placeEventsInHash(events()->getEventsByDateAndFilter(userName, month, year, filters));
    return eventHash;
  });
}

Value CalendarHandler::getEventsForUser(const Value& userName, const Value& month, const Value& year,
                                        const Value& filters) {
  return kLogEdge.run(kUserError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    placeEventsInHash(events()->getEventsByDateAndFilter(userName, month, year, filters));
    return eventHash;
  });
}

void CalendarHandler::placeEventsInHash(const Value& eventArr) {
  kLogEdge.run("", [&]() REQUIRES(odb::storeMutex()) -> Value {
    ValueMap& hash = *eventHash.asMap();
    const FailureSink sink = log_App.sink();
    // Date text -> the day's list: a month's entries share a few dozen date texts, so most entries
    // skip reading the date. The lists are held by the hash, which outlives this loop.
    std::unordered_map<std::string, ValueList*> dayLists;
    for (const Value& fields : *eventArr.asList()) {
      records::readEntry(sink, kMonthHashName, fields, [&] {
        const std::string& dateText = fields.asMap()->get("StartDate").asString();
        ValueList*& known = dayLists[dateText];
        if (known == nullptr) {
          const std::string day = std::to_string(domain::calendar::dayOfStartDate(fields));
          if (Value* list = hash.find(day)) {
            known = list->asList().get();
          } else {
            Value fresh = Value::newList();
            known = fresh.asList().get();
            hash.set(day, std::move(fresh));
          }
        }
        known->append(fields);
      });
    }
    return Value();
  });
}

// ---- day, week and journal views ----

Value CalendarHandler::getEventsForDate(const Value& userArr, const Value& date, const Value& month,
                                        const Value& year) {
  return kLogEdge.run(kDateError, [&]() REQUIRES(odb::storeMutex()) {
    events();  // a store without the container fails the view, as every view
    return dayViewAnswer(log_App, userArr, date, month, year);
  });
}

Value CalendarHandler::getEventsForWeek(const Value& argArr) {
  return kConsoleEdge.run("", [&]() REQUIRES(odb::storeMutex()) -> Value {
    events();  // a store without the container fails the view, as every view
    Value views = Value::newList();
    for (const Value& day : *argArr.asList()) {
      const ValueList& a = *day.asList();
      views.asList()->append(dayViewAnswer(log_App, a.at(0), a.at(1), a.at(2), a.at(3)));
    }
    return views;
  });
}

Value CalendarHandler::getJournalForDate(const Value& userArr, const Value& date, const Value& month,
                                         const Value& year) {
  return kLogEdge.run(kJournalError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    events();  // a store without the container fails the view, as every view
    return journalAnswer(log_App, userArr, date, month, year);
  });
}

Value CalendarHandler::getEvent(const Value& eventId) {
  return kLogEdge.run(kGetEventError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    // Identifiers are keyed as text; a client may send the number it was shown.
    if (!eventId.isString() && !(eventId.isNumber() && !eventId.isBool())) {
      throw TypeError(std::string("an identifier was expected, not ") + eventId.kindName());
    }
    const Value key(eventId.str());
    const Value& held = events()->eventList().asMap()->get(key, Value());
    const auto* entry =
        held.isRecord() ? dynamic_cast<const records::EventObj*>(held.asRecord().get()) : nullptr;
    if (entry == nullptr) return Value("null");
    return entry->toDict();
  });
}

Value CalendarHandler::getPercentage() { return events()->getPercentage(); }

// ---- appointments ----

Value CalendarHandler::getAppointments(const Value& dateRange, const Value& timeRange, const Value& users) {
  return kLogEdge.run(kAppointmentsError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    domain::calendar::AppointmentsRequest request;
    if (timeRange.truthy()) {
      const std::string range = timeRange.str();
      const std::size_t dash = range.find('-');
      if (dash == std::string::npos) throw IndexError("list index out of range");
      request.window = domain::calendar::TimeWindow{range.substr(0, dash), range.substr(dash + 1)};
    }
    for (const Value& user : *users.asList()) request.members.push_back(user.str());
    // A day that is no text equals no start date.
    for (const Value& day : *dateRange.asList()) {
      if (day.isString()) request.days.push_back(day.asString());
    }
    events();  // a store without the container fails the request, as every view
    const domain::calendar::Appointments found =
        domain::calendar::appointmentsOn(domain::StoreToken::heldByDispatcher(), request);
    for (const domain::calendar::AppointmentsNote& note : found.notes) {
      log_App.write(note.text);
      // A window test that fails writes the test's own error line after its failure.
      if (note.kind == domain::calendar::AppointmentsNote::Kind::kWindowFailed)
        log_App.write(kCheckTimeError);
    }
    Value result = Value::newMap();
    ValueMap& byDay = *result.asMap();
    for (const domain::calendar::AppointmentDay& day : found.days) {
      Value list = Value::newList();
      for (const domain::calendar::Appointment& a : day.appointments) {
        list.asList()->append(Value::newMap({{"EventID", a.id},
                                             {"StartDate", a.startDate},
                                             {"StartTime", a.startTime},
                                             {"EndTime", a.endTime},
                                             {"EventDesc", a.description},
                                             {"UserArray", a.members}}));
      }
      byDay.set(day.key, std::move(list));
    }
    return result;
  });
}

Value CalendarHandler::checkTime(const Value& stime, const Value& etime, const Value& start,
                                 const Value& end) {
  return kLogEdge.run(kCheckTimeError, [&]() -> Value {
    const domain::calendar::TimeWindow window{stime.str(), etime.str()};
    return Value(domain::calendar::inWindow(window, start.str(), end.str()) ? 1 : 0);
  });
}

// ---- time ordering ----

Value CalendarHandler::sorting(const Value& evtData) {
  return kConsoleEdge.run(kSortingError, [&]() -> Value {
    const ValueList& given = *evtData.asList();
    const FailureSink sink = log_App.sink();
    std::vector<domain::calendar::Occurrence> day;
    day.reserve(given.size());
    for (const Value& fields : given) {
      // A value that is no field map is left out of the ordering.
      records::readEntry(sink, kSortingName, fields,
                         [&] { day.push_back(domain::calendar::readOccurrence(fields)); });
    }
    domain::calendar::LeftOut leftOut;
    day = domain::calendar::orderByTime(std::move(day), leftOut);
    for (const std::string& line : leftOut) sink(line);
    // The maps themselves, their start times rewritten by the ordering.
    Value ordered = Value::newList();
    ValueList& out = *ordered.asList();
    out.reserve(day.size());
    for (const domain::calendar::Occurrence& o : day) out.append(o.fields);
    return ordered;
  });
}

// ---- appointment table ----

Value CalendarHandler::getShowAppEvts(const Value& selMembers, const Value& DateRange,
                                      const Value& appuserarr, const Value& colorarr) {
  return kConsoleEdge.run("", [&]() REQUIRES(odb::storeMutex()) -> Value {
    events();  // a store without the container fails the table, as every view
    const domain::StoreToken store = domain::StoreToken::heldByDispatcher();
    std::string rows;
    bool anyAppointments = false;
    auto textOrNothing = [](const Value& block) {
      return block.isString() ? block.asString() : std::string();
    };
    for (const Value& dayValue : *DateRange.asList()) {
      const TableDay day = readTableDay(dayValue);
      std::string allBlock;
      std::string memberBlocks;
      bool firstMember = true;
      for (const Value& member : *selMembers.asList()) {
        const domain::calendar::DayList view = domain::calendar::tableDay(
            store, viewMembers(member), day.dayNumber, day.monthNumber, day.yearNumber);
        for (const std::string& line : view.leftOut) log_App.write(line);
        if (firstMember) {
          rows += std::string(kDayRule) + kDayTitleOpen + day.weekday + ", " + day.month + "/" +
                  htmlEscape(day.day) + "/" + htmlEscape(day.year) + kDayTitleClose + kDayRule;
          // The entries for everybody, as the first selected member's day holds them.
          allBlock = textOrNothing(everybodyBlock(log_App, view.occurrences, appuserarr, dayValue));
          firstMember = false;
        }
        memberBlocks +=
            textOrNothing(memberBlock(log_App, view.occurrences, member, appuserarr, colorarr, dayValue));
      }
      if (allBlock.empty() && memberBlocks.empty()) {
        rows += kNoAppointmentsRow;
      } else {
        rows += allBlock + memberBlocks;
        anyAppointments = true;
      }
    }
    if (!anyAppointments) return Value(kNoApp);
    return formArray(kTableOpen + rows + kTableClose);
  });
}

Value CalendarHandler::getAllHtml(const Value& appoint, const Value& appuserarr, const Value& vdatejoin) {
  return kConsoleEdge.run("", [&]() -> Value {
    return everybodyBlock(log_App, readDay(log_App, appoint), appuserarr, vdatejoin);
  });
}

Value CalendarHandler::displayAppointments(const Value& seluser, const Value& appoint,
                                           const Value& appuserarr, const Value& colorarr,
                                           const Value& Date) {
  return kConsoleEdge.run("", [&]() -> Value {
    return memberBlock(log_App, readDay(log_App, appoint), seluser, appuserarr, colorarr, Date);
  });
}

}  // namespace domivo::handler::calendar
