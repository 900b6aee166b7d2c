// The appointments' data: the appointment table's (a member's day as the table lists it, and which of a
// day's occurrences each block of the table shows and how: a checkbox row, ticked or open, or a plain
// row, for the page to format), and the appointments of chosen days within a time window.
//
// The table shows its days one after the other. A day has an "everybody" block, the occurrences whose
// member list is as long as the family, and one block per selected member, the occurrences of that
// member's own day whose member list is of another length. The page decides whose day feeds the
// everybody block; these functions only select and order.
//
// Member names are compared as the views compare them (views.h). Nothing here changes a stored
// record: the completion maps are read through const references.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "domain/calendar/occurrence.h"
#include "domain/calendar/views.h"
#include "domain/store_token.h"

namespace domivo::domain::calendar {

// The members' day as the table lists it: their day view (dayView()) in time order (orderByTime()).
// A view the event container refuses (it writes its own lines then) lists nothing. KeyError when the
// store has no event container.
DayList tableDay(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                 int year) REQUIRES(odb::storeMutex());

// One block of a day of the table.
struct TableBlock {
  std::size_t familySize = 0;  // how many members the family has
  // Takes the occurrences of exactly familySize members; otherwise those of any other number.
  bool everybody = false;
  // The lower-cased names whose completion on the day ticks a checkbox row (the whole family for the
  // everybody block, the member for their own). No names: every checkbox row is ticked.
  std::vector<std::string> completers;
  // The day as the completion lists hold it: one-based month/day/year, each part as the page wrote it.
  std::string completionDate;
};

// What a block shows of one occurrence.
struct TableRow {
  enum class Form {
    kCheckbox,  // a chore, or a list item that is tracked or carried over
    kPlain,     // any other entry with a title
    kEmpty,     // any other entry without one: a row with nothing in it
  };
  std::size_t position = 0;  // the occurrence's position in the day (its checkbox is named by it)
  Form form = Form::kPlain;
  // Checkbox rows: every completer has completed the entry on the day ("CompletedFlag": a chore or a
  // tracked item by the day's date among the member's dates, a carried-over item by any date at all).
  bool completed = false;
  // "EventID", "StartTime", "EventName" as their texts; "" when absent.
  std::string id, startTime, title;
};

struct BlockRows {
  std::vector<TableRow> rows;  // in the day's order
  // The occurrences whose member list ("UsersArray") cannot be read, one line each
  // ("appointment table"), for the caller's log.
  LeftOut leftOut;
};

// The rows of the block: the day's occurrences it takes, in order.
BlockRows blockRows(const std::vector<Occurrence>& day, const TableBlock& block);

// ---- appointments of chosen days ----

// A time window, as the page writes its two ends ("11:00a", "2:00p").
struct TimeWindow {
  std::string start, end;
};

// Whether an entry starting at start and ending at end lies in the window. Times are read as "9:30a"
// (930), "12:05a" (5), "12:15p" (1215), "1:00p" (1300), "9p" (2100): a text with "a" after its first
// character is a.m., else one with "p" is p.m. An entry without an end time (blank) lies in every
// window. The test is the page's, not an interval test:
//  - a window of two a.m. times takes an a.m. entry when the window starts in 7:00a..11:59a, at or
//    before the entry, and ends at or before the entry's end; and an entry of two p.m. times when the
//    window starts in 7:00a..11:59a;
//  - a window from a p.m. to an a.m. time takes an entry ending after the window's start;
//  - any other window takes an entry starting inside it, or one it starts inside, or one starting
//    with it.
// ValueError when a time's hour or minutes are no number, or a time compared has no marker.
bool inWindow(const TimeWindow& window, const std::string& start, const std::string& end);

// What an appointments request asks for.
struct AppointmentsRequest {
  // The day texts an appointment's "StartDate" must equal, as texts: "5/7/2003" is not "05/07/2003".
  std::vector<std::string> days;
  std::optional<TimeWindow> window;  // none: any time of the day
  // Whose appointments: an appointment one of them belongs to (compared without regard to case).
  std::vector<std::string> members;
};

// One appointment as the request answers it: the values of its field map, as the entry holds them.
struct Appointment {
  Value id;           // "EventID"
  Value startDate;    // "StartDate"
  Value startTime;    // "StartTime"
  Value endTime;      // "EndTime"
  Value description;  // "EventDesc"
  Value members;      // a copy of "UsersArray"
};

// The appointments of one day, under the key made of their start date's year, month and day parts as
// written, without separators or padding ("5/7/2003" -> "200357").
struct AppointmentDay {
  std::string key;
  std::vector<Appointment> appointments;  // in the container's order
};

// What went wrong while answering, in the order it happened, for the caller's log.
struct AppointmentsNote {
  enum class Kind {
    kLeftOut,       // an entry that cannot be read (entry_walk.h, "appointments"): the line itself
    kWindowFailed,  // a time the window test could not read: describe() of its failure
  };
  Kind kind;
  std::string text;
};

struct Appointments {
  std::vector<AppointmentDay> days;  // in the order their first appointment was found
  std::vector<AppointmentsNote> notes;
};

// The appointments ("SimpleEntry" entries) of the members on the days, each once (by its "EventID"),
// in the window. An appointment whose window test fails is not included. KeyError when the store has
// no event container.
Appointments appointmentsOn(const StoreToken& store, const AppointmentsRequest& request)
    REQUIRES(odb::storeMutex());

}  // namespace domivo::domain::calendar
