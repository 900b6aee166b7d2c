// The month page and its print view: a grid of up to six weeks, Sunday first, each day cell holding
// the day's entries in the calendar's order.
#include <array>

#include "base/pieces.h"
#include "base/text.h"
#include "handler/html/entry_fields.h"
#include "handler/html/html_render.h"
#include "records/calendar/entry_walk.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kMonthError = "error :    class   Htmlrender;method    CalendarDisplay";
// What the entries left out of a page name as the page (records/calendar/entry_walk.h).
constexpr const char* kMonthPageName = "month page";
constexpr const char* kPrintPageName = "print page";

// The index is the grid column and also the scale of stDay, so Sunday has to stay at 0.
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// ---- month page markup ----
constexpr const char* kTableOpen = R"(<table height=100% width=100% cellspacing=1>)";
constexpr const char* kHeadOpen = R"(<thead><tr class="daynames" height=30>)";
constexpr const char* kSundayHead = R"(<th class ="weekend">Sunday</th>)";
constexpr const char* kWeekdayHeadOpen = R"(<th class = "name">)";
constexpr const char* kSaturdayHead = R"(<th class = "weekend">Saturday</th>)";
constexpr const char* kHeadClose = R"(</tr></thead><tbody>)";
constexpr const char* kTodayRowOpen = R"(<tr class="daysrow" height=30%>)";
constexpr const char* kRowOpen = R"(<tr class="daysrow" >)";
constexpr const char* kCellOpenStart = R"(<td id="Main" class=")";
constexpr const char* kCellOpenEnd = R"(" style="border:1px solid" nowrap>)";
constexpr const char* kDayTableOpen =
    R"(<table id=events border="0" width="100%" height="100%" cellpadding="0" cellspacing="0" tableLayout="auto" onclick=getSeldate(")";
constexpr const char* kDayNumberOpen = R"(<td id="date" class="daynumber" valign="top">)";
constexpr const char* kSharedFont = R"(<font  class="calDefUserData">)";
constexpr const char* kSharedHolidayFont = R"(<font  class="calHoliday">)";
// Ends right after "color:" in an unquoted attribute, so the colour must hold no space or ">";
// PageState::set passes each colour through safeColour before it can get here.
constexpr const char* kMemberFontStart = R"(<font class="calDefUserData" style=color:)";
constexpr const char* kMemberFontEnd = R"(>)";
constexpr const char* kMemberHolidayFont = R"(<font class="calHoliday">)";
constexpr const char* kMore = R"(<font class="calHoliday">...</font>)";

// ---- print page markup ----
constexpr const char* kPrintTableOpen =
    R"(<table height=100% width=100% cellspacing=2 cellpadding=2  style="border:1px solid #000">)";
constexpr const char* kPrintHeadOpen = R"(<tr  height=30 >)";
constexpr const char* kPrintSundayHead = R"(<td style="border:1px solid #000">Sunday</td>)";
constexpr const char* kPrintDayHeadOpen = R"(<td  align="center" style="border:1px solid #000">)";
constexpr const char* kPrintHeadClose = R"(</tr><tbody>)";
constexpr const char* kPrintRowOpen = R"(<tr class="daysrow">)";
constexpr const char* kPrintCellOpen = R"(<td id="Main" class="selected" style="border:1px solid" >)";
constexpr const char* kPrintDayTableOpen =
    R"(<table id=events border="0" width="100%" height="100%" cellpadding="2" cellspacing="2" tableLayout="auto" onclick=getSeldate(")";
constexpr const char* kPrintDayNumberOpen = R"(<td id="date" class="daynumber" align="right" valign="top">)";
constexpr const char* kPrintSharedFont = R"(<font  class="calDefUserData" size="-1">)";
constexpr const char* kPrintSharedHolidayFont = R"(<font  class="calHoliday" size="-1">)";
constexpr const char* kPrintMemberFontEnd = R"( size="-1">)";
constexpr const char* kPrintMemberHolidayFont = R"(<font class="calHoliday" size="-1">)";

