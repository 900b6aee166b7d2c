/*
 * Turns the schedule entries sent by a setup page into chore and list item records and exchanges
 * them for those of the page's previous save. Entries are put in order, read into rows and built
 * into records, each under an identifier handed out by an EntryPlan. The plan only collects: the
 * stored event list changes in apply, which removes the previous records and then adds the new
 * ones. An entry that fails while being read therefore leaves the stored events alone.
 */
#include "handler/setup/page_entries.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_parts.h"
#include "records/lists/list_maker_item.h"
#include "records/root_keys.h"

namespace domivo::handler::setup {
namespace {

constexpr const char* kWeekly = "1w";
// reminderDate steps back one month at most, so this must not exceed 28, the shortest month.
constexpr int kReminderDays = 5;

// Builds the single weekly period of an entry. The start time is a parameter because a list item
// may be given another one than its row holds, while a chore passes the row's own.
Value periodList(const EntryRow& row, const Value& startTime) {
  return Value::newList({Value(std::make_shared<records::EventPeriodObj>(
      row.startDate, startTime, row.endDate, row.endTime, "", kWeekly, row.dayOfWeek))});
}

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

// A whole decimal number (surrounding blanks allowed), or nothing.
std::optional<int> wholeNumber(std::string_view text) {
  text = trim(text);
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that does not fit, so comparing end refuses "12a". A
  // number too large for int is refused through ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must be 1 to 12; reminderDate checks this before calling.
int monthLength(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Gives identifiers one form, so that a stored number and its text compare as equal. Booleans are
// excluded explicitly, as they would otherwise pass the number test.
std::string identifierText(const Value& id) {
  if (id.isString()) return id.asString();
  if (id.isNumber() && !id.isBool()) return id.str();
  throw TypeError(std::string("an identifier was expected, not ") + id.kindName());
}

Value memberList(const Value& userName) {
  if (userName.isString()) return Value::newList({userName});
  if (userName.isList()) {
    for (const Value& name : *userName.asList()) {
      if (!name.isString())
        throw TypeError(std::string("a member name is not a text but ") + name.kindName());
    }
    // The list is copied so that the record does not share the list object of the page's row.
    return Value(userName.asList()->copy());
  }
  throw TypeError(std::string("the member names are neither a text nor a list but ") + userName.kindName());
}

// The flags in fields are for rows without a start time or member names: those fields are then not
// read and keep the defaults of EntryRow.
EntryRow readEntryRow(const Value& entry, EntryFields fields) {
  const ValueMap& m = *entry.asMap();
  EntryRow row;
  row.startDate = m.get("StartDate");
  if (fields.startTime) row.startTime = m.get("StartTime");
  row.endDate = m.get("EndDate");
  row.endTime = m.get("EndTime");
  if (fields.members) row.members = memberList(m.get("UserName"));
  row.description = m.get("EventDesc");
  row.freeForm = m.get("FreeFormSchedule");
  // The free text may come under either of two names; the second is read only when the first is
  // empty text.
  if (row.freeForm == Value("")) row.freeForm = m.get("FreeText");
  row.dayOfWeek = m.get("DayOfWeek");
  return row;
}

records::EventListPtr storedEvents() {
  auto root = odb::storeRoot();
  if (!root->has_key(records::kEvents)) return nullptr;
  return root->getItem(records::kEvents).as<records::EventListObj>();
}

// For callers that cannot work without an event list; those that can create one use storedEvents
// and test for null.
records::EventListPtr requireEvents() {
  records::EventListPtr events = storedEvents();
  if (!events) throw AttributeError("'NoneType' object has no attribute 'eventList'");
  return events;
}

std::vector<Value> entriesInOrder(const Value& entries) {
  if (entries.isList()) return entries.asList()->items();
  if (!entries.isMap()) {
    throw TypeError(std::string("a list of entries was expected, not ") + entries.kindName());
  }
  const ValueMap& byPosition = *entries.asMap();
  std::vector<Value> out;
  out.reserve(byPosition.size());
  // A map is read by its position keys, not in its own order, so "10" follows "9". The keys must
  // run from "0" without gaps, because as many positions are looked up as there are entries.
  for (size_t k = 0; k < byPosition.size(); ++k) out.push_back(byPosition.get(Value(std::to_string(k))));
  return out;
}

// Moves a month/day or month/day/year date back by kReminderDays. "3/20/2024" gives "3/15/2024",
// "3/2/2024" gives "02/26/2024" (29 + 2 - 5) and "1/3/2024" gives "12/29/2023". The year is in the
// answer only when the date had one.
std::string reminderDate(std::string_view date, int currentYear) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t slash = date.find('/', start);
    parts.push_back(date.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 2) throw ValueError("a date needs a month and a day: '" + std::string(date) + "'");
  const std::optional<int> month = wholeNumber(parts[0]);
  const std::optional<int> day = wholeNumber(parts[1]);
  if (!month || !day) throw ValueError("the month or day is not a number: '" + std::string(date) + "'");
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) {
    throw ValueError("the month or day is out of range: '" + std::string(date) + "'");
  }
  const std::optional<int> givenYear = parts.size() >= 3 ? wholeNumber(parts[2]) : std::nullopt;
  // Without a year in the date, the current one serves only to find the length of February.
  int year = givenYear.value_or(currentYear);

  char text[32];
  if (*day > kReminderDays) {
    std::snprintf(text, sizeof text, "%d/%d", *month, *day - kReminderDays);
  } else {
    int m = *month - 1;
    if (m == 0) {
      m = 12;
      --year;
    }
    std::snprintf(text, sizeof text, "%02d/%02d", m, monthLength(m, year) + *day - kReminderDays);
  }
  std::string out = text;
  if (givenYear) out += "/" + std::to_string(year);
  return out;
}

RecordPtr makeListItem(const EntryRow& row, const Value& id, const Value& startTime, const Value& reminder,
                       const Value& category) {
  return std::make_shared<records::ListMakerItem>(
      row.description, row.description, typeOf("ListMakerItem"), periodList(row, startTime), row.members, id,
      Value(), Value(), row.freeForm, Value::newList(), 1, Value(), 0, 0, 0, 0, reminder, category, 1);
}

RecordPtr makeChore(const EntryRow& row, const Value& id) {
  return std::make_shared<records::ChoreObj>(row.description, row.description, typeOf("Chore"),
                                             periodList(row, row.startTime), row.members, id, "", "",
                                             row.freeForm, Value::newList(), 1, Value(), 0, 0);
}

// No previous identifiers means a first save; anything else that is not a list is refused.
// Numbering starts from the current time, and events may be null when the store has no event list.
EntryPlan::EntryPlan(const records::EventListObj* events, const Value& previousIds, Value pageList)
    : events_(events), pageList_(std::move(pageList)), next_(clock::now()) {
  if (previousIds.isList()) {
    for (const Value& id : *previousIds.asList()) previous_.push_back(identifierText(id));
  } else if (!previousIds.isNone()) {
    throw TypeError(std::string("an event-id list was expected, not ") + previousIds.kindName());
  }
}

Value EntryPlan::nextId() {
  Value t(next_ + records::EventListObj::kIdentifierStep);
  if (events_ != nullptr) {
    // Identifiers already handed out by this plan are not in the event list yet, so they are
    // checked through taken_ as well. The comparison is by text, the form in which identifiers are
    // returned.
    t = events_->freeTimeValue(t, [this](const std::string& text) { return taken_.count(text) != 0; });
  } else {
    while (taken_.count(t.str()) != 0) t = Value(t.toDouble() + records::EventListObj::kIdentifierStep);
  }
  // The next search starts one step after this identifier instead of from the clock again.
  next_ = t.toDouble();
  std::string text = t.str();
  taken_.insert(text);
  return Value(std::move(text));
}

void EntryPlan::add(RecordPtr record, const Value& id, const Value& listName, int64_t position) {
  added_.push_back({std::move(record), id, listName, position});
}

// Previous records are removed from the event list and from the page's category list before the
// new ones are added.
void EntryPlan::apply(records::EventListObj& events) const {
  const MapPtr& entries = events.eventList().asMap();
  for (const std::string& id : previous_) entries->erase(Value(id));
  if (!pageList_.isNone() && !previous_.empty()) {
    const MapPtr& lists = events.categoryList().asMap();
    if (const Value* items = lists->find(pageList_)) {
      const std::set<std::string> gone(previous_.begin(), previous_.end());
      // The items to keep go into a new list, so nothing is erased from the list being walked.
      auto kept = std::make_shared<ValueList>();
      for (const Value& item : std::as_const(*items->asList()).items()) {
        const Value* id = item.isRecord() && item.asRecord()->hasField("eventID")
                              ? &item.asRecord()->get("eventID")
                              : nullptr;
        // identifierText throws for other kinds of value, so the kind is tested first; an item
        // without a usable identifier is kept.
        const bool listed = id != nullptr && (id->isString() || (id->isNumber() && !id->isBool())) &&
                            gone.count(identifierText(*id)) != 0;
        if (!listed) kept->append(item);
      }
      // items points into this map, so the entry is replaced only after the loop has finished with
      // it.
      lists->set(pageList_, Value(kept));
    }
  }
  for (const Added& a : added_) {
    events.addEvent(a.id, Value(a.record));
    // The category list gets the same record object as the event list, not a copy.
    if (!a.listName.isNone()) events.addCategoryList(a.listName, Value(a.record), a.position);
  }
  // The maps were partly edited in place, so the event list is marked as changed here.
  events.markChanged();
}

}  // namespace domivo::handler::setup
