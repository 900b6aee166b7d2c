// The calendar handler's family lists: list definitions (registry "listEvents"), short keys
// ("listMapObj") and the items of each list (the event container's entries and item orders), kept
// together.
//
// Every operation that changes more than one thing works in two phases: first it reads and checks
// every argument and looks up every record the change needs (a failure there leaves the store and
// the records in memory untouched), then it changes the records and commits once. The object store
// cannot roll back records changed in memory, so nothing may fail between the first change and the
// commit.
//
// Items are found by identifier only, never by title or time: two items of one list may share both.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/failure.h"
#include "base/text.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/calendar/list_item_values.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/event_parts.h"
#include "records/lists/category.h"
#include "records/lists/list_maker_item.h"
#include "records/lists/list_map_obj.h"
#include "records/record_ops.h"
#include "records/root_keys.h"

namespace domivo::handler::calendar {
namespace {

using records::Category;
using records::CategoryItem;
using records::EventListObj;
using records::EventObj;
using records::ListMakerItem;
using records::listMapObj;

// Texts this unit writes and answers.
constexpr const char* kSaveListEventError = "error : class  calendar handler ;method   saveListEvent ;";
constexpr const char* kDeleteListEntryError = "error : class  calendar handler ; method   deleteListEntry ;";
constexpr const char* kNoKeyLine = "no key";
constexpr const char* kNoKey = "NOKEY";
constexpr const char* kGone = "gone";
constexpr const char* kExist = "exist";
constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";
constexpr const char* kError = "error";
constexpr const char* kSubscribedPrefix = "Subscribed:";
constexpr const char* kPrivateType = "Private";
constexpr const char* kSharedYes = "Yes";
constexpr const char* kUpdateAutoDefault = "No";
constexpr const char* kNewItemId = "0";
constexpr const char* kWeekly = "1w";

// Positions of a list definition array; kDefUpdateAuto is optional.
enum DefinitionPos : size_t {
  kDefName = 0,
  kDefShortKey = 1,
  kDefKeywords = 2,
  kDefNotes = 3,
  kDefType = 4,
  kDefPublisher = 5,
  kDefCoPublisher = 6,
  kDefShared = 7,
  kDefIsPublisher = 8,
  kDefUpdateAuto = 9,
};

// Positions of a list edit description.
enum EditPos : size_t { kEditMoves = 3, kEditDefinition = 4, kEditDeleteList = 5, kEditDeletions = 6 };

// The failure convention of the list operations: the failure goes to standard output, and the
// operation answers failureAnswer (nothing unless the operation names another answer).
template <class Body>
Value onConsole(const Value& failureAnswer, Body&& body) REQUIRES(odb::storeMutex()) {
  bool failed = true;
  Value answer = guarded(sinkFor(Report::kConsole), "", [&]() REQUIRES(odb::storeMutex()) {
    Value v = body();
    failed = false;
    return v;
  });
  return failed ? failureAnswer : answer;
}

// The root record, or nullptr when the root key is absent (or holds nothing).
template <class R>
std::shared_ptr<R> recordOrNull(const Value& rootValue) {
  if (rootValue.isNone()) return nullptr;
  return rootValue.as<R>();
}

const ValueList& listArg(const Value& v) {
  if (!v.isList()) throw TypeError(std::string("a list was expected, not ") + v.kindName());
  return *v.asList();
}

// A text argument or a number's text form, trimmed of blanks.
std::string trimmedText(const Value& v) {
  if (v.isString()) return std::string(trim(v.asString()));
  if (v.isNumber() && !v.isBool()) return v.str();
  throw TypeError(std::string("a text was expected, not ") + v.kindName());
}

// An identifier as the container keys it: a text, or a number sent in place of its text.
std::string identifierText(const Value& v) {
  if (v.isString()) return v.asString();
  if (v.isNumber() && !v.isBool()) return v.str();
  throw TypeError(std::string("an identifier was expected, not ") + v.kindName());
}

const ValueMap& entriesOf(const EventListObj& events) { return *events.eventList().asMap(); }
const ValueMap& ordersOf(const EventListObj& events) { return *events.categoryList().asMap(); }

// The item order of a list, or nullptr.
ListPtr orderOf(const EventListObj& events, const Value& listName) {
  const Value* order = ordersOf(events).find(listName);
  return order == nullptr ? nullptr : order->asList();
}

// Position of the first element of order whose identifier is id, or -1.
int64_t positionOf(const ValueList& order, const Value& id) {
  const auto& items = std::as_const(order).items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].isRecord() && items[i].asRecord()->hasField("eventID") &&
        items[i].asRecord()->get("eventID") == id) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

// Removes the entry from the container (the caller marks the container changed).
void eraseEntry(EventListObj& events, const std::string& id) { events.eventList().asMap()->erase(Value(id)); }

// Removes the entries of many identifiers from the container and marks it changed. A map erase moves
// every later entry, so past a few identifiers the container is rebuilt in one pass instead.
void eraseEntries(EventListObj& events, const std::vector<std::string>& ids) {
  constexpr size_t kOneByOneUpTo = 8;
  if (ids.size() <= kOneByOneUpTo) {
    for (const auto& id : ids) eraseEntry(events, id);
    events.markChanged();
    return;
  }
  const std::set<std::string> gone(ids.begin(), ids.end());
  auto kept = std::make_shared<ValueMap>();
  for (const auto& [key, entry] : entriesOf(events)) {
    if (!key.isString() || gone.count(key.asString()) == 0) kept->set(key, entry);
  }
  events.setEventList(Value(kept));
}

// Identifiers planned for deletion in one change, so that a later step of the same change that needs
// one of them finds it gone, as it would after the deletion.
class PlannedDeletions {
 public:
  explicit PlannedDeletions(const EventListObj& events) : events_(events) {}
  // Plans the deletion of id; KeyError when the container has no such entry (or it is already planned).
  void require(const std::string& id) {
    if (!present(id)) throw KeyError("'" + id + "'");
    planned_.insert(id);
  }
  bool present(const std::string& id) const {
    return planned_.count(id) == 0 && entriesOf(events_).has(Value(id));
  }
  const std::set<std::string>& planned() const { return planned_; }

