// SetupPageListObj: the set-up page store, kept in the root map under "Setup".
//
// pageList maps a page name to its page detail (what the page last saved, so it can be shown again
// filled in) and a page name followed by "Event" to the identifiers of the calendar entries that page's
// last save created ("HolidayEvent" for the holiday entries). Entries are replaced by the next save of
// the same page and never removed.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

class SetupPageListObj : public Record {
 public:
  static constexpr const char* kClassName = "SetupPageListObj";

  SetupPageListObj();

  DOMIVO_RECORD_FIELD(pageList, PageList)  // map: page name -> page detail

  // Sets the entry under key and marks the record changed.
  void addPageDetail(const Value& key, Value dict);
};

using SetupPageListPtr = std::shared_ptr<SetupPageListObj>;

}  // namespace domivo::records
