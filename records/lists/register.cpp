// The family lists' record classes: list items, the registry of list definitions, the short keys.
#include "records/lists/category.h"
#include "records/lists/list_maker_item.h"
#include "records/lists/list_map_obj.h"
#include "records/registry.h"

namespace domivo::records {

void registerListRecords() {
  addRecordClass(ListMakerItem::kClassName, [] { return ListMakerItem::storedDefault(); });
  addDefaultRecordClass<Category>();
  addRecordClass(CategoryItem::kClassName, [] { return CategoryItem::storedDefault(); });
  addDefaultRecordClass<listMapObj>();
}

}  // namespace domivo::records