 private:
  const EventListObj& events_;
  std::set<std::string> planned_;
};

// ---- list item value arrays ----

// A checked item array, filled up to kItemPositions with the optional positions' defaults.
struct ItemArray {
  std::vector<Value> at;
  std::string id;  // the identifier text (index 4)
  bool isNew() const { return id == kNewItemId; }
};

ItemArray readItemArray(const Value& arrayValue) {
  const ValueList& array = listArg(arrayValue);
  if (array.size() < kOptionalFrom) {
    throw IndexError("a list item needs " + std::to_string(kOptionalFrom) + " values, not " +
                     std::to_string(array.size()));
  }
  ItemArray item;
  item.at.assign(array.items().begin(),
                 array.items().begin() + std::min<size_t>(array.size(), kItemPositions));
  static const Value kDefaults[] = {"", "", "0", ""};  // location, details, task flag, table identifier
  for (size_t i = item.at.size(); i < kItemPositions; ++i) item.at.push_back(kDefaults[i - kOptionalFrom]);
  if (!item.at[kMembers].isList()) throw TypeError("the member names are not a list");
  if (!item.at[kListName].isString()) throw TypeError("the list name is not a text");
  item.id = identifierText(item.at[kIdentifier]);
  return item;
}

// The identifier of an item array (the only position a deletion reads).
std::string arrayIdentifier(const Value& arrayValue) {
  const ValueList& array = listArg(arrayValue);
  return identifierText(array.at(kIdentifier));
}

// An identifier for a new item: the current time's text, or the previous identifier plus 0.01 when
// that is not smaller than the time; then stepped by 0.01 past identifiers the container holds and
// those a change retires (so one request never hands out an identifier it has just taken away).
std::string newIdentifier(const EventListObj& events, const Value& preEventID,
                          const std::set<std::string>* retired) {
  std::string id = Value(clock::now()).str();
  if (!preEventID.isNone()) {
    double previous = preEventID.toDouble();
    if (!(previous < Value(id).toDouble())) id = Value(previous + EventListObj::kIdentifierStep).str();
  }
  auto isRetired = [retired](const std::string& text) {
    return retired != nullptr && retired->count(text) != 0;
  };
  return events.freeTimeValue(Value(Value(id).toDouble()), isRetired).str();
}

// What saving one item will do, found before anything changes.
struct ItemPlan {
  ItemArray array;
  std::string id;
  Value description;
  Value exceptDates;
};

// Looks up everything saving the item needs. Changes nothing; throws on a missing stored item.
ItemPlan planItem(const EventListObj& events, ItemArray array, const Value& preEventID,
                  const std::set<std::string>* retired = nullptr) {
  ItemPlan plan;
  if (array.isNew()) {
    plan.id = newIdentifier(events, preEventID, retired);
    plan.description = array.at[kDescription];
    plan.exceptDates = Value::newList();
  } else {
    plan.id = array.id;
    const Record& stored = *entriesOf(events).get(Value(plan.id)).asRecord();
    plan.description = stored.get("eventDesc");
    plan.exceptDates = stored.get("exceptDates");
  }
  plan.array = std::move(array);
  return plan;
}

// Saves a planned item: replaces a stored one in place in its list's order, or appends a new one.
// Cannot fail. The caller commits.
Value applyItem(EventListObj& events, const ItemPlan& plan) {
  const std::vector<Value>& a = plan.array.at;
  const Value& listName = a[kListName];
  int64_t position = -1;
  if (!plan.array.isNew()) {
    // The stored item is replaced under its identifier below, keeping its place among the
    // container's entries (a removal and a new entry would move it to the end, and make the next
    // commit rewrite every entry after it).
    if (ListPtr order = orderOf(events, listName)) {
      position = positionOf(*order, Value(plan.id));
      if (position >= 0) order->pop(position);
    }
  }
  auto period = std::make_shared<records::EventPeriodObj>(a[kStartDate], a[kStartTime], a[kEndDate],
                                                          a[kEndTime], "", kWeekly, a[kRepeatDays]);
  auto item = std::make_shared<ListMakerItem>(
      a[kTitle], plan.description, Value(std::make_shared<records::EventTypeObj>(a[kTypeTag], "")),
      Value::newList({Value(period)}), a[kMembers], plan.id, "", Value(), a[kFreeForm], plan.exceptDates,
      a[kPoints], Value::newMap(), a[kTrack], a[kCarryover], a[kInvitation], a[kHoliday], a[kReminder],
      listName, a[kDisplay], a[kLocation], a[kDetails], a[kTaskFlag], a[kTableId]);
  events.addEvent(plan.id, item);
  events.addCategoryList(listName, item, position);
  return Value(plan.id);
}

// ---- list definitions ----

struct ListDefinition {
  std::string name, shortKey, keywords, notes, type, publisher, coPublisher, shared, isPublisher, updateAuto;
};

ListDefinition readDefinition(const Value& definitionValue) {
  const ValueList& d = listArg(definitionValue);
  if (d.size() < kDefUpdateAuto) {
    throw IndexError("a list definition needs " + std::to_string(kDefUpdateAuto) + " values, not " +
                     std::to_string(d.size()));
  }
  ListDefinition def{trimmedText(d.at(kDefName)),        trimmedText(d.at(kDefShortKey)),
                     trimmedText(d.at(kDefKeywords)),    trimmedText(d.at(kDefNotes)),
                     trimmedText(d.at(kDefType)),        trimmedText(d.at(kDefPublisher)),
                     trimmedText(d.at(kDefCoPublisher)), trimmedText(d.at(kDefShared)),
                     trimmedText(d.at(kDefIsPublisher)), ""};
  if (d.size() > kDefUpdateAuto) def.updateAuto = trimmedText(d.at(kDefUpdateAuto));
  if (def.updateAuto.empty()) def.updateAuto = kUpdateAutoDefault;
  return def;
}

// The registry and the short-key map, each created empty under its root key when absent.
struct ListRegistries {
  std::shared_ptr<Category> registry;
  std::shared_ptr<listMapObj> keys;
};

ListRegistries ensureRegistries(std::shared_ptr<Category> registry, std::shared_ptr<listMapObj> keys)
    REQUIRES(odb::storeMutex()) {
  if (!registry) {
    registry = std::make_shared<Category>();
    odb::storeRoot()->setItem(records::kListEvents, Value(registry));
  }
  if (!keys) {
    keys = std::make_shared<listMapObj>();
    odb::storeRoot()->setItem(records::kListMapObj, Value(keys));
  }
  return {std::move(registry), std::move(keys)};
}

// Maps the short key (when not empty) and adds the definition; existing ones are kept.
void storeDefinition(const ListRegistries& lists, const ListDefinition& def) {
  if (!def.shortKey.empty()) lists.keys->addmapList(def.shortKey, def.name);
  lists.registry->addlist(def.name, std::make_shared<CategoryItem>(
                                        def.name, def.shortKey, def.keywords, def.publisher, def.coPublisher,
                                        def.type, def.notes, def.shared, def.isPublisher, def.updateAuto));
}

// Field maps of the records of an item order, in order.
Value fieldMaps(const ValueList& order) {
  Value maps = Value::newList();
  for (const Value& item : std::as_const(order).items()) maps.asList()->append(item.as<EventObj>()->toDict());
  return maps;
}

}  // namespace

