/*
 * Stores page details in a map by key, replacing any earlier entry and marking the record changed.
 */
#include "records/setup/setup_page_list_obj.h"

namespace domivo::records {

SetupPageListObj::SetupPageListObj() : Record(kClassName) { define("pageList", Value::newMap()); }

void SetupPageListObj::addPageDetail(const Value& key, Value dict) {
  pageList().asMap()->set(key, std::move(dict));
  markChanged();
}

}  // namespace domivo::records
