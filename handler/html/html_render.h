// "handler.Htmlrender": the calendar as ready-made HTML for the browser client: the month page and its
// print view (month_page.cpp), the day popup and quick-edit popup (day_popups.cpp) and the day planner
// (day_planner.cpp).
//
// The handler holds no records: a month's and a day's occurrences come from the calendar's domain
// views (domain/calendar/views.h), already in time order where a page lists a day; the list keys from
// the calendar handler and the display preferences from the set-up handler's page store, both reached
// through their public headers and outliving this handler. The operations read the client's values,
// call the domain with them and write the lines of what it left out to the application log.
//
// Every text taken from the family's data (titles, times, member names, list keys, details) is
// HTML-escaped where it goes into markup, and colours are inserted only in a safe form (html_text.h),
// so an entry's title shows as typed and never runs as markup in the family's browser.
//
// Failure convention: each page operation catches its own failures, writes "kind ==> text" and its
// error line to the application log and answers nothing; a page whose member list, month, year or
// day it cannot read fails the same way rather than showing a page of other data.
//
// Thread rule: operations run on the request server's thread with odb::storeMutex() held by the
// dispatcher; the page state relies on that and has no lock of its own.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "domain/calendar/occurrence.h"
#include "domain/calendar/views.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/handler.h"
#include "handler/html/page_state.h"
#include "handler/setup/setup_handler.h"

namespace domivo::handler::html {

// How many entries a day cell shows and how long each may be.
struct DisplayPreferences {
  int64_t noEntcw = 5;  // entries per day in today's week
  int64_t noChr = 15;   // characters per entry
  int64_t noEntow = 3;  // entries per day in other weeks
};

class Htmlrender : public Handler {
 public:
  Htmlrender(calendar::CalendarHandler& calendar, setup::SetupHandler& setup);

  // REQUIRES: odb::storeMutex() held.
  Value processRequest(const std::string& methodName, const Value& args) REQUIRES(odb::storeMutex()) override;

  // ---- pages (REQUIRES: odb::storeMutex() held) ----
  // The month grid as HTML pieces (formArray).
  Value CalendarDisplay(const Value& userName, const Value& month, const Value& year, const Value& filters,
                        const Value& appUser, const Value& userColor, const Value& stDay,
                        const Value& monthDays, const Value& currDate) REQUIRES(odb::storeMutex());
  // The printable month grid: every entry whole, no limits.
  Value CalendarPrint(const Value& userName, const Value& month, const Value& year, const Value& filters,
                      const Value& stDay, const Value& monthDays, const Value& appUser,
                      const Value& userColor) REQUIRES(odb::storeMutex());
  // The day's entries with the quick-add field and buttons, as HTML pieces.
  Value CalendarDisplayPopup(const Value& userName, const Value& vdate, const Value& filters,
                             const Value& appUser, const Value& userColor, const Value& dateStrFormt)
      REQUIRES(odb::storeMutex());
  // [HTML, list of the day's entry maps in shown order]: one editable quick-add line per entry.
  Value CalendarDisplayEditPopup(const Value& userName, const Value& vdate, const Value& filters,
                                 const Value& dateStrFormt) REQUIRES(odb::storeMutex());
  // {"0": today's HTML, "1": tomorrow's HTML, "2": today's task entry maps}.
  Value getDayPlannerDisplay(const Value& today, const Value& nextday, const Value& appUser,
                             const Value& userColor) REQUIRES(odb::storeMutex());

  // The display preferences: the stored ones read over the defaults (REQUIRES: lock held).
  DisplayPreferences readPreferences() REQUIRES(odb::storeMutex());
  const PageState& pageState() const REQUIRES(odb::storeMutex()) { return state_; }

 private:
  struct Grid;
  std::string monthHtml(const Grid& grid);
  // Writes the lines of the occurrences a domain view left out to the application log.
  void writeLeftOut(const domain::calendar::LeftOut& leftOut);
  // The day's occurrences of the members' month view, in time order (a popup's day).
  std::vector<domain::calendar::Occurrence> popupDay(const std::vector<std::string>& members, int day,
                                                     int month, int year);
  // The quick-add line of one entry; keys: the list name -> short key map, or nothing.
  std::string quickAddText(const domain::calendar::Occurrence& entry, const Value& keys) const;
  // The members' day view of the planner's day, in time order.
  std::vector<domain::calendar::Occurrence> plannerDay(const Value& dayArgs, std::string& dateText);
  std::string plannerToday(const Value& today, Value& tasks);
  std::string plannerTomorrow(const Value& nextday);
  // The member colour for the day planner: "black" (after an error line) when the rule fails or the
  // entry has no members.
  std::string plannerColour(const std::optional<std::vector<std::string>>& users) REQUIRES(odb::storeMutex());

  static const MethodTable<Htmlrender>& table();

  // ---- constant after construction ----
  calendar::CalendarHandler& calendar_;
  setup::SetupHandler& setup_;

  // ---- has its own synchronization ----
  applog::Log log_App;

  // ---- request-thread state (guarded by odb::storeMutex()) ----
  PageState state_ GUARDED_BY(odb::storeMutex());
};

}  // namespace domivo::handler::html