// ---- saving ----

Value CalendarHandler::saveListEvent(const Value& EventValues, const Value& preEventID) {
  const FailureSink sink = sinkFor(Report::kConsoleAndLog);
  return guarded(sink, kSaveListEventError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto events = getRootData(records::kEvents).as<EventListObj>();
    Value previous = preEventID.isNumber() && preEventID.toDouble() == -1 ? Value() : preEventID;
    ItemPlan plan = planItem(*events, readItemArray(EventValues), previous);
    Value id = applyItem(*events, plan);
    records::commitCurrent();
    return id;
  });
}

namespace {

// Saves each item array in order, each numbered after the one before; a failing item (written as
// saveListEvent writes its failure) answers nothing in its place, changes nothing, and the next item
// is numbered as the first. The caller commits.
Value saveItems(EventListObj& events, const ValueList& arrays, const FailureSink& itemSink) {
  Value ids = Value::newList();
  Value previous;
  for (const Value& array : std::as_const(arrays).items()) {
    Value id = guarded(itemSink, kSaveListEventError,
                       [&] { return applyItem(events, planItem(events, readItemArray(array), previous)); });
    ids.asList()->append(id);
    previous = id;
  }
  return ids;
}

}  // namespace

Value CalendarHandler::saveListEventArr(const Value& EventValues, const Value& category) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    ListDefinition def = readDefinition(category);
    const ValueList& arrays = listArg(EventValues);
    auto events = getRootData(records::kEvents).as<EventListObj>();
    ListRegistries lists = ensureRegistries(recordOrNull<Category>(getRootData(records::kListEvents)),
                                            recordOrNull<listMapObj>(getRootData(records::kListMapObj)));
    storeDefinition(lists, def);
    Value ids = saveItems(*events, arrays, sinkFor(Report::kConsoleAndLog));
    records::commitCurrent();
    return ids;
  });
}

