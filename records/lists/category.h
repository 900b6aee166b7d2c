// The registry of family-list definitions (root key "listEvents") and its entries.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

// One list definition. All fields are texts.
class CategoryItem : public Record {
 public:
  static constexpr const char* kClassName = "CategoryItem";

  CategoryItem(Value listName, Value listShortName, Value Keywords, Value publisher, Value coPublisher,
               Value listType, Value listNotes, Value isShared, Value isPublisher, Value updateAuto = "No");

  // The instance a stored definition is loaded over: one stored before "isShared", "isPublisher" and
  // "updateAuto" existed has no such fields, and its field map leaves those keys out.
  static std::shared_ptr<CategoryItem> storedDefault();

  DOMIVO_RECORD_FIELD(listName, ListName)
  DOMIVO_RECORD_FIELD(listShortName, ListShortName)  // the short key the list can be found under
  DOMIVO_RECORD_FIELD(Keywords, Keywords)
  DOMIVO_RECORD_FIELD(publisher, Publisher)
  DOMIVO_RECORD_FIELD(coPublisher, CoPublisher)
  DOMIVO_RECORD_FIELD(listType, ListType)  // e.g. "Private"
  DOMIVO_RECORD_FIELD(listNotes, ListNotes)
  DOMIVO_RECORD_FIELD(isShared, IsShared)  // "Yes" once published
  DOMIVO_RECORD_FIELD(isPublisher, IsPublisher)
  DOMIVO_RECORD_FIELD(updateAuto, UpdateAuto)

  // The field map, keyed by the field names themselves; fields the record lacks are left out.
  Value toDict() const;

 private:
  struct StoredForm {};
  explicit CategoryItem(StoredForm);
};

// The registry: list name -> CategoryItem.
class Category : public Record {
 public:
  static constexpr const char* kClassName = "Category";

  Category();

  DOMIVO_RECORD_FIELD(list, List)

  // Stores the definition only when the name is absent; an existing definition is kept.
  void addlist(const Value& category, Value categoryObj);
  // Removes the definition; writes "no such category" to standard output when there is none.
  void removelist(const Value& category);
};

}  // namespace domivo::records
