// The calendar entries a set-up page makes (activities, chores, birthdays with their reminder copies,
// travel schedules): the entry rows the pages send, and the plan that replaces a page's previous
// entries with new ones.
//
// A save first plans everything (reads every row, makes every record and identifier) while the
// container is left as it is, then applies the plan, which cannot fail, and commits once. So a row
// that cannot be read fails the save before anything changes, and the previous entries stay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/value.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/yearly_dates.h"

namespace domivo::handler::setup {

// The list the personal and birthday pages' birthday items go into; its items, and the reminder
// copies of the birthday page, fall on their day every year (yearly_dates.h).
inline constexpr const char* kBirthdayList = records::kBirthdayList;
// The list the holiday entries go into, and the page-store key of their identifiers.
inline constexpr const char* kHolidayList = "Holidays";
inline constexpr const char* kHolidayIds = "HolidayEvent";
// The page-store key of a page's event-id list is the page name followed by this.
inline constexpr const char* kEventIdsSuffix = "Event";

// One entry of a page's activity, chore, birthday or travel list. Values are kept as sent.
struct EntryRow {
  Value startDate, startTime, endDate, endTime;
  Value members;  // list of member names
  Value description;
  Value freeForm;  // "FreeFormSchedule", or "FreeText" when that is ""
  Value dayOfWeek;
};

// The member names of an entry's "UserName": a text names one member, a list several.
// TypeError for anything else.
Value memberList(const Value& userName);

// Which fields of an entry map a page reads besides the dates, times, description and schedule.
struct EntryFields {
  bool startTime = true;  // the personal and birthday pages send none (their items start at " ")
  bool members = true;    // the birthday page names the members on its row instead
};

// Reads an entry map; KeyError for a missing field, TypeError for members that are not names.
EntryRow readEntryRow(const Value& entry, EntryFields fields = {});

// The stored event container, or nullptr when the store has none.
records::EventListPtr storedEvents() REQUIRES(odb::storeMutex());
// The stored event container; AttributeError when the store has none (the primary page makes it).
records::EventListPtr requireEvents() REQUIRES(odb::storeMutex());

// The entries of a page list sent either as a map keyed by the positions "0", "1", ... or as a list,
// in position order. KeyError for a missing position, TypeError for another kind.
std::vector<Value> entriesInOrder(const Value& entries);

// The date five days before month/day[/year]: within the same month month and day are plain numbers,
// in the previous month both have two digits; "/year" follows when the date has a numeric year.
// A date without a year is counted in currentYear (for February's length). ValueError when month or
// day is not a number or is out of range.
std::string reminderDate(std::string_view date, int currentYear);

// A list item of a set-up page: the entry's period repeating weekly on its days, points 1, display
// flag 1, every other flag 0, no comments, repeating schedule or excepted dates.
RecordPtr makeListItem(const EntryRow& row, const Value& id, const Value& startTime, const Value& reminder,
                       const Value& category);
// A chore of a set-up page (comments and repeating schedule "", points 1, no excepted dates).
RecordPtr makeChore(const EntryRow& row, const Value& id);

// The replacement of one page's entries, planned against the container and then applied.
class EntryPlan {
 public:
  // events: the container (nullptr when the store has none yet; apply then needs one).
  // previousIds: the page's event-id list (nothing when the page made none).
  // pageList: the list from which the page's previous items are removed ("" is a list name too);
  // nothing when the page's entries go into no list.
  EntryPlan(const records::EventListObj* events, const Value& previousIds, Value pageList);

  // The next identifier of the save: the start time plus kIdentifierStep per identifier handed out,
  // stepped past any identifier the container holds or this plan has taken, so a new entry never
  // replaces a stored one (the previous entries included: they are still there while planning).
  Value nextId();

  // A new entry to add under id; with a list name it also goes into that list, before position
  // (-1 appends).
  void add(RecordPtr record, const Value& id, const Value& listName = Value(), int64_t position = -1);
  // Appends id to the page's new event-id list.
  void remember(const Value& id) { newIds_.asList()->append(id); }

  const Value& newIds() const { return newIds_; }
  size_t size() const { return added_.size(); }

  // Removes the previous entries (those already gone are skipped) and, when the plan names a list,
  // their items in it (other items keep their order); then adds the planned entries in order.
  // Cannot fail. Marks the container changed; the caller stores newIds() and commits.
  void apply(records::EventListObj& events) const;

 private:
  struct Added {
    RecordPtr record;
    Value id;
    Value listName;
    int64_t position;
  };

  const records::EventListObj* events_;
  std::vector<std::string> previous_;
  Value pageList_;
  double next_;
  std::unordered_set<std::string> taken_;
  std::vector<Added> added_;
  Value newIds_ = Value::newList();
};

// An identifier as stored in an event-id list: a text, or a number's text. TypeError otherwise.
std::string identifierText(const Value& id);

}  // namespace domivo::handler::setup