Value CalendarHandler::synchronize(const Value& eventDetails) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& arrays = listArg(eventDetails);
    auto events = getRootData(records::kEvents).as<EventListObj>();
    Value ids = saveItems(*events, arrays, sinkFor(Report::kConsoleAndLog));
    records::commitCurrent();
    return ids;
  });
}

// ---- editing ----

Value CalendarHandler::EditListEventArr(const Value& EventValues, const Value& category) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    if (!registry) return 0;
    auto events = getRootData(records::kEvents).as<EventListObj>();
    auto keys = recordOrNull<listMapObj>(getRootData(records::kListMapObj));

    // Phase 1: read and check everything, look up everything.
    const ValueList& edit = listArg(category);
    const ValueList& moves = listArg(edit.at(kEditMoves));
    ListDefinition def = readDefinition(edit.at(kEditDefinition));
    const bool deleteList = edit.at(kEditDeleteList) == Value(kTrue);
    const ValueList& deletions = listArg(edit.at(kEditDeletions));
    const ValueList& arrays = listArg(EventValues);

    PlannedDeletions gone(*events);
    std::vector<std::string> deletedFirst;  // the identifiers of position [6]
    for (const Value& id : deletions.items()) {
      deletedFirst.push_back(identifierText(id));
      gone.require(deletedFirst.back());
    }

    if (deleteList) {
      std::vector<std::string> itemIds;
      for (const Value& array : arrays.items()) {
        std::string id = arrayIdentifier(array);
        if (id == kNewItemId) continue;
        gone.require(id);
        itemIds.push_back(id);
      }
      // Phase 2.
      itemIds.insert(itemIds.end(), deletedFirst.begin(), deletedFirst.end());
      eraseEntries(*events, itemIds);
      events->removeCategoryList(def.name);
      registry->removelist(def.name);
      if (keys && !def.shortKey.empty()) keys->removemapList(def.shortKey);
      records::commitCurrent();
      return 0;
    }

    std::vector<ItemArray> items;
    for (const Value& array : arrays.items()) items.push_back(readItemArray(array));

    // Items to move: a copy of each goes to the list its short key names, as a new item.
    std::vector<bool> moved(items.size(), false);
    std::vector<ItemArray> copies;
    for (const Value& move : moves.items()) {
      std::string text = trimmedText(move);
      size_t comma = text.find(',');
      if (comma == std::string::npos) throw ValueError("no short key in '" + text + "'");
      std::string id(trim(std::string_view(text).substr(0, comma)));
      std::string shortKey(trim(std::string_view(text).substr(comma + 1)));
      if (!keys) throw KeyError("'" + shortKey + "'");
      const Value& target = std::as_const(*keys->mapList().asMap()).get(Value(shortKey));
      if (!target.isString()) throw TypeError("the short key '" + shortKey + "' names no list");
      for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id != id) continue;
        ItemArray copy = items[i];
        copy.id = kNewItemId;
        copy.at[kIdentifier] = kNewItemId;
        copy.at[kListName] = target;
        copies.push_back(std::move(copy));
        moved[i] = true;
      }
    }
    // Every listed item, moved or not, is deleted and its array saved again as new.
    std::vector<std::string> itemIds;
    for (const ItemArray& item : items) {
      if (item.isNew()) continue;
      gone.require(item.id);
      itemIds.push_back(item.id);
    }

    // Phase 2: change, then commit once. The copies are numbered before the deletions take effect;
    // their identifiers avoid the ones being deleted all the same.
    for (const ItemArray& copy : copies)
      applyItem(*events, planItem(*events, copy, Value(), &gone.planned()));
    registry->removelist(def.name);
    if (keys) keys->removemapList(def.shortKey);
    events->removeCategoryList(def.name);
    itemIds.insert(itemIds.end(), deletedFirst.begin(), deletedFirst.end());
    eraseEntries(*events, itemIds);
    ListRegistries lists = ensureRegistries(registry, keys);
    storeDefinition(lists, def);
    Value previous;
    for (size_t i = 0; i < items.size(); ++i) {
      if (moved[i]) continue;
      ItemArray renewed = items[i];
      renewed.id = kNewItemId;
      previous = applyItem(*events, planItem(*events, std::move(renewed), previous, &gone.planned()));
    }
    records::commitCurrent();
    return 0;
  });
}