// ---- shared by both ----
constexpr const char* kDayTableOpenEnd = R"(") >)";
constexpr const char* kBlankCell =
    R"(<table id=events border="0" width="100%" height="100%" cellpadding="0" cellspacing="0" tableLayout="auto" onclick=getSeldate("") ><tr><td></td>)";
constexpr const char* kActivityOpen = R"(<tr ><td id="activity" height="50" width="70%" valign="top" >)";
// Closes the inner row, the day table and the outer cell. Blank and day cells both end with it, so
// both openings must leave exactly these three elements open.
constexpr const char* kCellClose = R"(</tr></table></td>)";
constexpr const char* kFontClose = R"(</font><br>)";
constexpr const char* kTableClose = R"(</tbody></table>)";

// Six rows are enough for any accepted input: 31 days after 6 leading blanks fill 37 of the 42
// cells.
constexpr int kMaxRows = 6;
constexpr int64_t kPastDayLimit = 2;

// A number the page needs, within [lo, hi]; ValueError otherwise.
int64_t numberIn(const Value& v, int64_t lo, int64_t hi, const char* what) {
  const int64_t n = v.toInt();
  if (n < lo || n > hi) throw ValueError(std::string(what) + " out of range: " + v.str());
  return n;
}

// The month or year as the client sent it, for the day's date text.
std::string sentText(const Value& v) { return std::string(trim(v.str())); }

// The entry's text: time and title, trimmed. An entry without a time (no "StartTime", or a blank
// one) shows its title alone.
std::string entryText(const Occurrence& entry) {
  // With a start of "10:00" and the title "Dentist" the result is "10:00 - Dentist"; with a blank
  // start it is "Dentist", without the dash.
  const std::string start = startTimeText(entry);
  const std::string name = textTitleOf(entry);
  const std::string joined = !trim(start).empty() ? start + " - " + name : start + name;
  return std::string(trim(joined));
}

}  // namespace

// Everything monthHtml needs for one page. CalendarDisplay fills all of it but the print flag;
// CalendarPrint leaves the today fields and preferences at their defaults, so current stays false
// and no row counts as today's.
struct Htmlrender::Grid {
  bool print = false;
  std::string monthText, yearText;  // as the client sent them, for the day's date text
  int64_t month = 0, year = 0, stDay = 0, monthDays = 0;
  bool hasToday = false;  // the month page: today's date was given
  int64_t todayMonth = 0, todayDay = 0, todayYear = 0, todayRow = -1;
  bool current = false;  // the shown month is today's month
  DisplayPreferences prefs;
  domain::calendar::MonthView view;  // each day's occurrences in time order
};

