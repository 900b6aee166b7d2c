// The appointment table's data: a member's day as the table lists it, and which of a day's occurrences
// each block of the table shows and how (a checkbox row, ticked or open, or a plain row), for the page
// to format.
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
                 int year);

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

}  // namespace domivo::domain::calendar