// ---- deleting ----

Value CalendarHandler::deleteListEventArr(const Value& EventValues, const Value& category,
                                          const Value& shortname) {
  return onConsole(kGone, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const std::string name = identifierText(category);
    const std::string shortKey = shortname.isNone() ? "" : identifierText(shortname);
    auto events = getRootData(records::kEvents).as<EventListObj>();
    std::vector<std::string> ids;
    if (EventValues.isList()) {
      PlannedDeletions gone(*events);
      for (const Value& array : EventValues.asList()->items()) {
        std::string id = arrayIdentifier(array);
        if (id == kNewItemId) continue;
        gone.require(id);
        ids.push_back(id);
      }
    } else if (!EventValues.isString()) {
      throw TypeError(std::string("item arrays were expected, not ") + EventValues.kindName());
    }
    ListRegistries lists = ensureRegistries(recordOrNull<Category>(getRootData(records::kListEvents)),
                                            recordOrNull<listMapObj>(getRootData(records::kListMapObj)));
    eraseEntries(*events, ids);
    events->removeCategoryList(name);
    lists.registry->removelist(name);
    if (!shortKey.empty()) lists.keys->removemapList(shortKey);
    records::commitCurrent();
    return 1;
  });
}

Value CalendarHandler::deleteSubEvent(const Value& category) {
  return onConsole(kFalse, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& args = listArg(category);
    const Value name = identifierText(args.at(0));
    const Value shortKey = identifierText(args.at(1));
    auto events = getRootData(records::kEvents).as<EventListObj>();
    ListRegistries lists = ensureRegistries(recordOrNull<Category>(getRootData(records::kListEvents)),
                                            recordOrNull<listMapObj>(getRootData(records::kListMapObj)));
    ListPtr order = orderOf(*events, name);
    if (!order) {
      records::commitCurrent();  // the registries just created, if any
      return Value();
    }
    for (const Value& item : std::as_const(*order).items()) {
      if (item.isRecord() && item.asRecord()->hasField("eventID")) {
        events->eventList().asMap()->erase(item.asRecord()->get("eventID"));
      }
    }
    events->markChanged();
    events->removeCategoryList(name);
    lists.registry->removelist(name);
    const ValueMap& keyMap = *lists.keys->mapList().asMap();
    if (const Value* mapped = keyMap.find(shortKey); mapped != nullptr && *mapped == name) {
      lists.keys->removemapList(shortKey);
    }
    records::commitCurrent();
    return 1;
  });
}

