// The two popups of a day of the month page: the day's entries with the quick-add field and buttons,
// and the quick-edit popup with one editable quick-add line per entry.
#include "base/pieces.h"
#include "base/text.h"
#include "handler/html/entry_fields.h"
#include "handler/html/html_render.h"
#include "records/calendar/entry_walk.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kPopupError = "error :    class   Htmlrender;method    CalendarDisplayPopup";
constexpr const char* kEditPopupError = "Exception in CalendarDisplayEditPopup of HTMLRender";
// What the entries left out of a popup name as the popup (records/calendar/entry_walk.h).
constexpr const char* kPopupName = "day popup";
constexpr const char* kEditPopupName = "quick-edit popup";

// ---- day popup markup ----
constexpr const char* kPopupOpen =
    R"(<table class="PPTable" id="popcontent" width=400 bgcolor=#EDEDEC cellpadding="2" cellspacing="0" style="table-layout: auto;" >)"
    R"(<tr><td class = "PPDateCell" colspan=2>)";
constexpr const char* kDateCellClose = R"(</td></tr>)";
constexpr const char* kEntryRowStart =
    R"(<tr style="cursor:hand"  onmouseover=setColor(this,"PPEntryHighlightColor") onmouseout=setColor(this,"PPEntryNormalColor")  onclick=javascript:showOptionMenu(this,)";
constexpr const char* kEntryRowType = R"(,")";
constexpr const char* kEntryRowName = R"(") name=)";
constexpr const char* kEntryRowEnd = R"( class="PopLink">)";
constexpr const char* kTimeCellStart = R"(<td width=35%><font class=")";
constexpr const char* kNameCellStart = R"(<td><font class=")";
constexpr const char* kClassEnd = R"(">)";
// Stands in for kClassEnd when a member colour is used: it closes the class value itself and opens
// the style. kBoldOpen then ends the tag after the colour.
constexpr const char* kColourStart = R"(" style=color:)";
constexpr const char* kBoldOpen = R"(><b>)";
// Closes a bold element, so the cells built with kClassEnd have to add the opening bold tag
// themselves, while kBoldOpen brings it along.
constexpr const char* kCellEnd = R"(</b></font></td>)";
constexpr const char* kHiddenIdStart = R"(<input type="hidden" id="eventId)";
// Shared by the hidden id field and by the text length field of the quick-edit popup; both need
// the row number just before it.
constexpr const char* kHiddenIdValue = R"(" value=")";
constexpr const char* kHiddenIdEnd = R"("  size=20>)";
constexpr const char* kQuickAdd =
    R"(<tr class="QATable" style="border-top:1px dashed #119AF4"><td width=30% ><font size ="2" style="font-weight:normal"><b>Quick Add:</b></font></td><td align=right><b><font color="black" size ="2" style="font-weight:normal"><blink>+</blink> Hit Enter when done</font></b></td></tr>)";
constexpr const char* kHelpRow =
    R"(<tr class="QATable"><td colspan=2><div class="QAHelpInfo" id=helpInfo><font color=maroon size ="2" style="font-weight:normal">Example: Soccer,330p, Mark</font></div></td></tr>)";
constexpr const char* kQuickAddFieldStart =
    R"(<tr class="QATable"><td colspan=2><input type=text id="quickadd" class="QANewInput" size=62 onkeypress=MakePopModal(")";
constexpr const char* kQuickAddFieldEnd = R"(") tabindex="10">&nbsp;&nbsp;</td></tr>)";
constexpr const char* kButtonsOpen = R"(<tr class="QATable"><td align=center colspan=2>)";
constexpr const char* kQuickEditButtonStart =
    R"(<input id = "buttonid" type = button class ="PopBtn" value = "Quick Edit" onClick=setPopEditable(")";
constexpr const char* kCallEnd = R"(")>)";
constexpr const char* kCloseButtons =
    R"(<input id = "buttonid" type = button class ="PopBtn" value = "Close" onclick=closePop();>)"
    R"(<input id = "buttonid" type = button class ="PopBtn" value = "Cheat Sheet" onclick=creatCSpopup("1")>)"
    R"(<input id = "buttonid" type = button class ="PopBtn" value = "Day View" onclick=toDayView(")";
// Both popups open the entry count with this. The day popup ends it with kEventSizeEnd, the
// quick-edit popup with kEditClose, which finishes the field and the table in one piece.
constexpr const char* kEventSizeStart = R"(<input type=hidden id="eventSize" value=")";
constexpr const char* kEventSizeEnd = R"(" size=20>)";
constexpr const char* kPopupClose = R"(</td></tr></table>)";

