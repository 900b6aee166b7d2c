/*
 * Keeps a map of categories by key, along with the record type that describes one list. Category
 * starts with an empty map and edits it in place, so addlist and removelist call markChanged
 * themselves when an entry was really added or removed.
 */
#include "records/lists/category.h"

#include <iostream>
#include <utility>

namespace domivo::records {

namespace {
constexpr const char* kNoSuchCategory = "no such category";
}  // namespace

// Defines only the seven text fields and leaves isShared, isPublisher and updateAuto undefined,
// which is why toDict goes through presentFieldMap and not fieldMap.
CategoryItem::CategoryItem(StoredForm) : Record(kClassName) {
  for (const char* field :
       {"listName", "listShortName", "Keywords", "publisher", "coPublisher", "listType", "listNotes"}) {
    define(field, "");
  }
}

CategoryItem::CategoryItem(Value listName, Value listShortName, Value Keywords, Value publisher,
                           Value coPublisher, Value listType, Value listNotes, Value isShared,
                           Value isPublisher, Value updateAuto)
    : Record(kClassName) {
  define("listName", std::move(listName));
  define("listShortName", std::move(listShortName));
  define("Keywords", std::move(Keywords));
  define("publisher", std::move(publisher));
  define("coPublisher", std::move(coPublisher));
  define("listType", std::move(listType));
  define("listNotes", std::move(listNotes));
  define("isShared", std::move(isShared));
  define("isPublisher", std::move(isPublisher));
  define("updateAuto", std::move(updateAuto));
}

std::shared_ptr<CategoryItem> CategoryItem::storedDefault() {
  return std::shared_ptr<CategoryItem>(new CategoryItem(StoredForm{}));
}

Value CategoryItem::toDict() const {
  return presentFieldMap(*this, {{"listName", "listName"},
                                 {"listShortName", "listShortName"},
                                 {"Keywords", "Keywords"},
                                 {"publisher", "publisher"},
                                 {"coPublisher", "coPublisher"},
                                 {"listType", "listType"},
                                 {"listNotes", "listNotes"},
                                 {"isShared", "isShared"},
                                 {"isPublisher", "isPublisher"},
                                 {"updateAuto", "updateAuto"}});
}

Category::Category() : Record(kClassName) { define("list", Value::newMap()); }

// The first entry wins: adding "Food" twice returns at the has check the second time, keeps the
// first object and does not mark the record as changed.
void Category::addlist(const Value& category, Value categoryObj) {
  const MapPtr& lists = list().asMap();
  if (lists->has(category)) return;
  lists->set(category, std::move(categoryObj));
  markChanged();
}

// For a key that is not there, the map stays as it is and a message goes to standard output. The
// caller gets no result that tells the two cases apart.
void Category::removelist(const Value& category) {
  if (list().asMap()->erase(category)) {
    markChanged();
  } else {
    std::cout << kNoSuchCategory << std::endl;
  }
}

}  // namespace domivo::records
