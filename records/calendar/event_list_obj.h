// EventListObj: the event container (root key "Events"): every calendar entry by identifier, the
// items of each family list in display order, and the completion percentage of the last day query.
//
// Invariant: each record held in a categoryList list is the same record object that eventList holds
// under its identifier. Journal entries are keyed by their identifier number, every other entry by its
// identifier text.
#pragma once

#include <cstdint>
#include <memory>

#include "base/record.h"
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
};

using EventListPtr = std::shared_ptr<EventListObj>;

}  // namespace domivo::records