// ---- quick-edit popup markup ----
constexpr const char* kEditOpen =
    R"(<table class="QATable" id="popcontent" width=25% cellpadding="2" cellspacing="0" style="table-layout: auto;margin-left:1;margin-right:1">)"
    R"( <tr><td class = "PPDateCell" colspan=2 bgcolor=#EDEDEC>)";
constexpr const char* kEditRowStart = R"(<tr><td><input type=text id="entry)";
constexpr const char* kEditRowValue = R"(" class="QAEditInput" value=")";
constexpr const char* kEditRowFlag = R"(" size=60 onKeyPress="updateFlag(')";
// The x delimiter is needed because the text itself contains a closing parenthesis followed by a
// quote, which would end a plain raw string early.
constexpr const char* kEditRowEnd = R"x(')"></td></tr>)x";
constexpr const char* kChangeStart = R"(<input type="hidden" id="changeEvent)";
constexpr const char* kChangeEnd = R"(" value=0  >)";
constexpr const char* kLengthStart = R"(<input type="hidden" id="Eventlen)";
constexpr const char* kLengthEnd = R"(">)";
constexpr const char* kSaveButtonStart =
    R"(<tr><td align=center><input id = "buttonid" type = button class ="PopBtn" value = "Save" onclick=saveEvent(")";
constexpr const char* kCancelButton =
    R"(<input id = "buttonid" type = button class ="PopBtn" value = "Cancel" onclick=closeeditPop()>)";
constexpr const char* kEditClose = R"(" size=20></td></tr></table>)";

constexpr const char* kListItem = "ListMakerItem";
constexpr const char* kNoKey = "NOKEY";

// The day of vdate ("month/day/year") for the month view.
struct PopupDay {
  int day = 0, month = 0, year = 0;
};

PopupDay readDay(const Value& vdate) {
  const std::string& text = vdate.asString();
  const std::size_t first = text.find('/');
  const std::size_t second = first == std::string::npos ? first : text.find('/', first + 1);
  if (second == std::string::npos) throw ValueError("the day is not month/day/year: " + text);
  const int64_t month = Value(text.substr(0, first)).toInt();
  const int64_t day = Value(text.substr(first + 1, second - first - 1)).toInt();
  const int64_t year = Value(text.substr(second + 1)).toInt();
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1 || year > 9999) {
    throw ValueError("the day is out of range: " + text);
  }
  return PopupDay{static_cast<int>(day), static_cast<int>(month), static_cast<int>(year)};
}

bool notBlank(const std::string& text) { return !trim(text).empty(); }

}  // namespace

Value Htmlrender::CalendarDisplayPopup(const Value& userName, const Value& vdate, const Value& filters,
                                       const Value& appUser, const Value& userColor,
                                       const Value& dateStrFormt) {
  return guarded(log_App.sink(), kPopupError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const PopupDay day = readDay(vdate);
    state_.set(userName, appUser, userColor);
    const std::vector<Occurrence> entries = popupDay(state_.selUser, day.day, day.month, day.year);
    const std::string date = htmlEscape(vdate.asString());

    std::string html = kPopupOpen + htmlEscape(dateStrFormt.str()) + kDateCellClose;
    std::size_t count = 0;
    for (const Occurrence& entry : entries) {
      records::readEntry(log_App.sink(), kPopupName, entry.fields, [&]() REQUIRES(odb::storeMutex()) {
        const std::string p = std::to_string(count);
        const std::string id = htmlEscape(idOf(entry));
        std::string row = kEntryRowStart + id + kEntryRowType + htmlEscape(typeOf(entry)) + kEntryRowName +
                          p + kEntryRowEnd;
        std::string time;
        if (const std::optional<std::string> start = entry.startTime()) {
          time = *start;
          const std::string end = entry.endTime().value_or("");
          if (notBlank(end)) time += " - " + end;
        }
        time = htmlEscape(time);
        const bool holiday = entry.holidayNumber();
        const bool shared = membersOf(entry).size() > 1;
        if (shared || holiday) {
          const std::string cls = holiday ? "calHoliday" : "calDefUserData";
          const std::string name = htmlEscape(titleOf(entry));
          row += kTimeCellStart + cls + kClassEnd + "<b>" + time + kCellEnd;
          row += kNameCellStart + cls + kClassEnd + "<b>" + name + kCellEnd;
        } else {
          const std::string colour = state_.getUserColor(membersOf(entry));
          row += kTimeCellStart + std::string("calDefUserData") + kColourStart + colour + kBoldOpen + time +
                 kCellEnd;
          if (const std::optional<std::string> title = entry.title()) {
            row += kNameCellStart + std::string("calDefUserData") + kColourStart + colour + kBoldOpen +
                   htmlEscape(*title) + kCellEnd;
          }
        }
        row += kHiddenIdStart + p + kHiddenIdValue + id + kHiddenIdEnd + "</tr>";
        html += row;
        ++count;
      });
    }
    html += kQuickAdd;
    html += kHelpRow;
    html += kQuickAddFieldStart + date + kQuickAddFieldEnd;
    html += kButtonsOpen;
    if (count > 0) html += kQuickEditButtonStart + date + kCallEnd;
    html += kCloseButtons + date + kCallEnd;
    html += kEventSizeStart + std::to_string(count) + kEventSizeEnd;
    html += kPopupClose;
    return formArray(html);
  });
}