Value CalendarHandler::DeleteEventAndCateg(const Value& eventids, const Value& category) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& idValues = listArg(eventids);
    std::vector<std::string> ids;
    for (const Value& id : idValues.items()) ids.push_back(identifierText(id));
    const Value name = identifierText(category);
    auto events = getRootData(records::kEvents).as<EventListObj>();
    for (const auto& id : ids) {
      if (id == kNewItemId) continue;
      if (!events->eventList().asMap()->erase(Value(id))) toConsole(kNoKeyLine);
    }
    events->markChanged();
    events->removeCategoryList(name);
    records::commitCurrent();
    return kTrue;
  });
}

Value CalendarHandler::deleteListEntry(const Value& evtId) {
  const FailureSink sink = sinkFor(Report::kConsoleAndLog);
  return guarded(sink, kDeleteListEntryError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const Value id(identifierText(evtId));
    auto events = getRootData(records::kEvents).as<EventListObj>();
    events->eventList().asMap()->erase(id);
    for (const auto& [name, order] : ordersOf(*events)) {
      ValueList& items = *order.asList();
      for (int64_t at = positionOf(items, id); at >= 0; at = positionOf(items, id)) items.pop(at);
    }
    events->markChanged();
    records::commitCurrent();
    return evtId;
  });
}

// ---- reading ----

Value CalendarHandler::getListEntry(const Value& category) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto events = getRootData(records::kEvents).as<EventListObj>();
    ListPtr order = orderOf(*events, category);
    return order ? fieldMaps(*order) : Value::newList();
  });
}