// Writes the heading and then the grid row by row, numbering the days as it goes. It trusts the
// ranges checked by its callers and needs state_ set beforehand, because the member colours come
// from there.
std::string Htmlrender::monthHtml(const Grid& g) {
  std::string html;
  html.reserve(16384);
  if (g.print) {
    html += kPrintTableOpen;
    html += kPrintHeadOpen;
    html += kPrintSundayHead;
    for (std::size_t d = 1; d < kDayNames.size(); ++d)
      html += std::string(kPrintDayHeadOpen) + kDayNames[d] + "</td>";
    html += kPrintHeadClose;
  } else {
    html += kTableOpen;
    html += kHeadOpen;
    html += kSundayHead;
    // Stops before Saturday, which has its own weekend heading; the print heading above has no
    // such case and runs to the end of the names.
    for (std::size_t d = 1; d < 6; ++d) html += std::string(kWeekdayHeadOpen) + kDayNames[d] + "</th>";
    html += kSaturdayHead;
    html += kHeadClose;
  }

  const FailureSink sink = log_App.sink();
  int64_t placed = 0;  // days placed so far
  // Ends as soon as the last day is placed, so the number of rows varies: 28 days starting on
  // Sunday take 4 rows, 31 days starting on Saturday take 6.
  for (int row = 0; row < kMaxRows && placed < g.monthDays; ++row) {
    const bool todayRow = g.current && row == g.todayRow;
    html += g.print ? kPrintRowOpen : (todayRow ? kTodayRowOpen : kRowOpen);
    for (int col = 0; col < 7; ++col) {
      // With stDay 3, columns 0 to 2 of the first row are blank and day 1 falls in column 3. After
      // the last day the rest of its row is blank too, which keeps every row at seven cells.
      const bool blank = (row == 0 && col < g.stDay) || placed >= g.monthDays;
      // Counts the days before this cell, so the cell's own day number is n + 1.
      const int64_t n = placed;
      std::string cls = "selected";
      if (!g.print) {
        // Today has to be tested before the past: the last comparison below is todayDay > n, which
        // also holds for today itself. On the 10th, the cell with n = 9 is today and the one with
        // n = 8 is past.
        if (g.current && g.todayDay == n + 1) {
          cls = "selected";
        } else if (g.todayYear > g.year || (g.todayYear == g.year && g.todayMonth > g.month) ||
                   (g.todayYear == g.year && g.todayMonth == g.month && g.todayDay > n)) {
          cls = "prevDate";
        } else {
          cls = (col == 0 || col == 6) ? "weekend" : "day";
        }
      }
      html += g.print ? std::string(kPrintCellOpen) : kCellOpenStart + cls + kCellOpenEnd;
      if (blank) {
        html += kBlankCell;
        html += kCellClose;
        continue;
      }
      // Only cells that hold a day advance the counter; blank cells have already moved on.
      const int64_t day = ++placed;
      const std::string dayText = std::to_string(day);
      html += g.print ? kPrintDayTableOpen : kDayTableOpen;
      // The date handed to getSeldate keeps the month and year as the client spelled them: "3",
      // day 14 and "2024" give 3/14/2024.
      html += htmlEscape(g.monthText + "/" + dayText + "/" + g.yearText);
      html += kDayTableOpenEnd;
      html += kActivityOpen;

      // The order of the cases decides: today's row wins over a past day. With the default
      // preferences a past day in today's week shows up to 5 entries, one in an earlier week 2,
      // and a day in a later week 3. The print view has -1, meaning no limit.
      const int64_t limit = g.print             ? -1
                            : todayRow          ? g.prefs.noEntcw
                            : cls == "prevDate" ? kPastDayLimit
                                                : g.prefs.noEntow;
      const std::vector<Occurrence>& list = g.view.on(static_cast<int>(day));
      int64_t shown = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Occurrence& entry = list[i];
        std::string line;
        // The markup is built in line and joins the page only after the entry was read completely,
        // so an entry that fails halfway leaves no open font tag behind and does not use up the
        // day's limit.
        const bool read = records::readEntry(
            sink, g.print ? kPrintPageName : kMonthPageName, entry.fields, [&]() REQUIRES(odb::storeMutex()) {
              const bool holiday = entry.holidayNumber();
              std::string text = entryText(entry);
              // Cut first, escape afterwards: the limit then counts visible characters, and no
              // escape such as &amp; is split. At 15 characters "10:00 - Dentist appointment"
              // becomes "10:00 - Dentist".
              if (!g.print) text = std::string(utf8Prefix(text, static_cast<std::size_t>(g.prefs.noChr)));
              text = htmlEscape(text);
              const std::vector<std::string> users = membersOf(entry);
              // An entry of several members gets a shared font without a member colour, so
              // getUserColor is asked only about entries with one member or none. A holiday takes
              // the holiday font in either case.
              if (users.size() > 1) {
                line = g.print ? (holiday ? kPrintSharedHolidayFont : kPrintSharedFont)
                               : (holiday ? kSharedHolidayFont : kSharedFont);
              } else if (holiday) {
                line = g.print ? kPrintMemberHolidayFont : kMemberHolidayFont;
              } else {
                line = kMemberFontStart + state_.getUserColor(users) +
                       (g.print ? kPrintMemberFontEnd : kMemberFontEnd);
              }
              line += text;
              line += kFontClose;
            });
        if (!read) continue;
        html += line;
        ++shown;
        // The dots appear only when the list goes on: with a limit of 3, three entries show no
        // dots and four show three entries and the dots. The remaining entries are not read, so an
        // unreadable one also brings the dots.
        if (limit >= 0 && shown >= limit) {
          if (i + 1 < list.size()) html += kMore;
          break;
        }
      }
      html += "</td>";
      html += (g.print ? kPrintDayNumberOpen : kDayNumberOpen) + dayText + "</td>";
      html += kCellClose;
    }
    html += "</tr>";
  }
  html += kTableClose;
  return html;
}