std::string Htmlrender::quickAddText(const Occurrence& entry, const Value& keys) const {
  std::string text = titleOf(entry) + ",";
  const std::string schedule = entry.freeFormSchedule();
  std::string time;
  const std::string start = startTimeText(entry);
  if (notBlank(start)) {
    time = start;
    const std::string end = entry.endTime().value_or("");
    if (notBlank(end)) time += "-" + end;
  }
  if (!schedule.empty() && !time.empty()) {
    text += schedule + ";" + time;
  } else {
    text += schedule.empty() ? time : schedule;
  }
  const std::vector<std::string> members = membersOf(entry);
  for (std::size_t i = 0; i < members.size(); ++i) text += (i == 0 ? "," : ";") + members[i];
  if (entry.type().value_or("") == kListItem) {
    const std::string category = entry.category();
    if (!category.empty() && keys.isMap()) {
      if (const Value* key = keys.asMap()->find(Value(category))) text += "|" + key->str();
    }
    std::string flags;
    const std::pair<std::optional<std::string>, char> kFlags[] = {
        {entry.reminder(), 'r'}, {entry.carryoverFlag(), 'c'}, {entry.trackFlag(), 't'}};
    for (const auto& [mark, letter] : kFlags) {
      if (!Occurrence::isSet(mark)) continue;
      flags += flags.empty() ? "\\" : ",";
      flags += letter;
    }
    text += flags;
    const std::string details = entry.details();
    if (!details.empty()) text += "++" + details + "++";
  }
  return text;
}

Value Htmlrender::CalendarDisplayEditPopup(const Value& userName, const Value& vdate, const Value& filters,
                                           const Value& dateStrFormt) {
  return guarded(toConsole, kEditPopupError, [&]() -> Value {
    const PopupDay day = readDay(vdate);
    // A member list the popup cannot read is a failure, not another day's entries.
    const std::vector<Occurrence> entries = popupDay(textList(userName), day.day, day.month, day.year);
    std::string html = kEditOpen + htmlEscape(dateStrFormt.str()) + kDateCellClose + kHelpRow;
    Value shown = Value::newList();
    Value keys;  // list name -> short key, read once for the day's list items
    bool keysRead = false;
    for (const Occurrence& entry : entries) {
      records::readEntry(log_App.sink(), kEditPopupName, entry.fields, [&]() REQUIRES(odb::storeMutex()) {
        if (!keysRead && entry.type().value_or("") == kListItem) {
          keys = calendar_.getKeyCategory();
          if (keys.isString() && keys.asString() == kNoKey) keys = Value();
          keysRead = true;
        }
        const std::string p = std::to_string(shown.asList()->size());
        const std::string text = quickAddText(entry, keys);
        std::string row =
            kEditRowStart + p + kEditRowValue + htmlEscape(text) + kEditRowFlag + p + kEditRowEnd;
        row += kHiddenIdStart + p + kHiddenIdValue + htmlEscape(idOf(entry)) + kHiddenIdEnd;
        row += kChangeStart + p + kChangeEnd;
        row += kLengthStart + p + kHiddenIdValue + std::to_string(utf8Length(text)) + kLengthEnd;
        html += row;
        shown.asList()->append(entry.fields);
      });
    }
    html += kSaveButtonStart + htmlEscape(vdate.asString()) + kCallEnd + kCancelButton;
    html += kEventSizeStart + std::to_string(shown.asList()->size()) + kEditClose;
    return Value::newList({Value(html), shown});
  });
}

}  // namespace domivo::handler::html
