#include "domain/calendar/appointments.h"

#include <utility>

#include "base/errors.h"
#include "domain/calendar/time_order.h"
#include "records/calendar/entry_walk.h"

namespace domivo::domain::calendar {
namespace {

// What the occurrences a block cannot read name it as (records/calendar/entry_walk.h).
constexpr const char* kTableName = "appointment table";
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

}  // namespace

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
