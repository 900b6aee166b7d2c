// The day planner: today's entries with completion check boxes for chores and tracked list items,
// tomorrow's entries, and today's open tasks.
#include "base/text.h"
#include "domain/calendar/time_order.h"
#include "handler/html/entry_fields.h"
#include "handler/html/html_render.h"
#include "records/calendar/entry_walk.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kPlannerError = "error :    class   Htmlrender;method    getDayPlannerDisplay;";
constexpr const char* kColourError = "error :    class   Htmlrender;method    getDayPlannerDisplay";
// What the entries left out of the planner name as the page (records/calendar/entry_walk.h).
constexpr const char* kPlannerName = "day planner";

constexpr const char* kListOpen = R"(<table  border = "0" class="DlyPEvents" width = 100%>)";
constexpr const char* kListClose = R"(</table>)";
constexpr const char* kItemOpen = R"(<tr><td width = "600" height = "30" >)";
constexpr const char* kItemClose = R"(</td></tr>)";
constexpr const char* kIndent = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
constexpr const char* kGap = "&nbsp;&nbsp;";

// ---- today ----
constexpr const char* kCheckedStart = R"(<input type = checkbox checked name =check)";
// The pieces from here to kCheckEnd are joined around the row index, the entry id and the member
// text: index 0, id 17 and member ann give name = check0 id=17 onclick=setCompleted(this,"ann").
// Each piece opens or closes the quotes of its neighbour, so they have to be changed together.
constexpr const char* kUncheckedStart = R"(<input type = checkbox  name = check)";
constexpr const char* kCheckId = R"( id=)";
constexpr const char* kCheckCall = R"( onclick=setCompleted(this,")";
constexpr const char* kCheckEnd = R"(")>)";
constexpr const char* kDoneFontStart = R"(<font id=font)";
constexpr const char* kDoneFontStyle = R"( style=text-decoration:line-through;color:')";
constexpr const char* kDoneFontEnd = R"(' >)";
constexpr const char* kTodayFontStart = R"(<font id=font)";
constexpr const char* kTodayFontStyle = R"( style=cursor:hand;color:')";
constexpr const char* kTodayFontCall = R"(' onclick=showPop(this,")";
constexpr const char* kTodayFontName = R"(","today") name=)";
constexpr const char* kHolidayFont = R"(<font class=calHoliday>)";
constexpr const char* kHolidayFontClose = R"(</font> )";
constexpr const char* kOpenHolidayFontStart = R"(<font id=font)";
constexpr const char* kOpenHolidayFontEnd = R"( class=calHoliday>)";
constexpr const char* kOpenHolidayGap = "&nbsp;&nbsp;  ";

// ---- tomorrow ----
constexpr const char* kTomorrowOtherIndent = " &nbsp;&nbsp;&nbsp;&nbsp; ";
constexpr const char* kTomorrowItemFont = R"(<font  style=cursor:hand;color:)";
constexpr const char* kTomorrowOtherFontStart = R"(<font id=font)";
constexpr const char* kTomorrowOtherFontStyle = R"(  style=cursor:hand;color:)";
constexpr const char* kTomorrowCall = R"( onclick=showPop(this,")";
constexpr const char* kTomorrowName = R"(","tom") name=)";
constexpr const char* kTomorrowItemHoliday = R"( <font class=calHoliday>)";
constexpr const char* kTomorrowItemHolidayClose = R"( </font>)";

constexpr const char* kChore = "Chore";
constexpr const char* kListItem = "ListMakerItem";

// kNoRecord means that no check box is drawn. It is the starting state, and a checkable entry
// keeps it when it is an untracked carryover item without a CompletedFlag field.
enum class Completion { kDone, kOpen, kNoRecord };

bool completedOn(const Occurrence& entry, const std::string& member, const std::string& date) {
  const std::optional<std::vector<std::string>> dates = entry.completedBy(member);
  if (!dates) return false;
  for (const std::string& d : *dates) {
    if (d == date) return true;
  }
  return false;
}

