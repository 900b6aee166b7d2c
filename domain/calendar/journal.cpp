#include "domain/calendar/journal.h"

#include "base/errors.h"
#include "odb/root_keys.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_list_obj.h"
#include "records/root_keys.h"

namespace domivo::domain::calendar {
namespace {

// What the occurrences left out of the view name it as (records/calendar/entry_walk.h): the name the
// container's query gives the entries it leaves out, so the log reads the same for the same entry.
constexpr const char* kJournalName = "journal view";
constexpr const char* kAllFilter = "all";  // the query's filter, accepted and ignored

records::EventListPtr eventContainer(const StoreToken&) REQUIRES(odb::storeMutex()) {
  const auto root = odb::storeRoot();
  if (!root->has_key(records::kEvents)) throw KeyError("'Events'");
  return root->getItem(records::kEvents).as<records::EventListObj>();
}

}  // namespace

DayList journalDay(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                   int year) {
  Value names = Value::newList();
  for (const std::string& m : members) names.asList()->append(Value(m));
  const Value answer = eventContainer(store)->getJournalForDateAndFilter(names, Value(day), Value(month),
                                                                         Value(year), Value(kAllFilter));
  if (!answer.isList()) throw ValueError("the journal view failed");
  DayList view;
  const FailureSink sink = [&view](const std::string& line) { view.leftOut.push_back(line); };
  const ValueList& maps = *answer.asList();
  for (const Value& fields : maps) {
    records::readEntry(sink, kJournalName, fields,
                       [&] { view.occurrences.push_back(readOccurrence(fields)); });
  }
  return view;
}

}  // namespace domivo::domain::calendar
