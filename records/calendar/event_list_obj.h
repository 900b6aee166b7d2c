// EventListObj: the event container (root key "Events"): every calendar entry by identifier, the
// items of each family list in display order, and the completion percentage of the last day query.
//
// Invariant: each record held in a categoryList list is the same record object that eventList holds
// under its identifier. Journal entries are keyed by their identifier number, every other entry by its
// identifier text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/record.h"
#include "odb/store.h"
#include "records/record_fields.h"

namespace domivo::records {

class EventListObj : public Record {
 public:
  static constexpr const char* kClassName = "EventListObj";

  EventListObj();

  DOMIVO_RECORD_FIELD(eventList, EventList)        // identifier -> entry record
  DOMIVO_RECORD_FIELD(categoryList, CategoryList)  // list name -> ordered list of ListMakerItem
  DOMIVO_RECORD_FIELD(perc, Perc)                  // floating-point percentage

  // Stores the record under key, replacing any record held there.
  void addEvent(const Value& key, Value record);
  // Adds the record to the named list: appended when posInd is -1, else inserted before posInd (as a
  // list insert does: past the end appends, negative counts from the end). A list that does not exist
  // is created holding only the record, whatever posInd says.
  void addCategoryList(const Value& category, Value record, int64_t posInd);
  // Removes the named list if present; its records stay in eventList.
  void removeCategoryList(const Value& category);
  Value getPercentage() const { return perc(); }

  // Identifiers are time values; a new entry must never take one that names a stored entry (storing
  // there would replace it). The step between the identifiers of one request:
  static constexpr double kIdentifierStep = 0.01;
  // The time value t, stepped by kIdentifierStep until no entry is stored under its identifier text
  // (or, for journal entries, its number) and `taken`, when given, does not claim its text either.
  // ValueError for a text that is taken and is not a number.
  Value freeTimeValue(Value t, const std::function<bool(const std::string&)>& taken = {}) const;

  // ---- queries (event_queries.cpp) ----
  // Month, year and day arrive as the clients send them (text or integer, with or without leading
  // zeros: the day and journal views compare the requested day with occurrence dates as dates).
  // Queries change nothing stored except the day view's `perc` and the completion entries it fills in
  // for members without one (in memory; the next commit of any operation stores them). An entry a
  // view cannot read is left out of its answer with one log line (entry_walk.h); a request naming no
  // month or day fails the whole view.

  // The occurrences of one entry's field map in the month; singDay is accepted and ignored. An entry
  // that cannot be expanded is logged and yields none.
  Value processDateRange(const Value& month, const Value& year, const Value& evtHash,
                         const Value& singDay = Value()) REQUIRES(odb::storeMutex());
  // The dates (MM/DD/YYYY texts) the date script yields for a free-form expression in the month.
  Value processDateManip(const Value& month, const Value& year, const Value& freeformat,
                         const std::string& method = "ParseDateString") REQUIRES(odb::storeMutex());
  // Month view: the field maps and occurrences of the members' entries in the month.
  Value getEventsByDateAndFilter(const Value& userArray, const Value& month, const Value& year,
                                 const Value& filter) REQUIRES(odb::storeMutex());
  // Day view: the members' entries on the day, with open carry-over items; sets perc.
  Value getEventsForDateAndFilter(const Value& userArray, const Value& date, const Value& month,
                                  const Value& year, const Value& filter) REQUIRES(odb::storeMutex());
  // The members' journal entries on the day.
  Value getJournalForDateAndFilter(const Value& userArray, const Value& date, const Value& month,
                                   const Value& year, const Value& filter) REQUIRES(odb::storeMutex());

  // The query sketch: one compact line per entry (its kind and the days it can touch), so a query
  // passes over the entries outside its month without reading the records themselves. Built by the
  // first query; after changes, the next query reads again only the lines of the records marked since
  // (Record::markedSince), and matches the entries with the lines when the container itself was
  // marked. So every change must mark what it changed, as the store needs anyway: a changed list or
  // map held in a field marks its holder. Transient, never stored. Guarded by the store lock, like
  // the records it is read from.
  struct QuerySketch;
  // For tests and benchmarks: how many entry lines the sketch has read from their records so far.
  uint64_t sketchLinesRead() const REQUIRES(odb::storeMutex());

 private:
  const QuerySketch& sketch() const REQUIRES(odb::storeMutex());
  bool sketchIsCurrent() const REQUIRES(odb::storeMutex());

  mutable std::shared_ptr<QuerySketch> sketch_ GUARDED_BY(odb::storeMutex());
};

using EventListPtr = std::shared_ptr<EventListObj>;

}  // namespace domivo::records