// One day of the planner's arguments: [members, day, month, year].
struct PlannerDay {
  std::vector<std::string> members;
  int day = 0, month = 0, year = 0;
  std::string dateText;  // month/day/year as the client sent them
};

PlannerDay readPlannerDay(const Value& arg) {
  const ValueList& a = *arg.asList();
  const Value &members = a.at(0), &day = a.at(1), &month = a.at(2), &year = a.at(3);
  PlannerDay d;
  d.members = textList(members);  // a member list the planner cannot read is a failure
  const int64_t dayNumber = day.toInt(), monthNumber = month.toInt(), yearNumber = year.toInt();
  if (dayNumber < 1 || dayNumber > 31 || monthNumber < 1 || monthNumber > 12 || yearNumber < 1 ||
      yearNumber > 9999) {
    throw ValueError("the day is out of range");
  }
  d.day = static_cast<int>(dayNumber);
  d.month = static_cast<int>(monthNumber);
  d.year = static_cast<int>(yearNumber);
  d.dateText = std::string(trim(month.str())) + "/" + std::string(trim(day.str())) + "/" +
               std::string(trim(year.str()));
  return d;
}

}  // namespace

std::string Htmlrender::plannerColour(const std::optional<std::vector<std::string>>& users) {
  try {
    if (!users) throw KeyError("UsersArray");
    return state_.getUserColor(*users);
  } catch (const std::exception&) {
    log_App.write(kColourError);
    return "black";
  }
}

std::vector<Occurrence> Htmlrender::plannerDay(const Value& dayArgs, std::string& dateText) {
  const PlannerDay d = readPlannerDay(dayArgs);
  dateText = d.dateText;
  domain::calendar::DayList view =
      domain::calendar::dayView(domain::StoreToken::heldByDispatcher(), d.members, d.day, d.month, d.year);
  writeLeftOut(view.leftOut);
  domain::calendar::LeftOut unordered;
  std::vector<Occurrence> ordered = domain::calendar::orderByTime(std::move(view.occurrences), unordered);
  writeLeftOut(unordered);
  return ordered;
}

std::string Htmlrender::plannerToday(const Value& today, Value& tasks) {
  std::string dateText;
  const std::vector<Occurrence> ordered = plannerDay(today, dateText);

  std::string html = kListOpen;
  std::size_t i = 0;
  for (const Occurrence& entry : ordered) {
    const std::string index = std::to_string(i++);
    records::readEntry(log_App.sink(), kPlannerName, entry.fields, [&]() REQUIRES(odb::storeMutex()) {
      bool shown = true;
      const std::optional<std::string> reminder = entry.reminder(), comments = entry.comments(),
                                       taskFlag = entry.taskFlag();
      if (reminder) shown = *reminder == "0";
      if (comments) shown = *comments != "Memo";
      if (taskFlag) shown = *taskFlag != "1";
      if (Occurrence::isSet(taskFlag)) tasks.asList()->append(entry.fields);
      if (!shown) return;

      const std::string type = entry.type().value_or("");
      const bool tracked = Occurrence::isSet(entry.trackFlag());
      const bool carryover = Occurrence::isSet(entry.carryoverFlag());
      const bool checkable = type == kChore || (type == kListItem && (tracked || carryover));
      const bool holiday = Occurrence::isSet(entry.holidayFlag());
      const std::string id = htmlEscape(idOf(entry));
      const std::string start = htmlEscape(startTimeText(entry));
      const std::string name = htmlEscape(titleOf(entry));
      const std::string eventType = htmlEscape(type);
      const std::string colour = plannerColour(entry.members());
      const std::string clickable = kTodayFontStart + id + kTodayFontStyle + colour + kTodayFontCall +
                                    eventType + kTodayFontName + id + ">" + start + kGap;

      std::string row = kItemOpen;
      Completion state = Completion::kNoRecord;
      std::string memberText;
      if (checkable) {
        const bool choreOrTracked = type == kChore || tracked;
        if (state_.selUser.size() == 1) {
          const std::string s = lowerAscii(state_.selUser.front());
          memberText = s;
          if (choreOrTracked) {
            state = completedOn(entry, s, dateText) ? Completion::kDone : Completion::kOpen;
          } else if (entry.hasCompletion()) {
            const std::optional<std::vector<std::string>> dates = entry.completedBy(s);
            const bool done = dates && !dates->empty() && dates->front().find('/') != std::string::npos;
            state = done ? Completion::kDone : Completion::kOpen;
          }
        } else {
          const std::vector<std::string> members = membersOf(entry);
          for (const std::string& m : members) memberText += "," + lowerAscii(m);
          if (choreOrTracked || entry.hasCompletion()) {
            bool everyone = true;
            for (const std::string& m : members) {
              if (!completedOn(entry, lowerAscii(m), dateText)) {
                everyone = false;
                break;
              }
            }
            state = everyone ? Completion::kDone : Completion::kOpen;
          }
        }
        memberText = htmlEscape(memberText);
      }

      if (checkable && state == Completion::kDone) {
        row += kCheckedStart + index + kCheckId + id + kCheckCall + memberText + kCheckEnd;
        row += kDoneFontStart + id + kDoneFontStyle + colour + kDoneFontEnd + start + kGap + name + "</font>";
      } else if (checkable && state == Completion::kOpen) {
        row += kUncheckedStart + index + kCheckId + id + kCheckCall + memberText + kCheckEnd;
        if (holiday) {
          row +=
              kOpenHolidayFontStart + id + kOpenHolidayFontEnd + start + kOpenHolidayGap + name + "</font>";
        } else {
          row += clickable + " " + name + "</font>";
        }
      } else {
        row += kIndent;
        row +=
            holiday ? kHolidayFont + start + kGap + name + kHolidayFontClose : clickable + name + "</font>";
      }
      row += kItemClose;
      html += row;
    });
  }
  html += kListClose;
  return html;
}