Value CalendarHandler::getListEntryDict() {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto events = getRootData(records::kEvents).as<EventListObj>();
    Value lists = Value::newMap();
    for (const auto& [name, order] : ordersOf(*events)) lists.asMap()->set(name, fieldMaps(*order.asList()));
    return lists;
  });
}

Value CalendarHandler::getListKeys() {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto events = getRootData(records::kEvents).as<EventListObj>();
    return Value(std::make_shared<ValueList>(ordersOf(*events).keys()));
  });
}

Value CalendarHandler::getListEventArr() {
  return onConsole(kGone, [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    if (!registry) return 0;
    const ValueMap& lists = *registry->list().asMap();
    std::vector<Value> names = lists.keys();
    std::stable_sort(names.begin(), names.end(), [](const Value& a, const Value& b) {
      return compareCaseless(a.asString(), b.asString()) < 0;
    });
    Value definitions = Value::newList();
    for (const Value& name : names)
      definitions.asList()->append(lists.get(name).as<CategoryItem>()->toDict());
    return definitions;
  });
}

Value CalendarHandler::getListEventcate(const Value& category) {
  return onConsole(kGone, [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    if (!registry) return 0;
    const Value* definition = std::as_const(*registry->list().asMap()).find(category);
    if (definition == nullptr) return 0;
    return definition->as<CategoryItem>()->toDict();
  });
}

Value CalendarHandler::getListEventArrKeys() {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    if (!registry) return Value();
    Value names = Value::newList();
    Value shortKeys = Value::newList();
    for (const auto& [name, definition] : *registry->list().asMap()) {
      names.asList()->append(name);
      shortKeys.asList()->append(definition.as<CategoryItem>()->listShortName());
    }
    return Value::newList({names, shortKeys});
  });
}

Value CalendarHandler::getKeyCategory() {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto keys = recordOrNull<listMapObj>(getRootData(records::kListMapObj));
    if (!keys) return kNoKey;
    Value byName = Value::newMap();
    for (const auto& [shortKey, name] : *keys->mapList().asMap()) byName.asMap()->set(name, shortKey);
    return byName;
  });
}

Value CalendarHandler::isListNameValid(const Value& listName) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    const std::string name = trimmedText(listName);
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    return registry && registry->list().asMap()->has(Value(name)) ? kFalse : kTrue;
  });
}

Value CalendarHandler::checkListKey(const Value& keyValue) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    if (!keyValue.truthy()) return kNoKey;
    auto keys = recordOrNull<listMapObj>(getRootData(records::kListMapObj));
    if (!keys) return kNoKey;
    const Value* name = std::as_const(*keys->mapList().asMap()).find(keyValue);
    return name == nullptr ? Value(kNoKey) : *name;
  });
}

// A list keeps one short key: the old mappings to it go (a key left mapped to the list by an
// earlier edit too), then the new key is mapped and written into the definition. An empty key leaves
// the list without one; a key that names another list is refused with "exist" and changes nothing.
Value CalendarHandler::changeListShortKey(const Value& listName, const Value& shortKey) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    const Value name(trimmedText(listName));
    const Value key(trimmedText(shortKey));
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    const Value* definition = registry ? std::as_const(*registry->list().asMap()).find(name) : nullptr;
    if (definition == nullptr) throw KeyError("'" + name.asString() + "'");
    auto keys = recordOrNull<listMapObj>(getRootData(records::kListMapObj));
    if (keys && !key.asString().empty()) {
      const Value* owner = std::as_const(*keys->mapList().asMap()).find(key);
      if (owner != nullptr && !(*owner == name)) return kExist;
    }
    ListRegistries lists = ensureRegistries(registry, keys);
    std::vector<Value> old;
    for (const auto& [mapped, owner] : *lists.keys->mapList().asMap()) {
      if (owner == name) old.push_back(mapped);
    }
    for (const Value& mapped : old) lists.keys->removemapList(mapped);
    if (!key.asString().empty()) lists.keys->addmapList(key, name);
    definition->as<CategoryItem>()->setListShortName(key);
    records::commitCurrent();
    return kTrue;
  });
}

