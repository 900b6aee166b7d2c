// The day planner: today's entries with completion check boxes for chores and tracked list items,
// tomorrow's entries, and today's open tasks.
#include "base/text.h"
#include "handler/html/entry_fields.h"
#include "handler/html/html_render.h"
#include "handler/html/html_text.h"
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

enum class Completion { kDone, kOpen, kNoRecord };

// The dates on which the member (lower case) completed the entry; empty when there are none.
const ValueList* completedDates(const Value* completed, const std::string& member) {
  if (completed == nullptr || !completed->isMap()) return nullptr;
  const Value* dates = completed->asMap()->find(Value(member));
  return dates != nullptr && dates->isList() ? dates->asList().get() : nullptr;
}

bool completedOn(const Value* completed, const std::string& member, const std::string& date) {
  const ValueList* dates = completedDates(completed, member);
  if (dates == nullptr) return false;
  for (const Value& d : *dates) {
    if (d.str() == date) return true;
  }
  return false;
}

// One day of the planner's arguments: [members, day, month, year].
struct PlannerDay {
  Value members, day, month, year;
  std::string dateText;  // month/day/year as the client sent them
};

PlannerDay readPlannerDay(const Value& arg) {
  const ValueList& a = *arg.asList();
  PlannerDay d{a.at(0), a.at(1), a.at(2), a.at(3), ""};
  textList(d.members);  // a member list the planner cannot read is a failure
  const int64_t day = d.day.toInt(), month = d.month.toInt(), year = d.year.toInt();
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 9999) {
    throw ValueError("the day is out of range");
  }
  d.dateText = std::string(trim(d.month.str())) + "/" + std::string(trim(d.day.str())) + "/" +
               std::string(trim(d.year.str()));
  return d;
}

}  // namespace

std::string Htmlrender::plannerColour(const Value& users) {
  try {
    return state_.getUserColor(users);
  } catch (const std::exception&) {
    log_App.write(kColourError);
    return "black";
  }
}

std::string Htmlrender::plannerToday(const Value& today, Value& tasks) {
  const PlannerDay d = readPlannerDay(today);
  Value view = calendar_.getEventsForDate(d.members, d.day, d.month, d.year);
  if (!view.isList()) throw ValueError("the day view failed");
  const Value ordered = sorted(view);

  std::string html = kListOpen;
  std::size_t i = 0;
  for (const Value& item : *ordered.asList()) {
    const std::string index = std::to_string(i++);
    records::readEntry(log_App.sink(), kPlannerName, item, [&] {
      const ValueMap& entry = *item.asMap();
      bool shown = true;
      if (const Value* v = entry.find(Value("Reminder"))) shown = v->str() == "0";
      if (const Value* v = entry.find(Value("Comments"))) shown = v->str() != "Memo";
      if (const Value* v = entry.find(Value("TaskFlag"))) shown = v->str() != "1";
      if (flagIs(entry, "TaskFlag", "1")) tasks.asList()->append(item);
      if (!shown) return;

      const std::string type = fieldText(entry, "EventType");
      const bool tracked = flagIs(entry, "TrackFlag", "1");
      const bool carryover = flagIs(entry, "CarryoverFlag", "1");
      const bool checkable = type == kChore || (type == kListItem && (tracked || carryover));
      const bool holiday = flagIs(entry, "Holiday", "1");
      const std::string id = htmlEscape(entry.get(Value("EventID")).str());
      const std::string start = htmlEscape(startTimeText(entry));
      const std::string name = htmlEscape(entry.get(Value("EventName")).str());
      const std::string eventType = htmlEscape(type);
      const Value* users = entry.find(Value("UsersArray"));
      const std::string colour = plannerColour(users == nullptr ? Value() : *users);
      const std::string clickable = kTodayFontStart + id + kTodayFontStyle + colour + kTodayFontCall +
                                    eventType + kTodayFontName + id + ">" + start + kGap;

      std::string row = kItemOpen;
      Completion state = Completion::kNoRecord;
      std::string memberText;
      if (checkable) {
        const Value* completed = entry.find(Value("CompletedFlag"));
        const bool choreOrTracked = type == kChore || tracked;
        if (state_.selUser.size() == 1) {
          const std::string s = lowerAscii(state_.selUser.front());
          memberText = s;
          if (choreOrTracked) {
            state = completedOn(completed, s, d.dateText) ? Completion::kDone : Completion::kOpen;
          } else if (completed != nullptr) {
            const ValueList* dates = completedDates(completed, s);
            const bool done =
                dates != nullptr && !dates->empty() && dates->at(0).str().find('/') != std::string::npos;
            state = done ? Completion::kDone : Completion::kOpen;
          }
        } else {
          const ValueList& members = *entry.get(Value("UsersArray")).asList();
          for (const Value& m : members) memberText += "," + lowerAscii(m.str());
          if (choreOrTracked || completed != nullptr) {
            bool everyone = true;
            for (const Value& m : members) {
              if (!completedOn(completed, lowerAscii(m.str()), d.dateText)) {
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
  const PlannerDay d = readPlannerDay(nextday);
  Value view = calendar_.getEventsForDate(d.members, d.day, d.month, d.year);
  if (!view.isList()) throw ValueError("the day view failed");
  const Value ordered = sorted(view);

  std::string html = kListOpen;
  for (const Value& item : *ordered.asList()) {
    records::readEntry(log_App.sink(), kPlannerName, item, [&] {
      const ValueMap& entry = *item.asMap();
      if (flagIs(entry, "TaskFlag", "1")) return;
      const bool holiday = flagIs(entry, "Holiday", "1");
      const std::string type = fieldText(entry, "EventType");
      const std::string id = htmlEscape(entry.get(Value("EventID")).str());
      const std::string start = htmlEscape(startTimeText(entry));
      const std::string name = htmlEscape(entry.get(Value("EventName")).str());
      const std::string call =
          kTomorrowCall + htmlEscape(type) + kTomorrowName + id + ">" + start + "  " + name + "</font>";
      std::string row = kItemOpen;
      if (type == kChore || type == kListItem) {
        row += kIndent;
        if (holiday) {
          row += kTomorrowItemHoliday + start + " " + name + kTomorrowItemHolidayClose;
        } else {
          const Value* users = entry.find(Value("UsersArray"));
          row += kTomorrowItemFont + plannerColour(users == nullptr ? Value() : *users) + call;
        }
      } else {
        row += kTomorrowOtherIndent;
        if (holiday) {
          row += kHolidayFont + start + "  " + name + "</font>";
        } else {
          const Value* users = entry.find(Value("UsersArray"));
          row += kTomorrowOtherFontStart + id + kTomorrowOtherFontStyle +
                 plannerColour(users == nullptr ? Value() : *users) + call;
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
  return guarded(log_App.sink(), kPlannerError, [&]() -> Value {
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
