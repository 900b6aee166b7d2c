// The set-up pages' calendar entries: activities and chores, birthdays, holidays.
#include <iterator>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "handler/calendar/list_item_values.h"
#include "handler/setup/page_entries.h"
#include "handler/setup/setup_internal.h"
#include "records/calendar/event_parts.h"
#include "records/lists/list_maker_item.h"

namespace domivo::handler::setup {
namespace {

// The holiday page sends its list items in the calendar's list item layout.
using enum handler::calendar::ItemPos;

// The reminder texts of the birthday page's first two rows (when their reminder flag is set).
constexpr const char* kRowReminders[] = {records::kBirthdayReminder, records::kAnniversaryReminder};
constexpr const char* kReminderSuffix = " - Reminder";
// The start time of every birthday item and reminder copy.
constexpr const char* kAllDay = " ";

// Sent as the identifier, this asks saveListEvent for a new one.
constexpr const char* kNewHolidayId = "0";

// The result refers into pageName, so it must not outlive it.
const std::string& pageKey(const Value& pageName) {
  if (!pageName.isString()) throw TypeError(std::string("a page name is a text, not ") + pageName.kindName());
  return pageName.asString();
}

// The name a row is kept under in the page detail.
const Value& rowKey(const ValueMap& row, const char* field) {
  // Refers into the row, like any value read from it. The kind is tested because the page detail
  // is keyed by this name.
  const Value& key = row.get(field);
  if (!key.isString()) throw TypeError(std::string("\"") + field + "\" is not a text but " + key.kindName());
  return key;
}

// Removes the item with identifier id from the named list, when the list holds it.
void dropListed(records::EventListObj& events, const Value& listName, const std::string& id) {
  const Value* items = events.categoryList().asMap()->find(listName);
  if (items == nullptr) return;
  const ValueList& order = *items->asList();
  for (size_t i = 0; i < order.size(); ++i) {
    const Value& item = order.items()[i];
    if (item.isRecord() && item.asRecord()->hasField("eventID") &&
        item.asRecord()->get("eventID") == Value(id)) {
      // The removal shifts the later items, so the loop ends here; just the first match is taken
      // out.
      items->asList()->pop(static_cast<int64_t>(i));
      return;
    }
  }
}

}  // namespace

Value SetupHandler::saveActivityInfo(const Value& pageName, const Value& rows) {
  return operation("saveActivityInfo", "saving the activity page", [&]() REQUIRES(odb::storeMutex()) {
    const std::string idsKey = pageKey(pageName) + kEventIdsSuffix;
    auto setup = getSetupObj();
    auto events = requireEvents();
    EntryPlan plan(events.get(), setup->pageList().asMap()->get(idsKey, Value()), Value(""));
    auto detail = std::make_shared<ValueMap>();
    for (const Value& item : *rows.asList()) {
      const ValueMap& row = *item.asMap();
      detail->set(rowKey(row, "UserName"), item);
      const std::vector<Value> activities = entriesInOrder(row.get("activityarr"));
      const std::vector<Value> chores = entriesInOrder(row.get("chorearr"));
      for (size_t k = 0; k < activities.size(); ++k) {
        const EntryRow entry = readEntryRow(activities[k]);
        const Value id = plan.nextId();
        plan.add(makeListItem(entry, id, entry.startTime, "", ""), id, "", static_cast<int64_t>(k));
        plan.remember(id);
      }
      for (const Value& chore : chores) {
        const EntryRow entry = readEntryRow(chore);
        const Value id = plan.nextId();
        plan.add(makeChore(entry, id), id);
        plan.remember(id);
      }
    }
    plan.apply(*events);
    setup->addPageDetail(idsKey, plan.newIds());
    setup->addPageDetail(pageName, Value(detail));
    commit();
    return pageName;
  });
}

Value SetupHandler::saveBirthdayInfo(const Value& pageName, const Value& rows) {
  return operation("saveBirthdayInfo", "saving the birthday page", [&]() REQUIRES(odb::storeMutex()) {
    const std::string idsKey = pageKey(pageName) + kEventIdsSuffix;
    auto setup = getSetupObj();
    auto events = requireEvents();
    EntryPlan plan(events.get(), setup->pageList().asMap()->get(idsKey, Value()), Value(kBirthdayList));
    const int thisYear = clock::localTime(clock::now()).tm_year + 1900;

    // The reminder copies take their identifiers after every item of the save, in item order.
    struct Copy {
      Value itemId;
      bool added;
      EntryRow row;  // the copy's own entry: reminder date, description with its suffix
      Value reminder;
    };
    std::vector<Copy> copies;
    auto detail = std::make_shared<ValueMap>();
    const ValueList& list = *rows.asList();
    for (size_t i = 0; i < list.size(); ++i) {
      const ValueMap& row = *list.items()[i].asMap();
      detail->set(rowKey(row, "UserName"), list.items()[i]);
      const bool reminderSet = row.get("reminder").isFlagSet();
      const Value reminder =
          reminderSet && i < std::size(kRowReminders) ? Value(kRowReminders[i]) : Value("");
      const Value members = memberList(row.get("usersArray"));
      for (const Value& entryValue : entriesInOrder(row.get("activityarr"))) {
        EntryRow entry = readEntryRow(entryValue, {.startTime = false, .members = false});
        entry.members = members;
        const Value id = plan.nextId();
        const std::string date = reminderDate(entry.startDate.asString(), thisYear);
        plan.add(makeListItem(entry, id, kAllDay, reminder, kBirthdayList), id, kBirthdayList);

        EntryRow copy = entry;
        copy.description = Value(entry.description.str() + kReminderSuffix);
        copy.startDate = date;
        copy.endDate = date;
        copies.push_back({id, reminderSet, std::move(copy), reminder});
      }
    }
    for (const Copy& c : copies) {
      plan.remember(c.itemId);
      if (!c.added) continue;
      const Value copyId = plan.nextId();
      plan.add(makeListItem(c.row, copyId, kAllDay, c.reminder, Value()), copyId);
      plan.remember(copyId);
    }
    plan.apply(*events);
    setup->addPageDetail(idsKey, plan.newIds());
    setup->addPageDetail(pageName, Value(detail));
    commit();
    return pageName;
  });
}

Value SetupHandler::saveHolidayInfo(const Value& pageName, const Value& pageDetail) {
  return operation("saveHolidayInfo", "saving the holiday page", [&]() REQUIRES(odb::storeMutex()) {
    getSetupObj()->addPageDetail(pageName, pageDetail);
    commit();
    return pageName;
  });
}

Value SetupHandler::saveListEvent(const Value& values) {
  return operation("saveListEvent", "saving a holiday", [&]() REQUIRES(odb::storeMutex()) {
    const ValueList& v = *values.asList();
    if (v.size() < kOptionalFrom) {
      throw IndexError("a holiday needs " + std::to_string(kOptionalFrom) + " values, not " +
                       std::to_string(v.size()));
    }
    auto setup = getSetupObj();
    auto events = requireEvents();
    const Value members = memberList(v.at(kMembers));
    const Value& listName = v.at(kListName);
    if (!listName.isString()) throw TypeError("the list name is not a text");
    std::string id = identifierText(v.at(kIdentifier));
    if (id == kNewHolidayId) id = events->freeTimeValue(Value(clock::now())).str();

    // A replaced entry leaves the list it stood in, so a list never holds a record the container
    // no longer has.
    if (const Value* old = events->eventList().asMap()->find(Value(id));
        old != nullptr && old->isRecord() && old->asRecord()->hasField("category")) {
      dropListed(*events, old->asRecord()->get("category"), id);
    }
    dropListed(*events, listName, id);

    auto period = std::make_shared<records::EventPeriodObj>(
        v.at(kStartDate), v.at(kStartTime), v.at(kEndDate), v.at(kEndTime), "", "1w", v.at(kRepeatDays));
    auto item = std::make_shared<records::ListMakerItem>(
        v.at(kTitle), v.at(kDescription), Value(std::make_shared<records::EventTypeObj>(v.at(kTypeTag), "")),
        Value::newList({Value(period)}), members, id, Value(), Value(), v.at(kFreeForm), Value::newList(),
        v.at(kPoints), Value(), v.at(kTrack), v.at(kCarryover), v.at(kInvitation), v.at(kHoliday),
        v.at(kReminder), listName, v.at(kDisplay));
    events->addEvent(id, Value(item));
    events->addCategoryList(listName, Value(item), -1);
    events->markChanged();

    const MapPtr& pages = setup->pageList().asMap();
    if (!pages->has(kHolidayIds)) pages->set(kHolidayIds, Value::newList());
    const ListPtr& ids = pages->get(kHolidayIds).asList();
    if (!ids->contains(Value(id))) ids->append(id);
    setup->markChanged();
    commit();
    return Value(id);
  });
}

Value SetupHandler::removeListEvent(const Value&) {
  return operation("removeListEvent", "removing the holidays", [&]() REQUIRES(odb::storeMutex()) {
    auto setup = getSetupObj();
    auto events = requireEvents();
    // The identifiers stay listed: later holidays are appended to the same list.
    EntryPlan(events.get(), setup->pageList().asMap()->get(kHolidayIds, Value()), Value(kHolidayList))
        .apply(*events);
    commit();
    return Value("removed");
  });
}

}  // namespace domivo::handler::setup