// ---- publishing and private copies ----

Value CalendarHandler::updateListEventType(const Value& category) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    const ValueList& args = listArg(category);
    const Value& name = args.at(0);
    const Value& type = args.at(1);
    auto registry = getRootData(records::kListEvents).as<Category>();
    auto definition = std::as_const(*registry->list().asMap()).get(name).as<CategoryItem>();
    definition->setListType(type);
    records::commitCurrent();
    return -1;
  });
}

Value CalendarHandler::savePublisherName(const Value& publisher, const Value& listName,
                                         const Value& coPublisher) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    const std::string name = trimmedText(listName);
    const std::string publisherName = trimmedText(publisher);
    const std::string coPublisherName = trimmedText(coPublisher);
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    if (!registry) {
      registry = std::make_shared<Category>();
      odb::storeRoot()->setItem(records::kListEvents, Value(registry));
    }
    if (const Value* definition = std::as_const(*registry->list().asMap()).find(Value(name))) {
      auto item = definition->as<CategoryItem>();
      item->setPublisher(publisherName);
      item->setCoPublisher(coPublisherName);
      item->setIsShared(kSharedYes);
    }
    records::commitCurrent();
    return Value();
  });
}

Value CalendarHandler::privatize(const Value& category, const Value& prevCat) {
  return onConsole(kError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const std::string newName = trimmedText(category);
    const std::string previous = trimmedText(prevCat);
    const Value subscribed(std::string(kSubscribedPrefix) + (previous.empty() ? newName : previous));
    auto registry = recordOrNull<Category>(getRootData(records::kListEvents));
    auto events = recordOrNull<EventListObj>(getRootData(records::kEvents));
    if (!registry || !events) return Value();
    const ValueMap& definitions = *registry->list().asMap();
    const ValueMap& orders = ordersOf(*events);
    if (definitions.has(Value(newName)) || orders.has(Value(newName))) return kExist;
    const Value* definition = definitions.find(subscribed);
    const Value* order = orders.find(subscribed);
    if (definition == nullptr || order == nullptr) return Value();
    auto item = definition->as<CategoryItem>();
    Value items = *order;

    item->setListName(newName);
    item->setListType(kPrivateType);
    item->setPublisher("");
    item->setCoPublisher("");
    registry->list().asMap()->erase(subscribed);
    registry->list().asMap()->set(Value(newName), Value(item));
    registry->markChanged();
    events->categoryList().asMap()->erase(subscribed);
    events->categoryList().asMap()->set(Value(newName), items);
    events->markChanged();
    records::commitCurrent();
    return kTrue;
  });
}

Value CalendarHandler::saveTableEventId(const Value& categoryName, const Value& idList) {
  return onConsole(Value(), [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto events = getRootData(records::kEvents).as<EventListObj>();
    ListPtr order = orderOf(*events, categoryName);
    if (!order) throw KeyError("'" + categoryName.str() + "'");
    struct TableId {
      Value id;
      RecordPtr entry;
      std::string tableId;
    };
    std::vector<TableId> changes;
    for (const Value& pair : listArg(idList).items()) {
      const std::string text = identifierText(pair);
      size_t comma = text.find(',');
      if (comma == std::string::npos) throw ValueError("no table identifier in '" + text + "'");
      Value id(std::string(trim(std::string_view(text).substr(0, comma))));
      changes.push_back({id, entriesOf(*events).get(id).asRecord(),
                         std::string(trim(std::string_view(text).substr(comma + 1)))});
    }
    for (const TableId& change : changes) {
      for (const Value& item : std::as_const(*order).items()) {
        if (item.isRecord() && item.asRecord()->hasField("eventID") &&
            item.asRecord()->get("eventID") == change.id) {
          item.asRecord()->set("tableEventId", change.tableId);
        }
      }
      change.entry->set("tableEventId", change.tableId);
    }
    records::commitCurrent();
    return Value();
  });
}

}  // namespace domivo::handler::calendar