std::string Htmlrender::plannerTomorrow(const Value& nextday) {
  std::string dateText;
  const std::vector<Occurrence> ordered = plannerDay(nextday, dateText);

  std::string html = kListOpen;
  for (const Occurrence& entry : ordered) {
    records::readEntry(log_App.sink(), kPlannerName, entry.fields, [&]() REQUIRES(odb::storeMutex()) {
      if (Occurrence::isSet(entry.taskFlag())) return;
      const bool holiday = Occurrence::isSet(entry.holidayFlag());
      const std::string type = entry.type().value_or("");
      const std::string id = htmlEscape(idOf(entry));
      const std::string start = htmlEscape(startTimeText(entry));
      const std::string name = htmlEscape(titleOf(entry));
      const std::string call =
          kTomorrowCall + htmlEscape(type) + kTomorrowName + id + ">" + start + "  " + name + "</font>";
      std::string row = kItemOpen;
      if (type == kChore || type == kListItem) {
        row += kIndent;
        if (holiday) {
          row += kTomorrowItemHoliday + start + " " + name + kTomorrowItemHolidayClose;
        } else {
          row += kTomorrowItemFont + plannerColour(entry.members()) + call;
        }
      } else {
        row += kTomorrowOtherIndent;
        if (holiday) {
          row += kHolidayFont + start + "  " + name + "</font>";
        } else {
          row +=
              kTomorrowOtherFontStart + id + kTomorrowOtherFontStyle + plannerColour(entry.members()) + call;
        }
      }
      row += kItemClose;
      html += row;
    });
  }
  html += kListClose;
  return html;
}

Value Htmlrender::getDayPlannerDisplay(const Value& today, const Value& nextday, const Value& appUser,
                                       const Value& userColor) {
  return guarded(log_App.sink(), kPlannerError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    state_.set(today.asList()->at(0), appUser, userColor);
    Value tasks = Value::newList();
    std::string todayHtml = plannerToday(today, tasks);
    std::string tomorrowHtml = plannerTomorrow(nextday);
    return Value::newMap({{Value("0"), Value(std::move(todayHtml))},
                          {Value("1"), Value(std::move(tomorrowHtml))},
                          {Value("2"), tasks}});
  });
}

}  // namespace domivo::handler::html