Value Htmlrender::CalendarDisplay(const Value& userName, const Value& month, const Value& year,
                                  const Value& filters, const Value& appUser, const Value& userColor,
                                  const Value& stDay, const Value& monthDays, const Value& currDate) {
  return guarded(log_App.sink(), kMonthError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    Grid g;
    g.prefs = readPreferences();
    g.month = numberIn(month, 1, 12, "month");
    g.year = numberIn(year, 1, 9999, "year");
    g.stDay = numberIn(stDay, 0, 6, "first weekday");
    g.monthDays = numberIn(monthDays, 1, 31, "days of the month");
    g.monthText = sentText(month);
    g.yearText = sentText(year);
    // Splits at each slash, and what follows the last slash is always added: "3/14/2024" gives
    // "3", "14" and "2024". Text without a slash gives a single part and fails the size test
    // below; parts after the third are ignored.
    const std::vector<std::string> today = [&] {
      std::vector<std::string> parts;
      std::string_view rest = currDate.asString();
      for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;
           rest.remove_prefix(slash + 1)) {
        parts.emplace_back(rest.substr(0, slash));
      }
      parts.emplace_back(rest);
      return parts;
    }();
    if (today.size() < 3) throw ValueError("today's date is not month/day/year: " + currDate.str());
    g.todayMonth = numberIn(Value(today[0]), 1, 12, "today's month");
    g.todayDay = numberIn(Value(today[1]), 1, 31, "today's day");
    g.todayYear = numberIn(Value(today[2]), 1, 9999, "today's year");
    // Row of today counted from 0, with the leading blanks included: the 14th in a month with
    // stDay 3 gives (14 + 3 - 1) / 7 = 2, the third row. It has a meaning only while current is
    // true, since it is computed from the shown month's stDay.
    g.todayRow = (g.todayDay + g.stDay - 1) / 7;
    g.current = g.todayMonth == g.month && g.todayYear == g.year;
    // Comes after the checks of the numbers, so a request with a bad month or date leaves the
    // shared state alone, and before monthView and monthHtml, which use the selection and the
    // colours.
    state_.set(userName, appUser, userColor);
    g.view = domain::calendar::monthView(domain::StoreToken::heldByDispatcher(), state_.selUser,
                                         static_cast<int>(g.month), static_cast<int>(g.year));
    writeLeftOut(g.view.leftOut);
    return formArray(monthHtml(g));
  });
}

Value Htmlrender::CalendarPrint(const Value& userName, const Value& month, const Value& year,
                                const Value& filters, const Value& stDay, const Value& monthDays,
                                const Value& appUser, const Value& userColor) {
  // Takes the same path as CalendarDisplay without today's date and without reading the
  // preferences, since the print branches of monthHtml neither shorten texts nor limit entries.
  return guarded(log_App.sink(), kMonthError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    Grid g;
    g.print = true;
    g.month = numberIn(month, 1, 12, "month");
    g.year = numberIn(year, 1, 9999, "year");
    g.stDay = numberIn(stDay, 0, 6, "first weekday");
    g.monthDays = numberIn(monthDays, 1, 31, "days of the month");
    g.monthText = sentText(month);
    g.yearText = sentText(year);
    // Replaces the same shared state the month page uses, so the members and colours sent for
    // printing stay in force after this request.
    state_.set(userName, appUser, userColor);
    g.view = domain::calendar::monthView(domain::StoreToken::heldByDispatcher(), state_.selUser,
                                         static_cast<int>(g.month), static_cast<int>(g.year));
    writeLeftOut(g.view.leftOut);
    return formArray(monthHtml(g));
  });
}

}  // namespace domivo::handler::html
