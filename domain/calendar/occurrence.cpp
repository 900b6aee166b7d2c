/*
 * Gives typed access to the field map of one calendar occurrence. readOccurrence() checks that the
 * value is a map and wraps it; from then on each accessor looks its key up through field(), and
 * most turn the value into text through text(). Nothing is cached, so an accessor sees whatever
 * the map holds at the time of the call.
 */
#include "domain/calendar/occurrence.h"

#include <exception>
#include <utility>

namespace domivo::domain::calendar {
namespace {

// The field names, built once: a lookup then costs a scan of the map's keys and no allocation.
const Value kEventId("EventID");
const Value kEventType("EventType");
const Value kEventName("EventName");
const Value kStartDate("StartDate");
const Value kStartTime("StartTime");
const Value kEndTime("EndTime");
const Value kUsersArray("UsersArray");
const Value kFreeFormSchedule("FreeFormSchedule");
const Value kCategory("Category");
const Value kDetails("details");
const Value kHoliday("Holiday");
const Value kReminder("Reminder");
const Value kComments("Comments");
const Value kTaskFlag("TaskFlag");
const Value kTrackFlag("TrackFlag");
const Value kCarryoverFlag("CarryoverFlag");
const Value kCompletedFlag("CompletedFlag");

}  // namespace

// The pointer leads into the map itself, so it is for immediate use and must not be kept across a
// change to the map. nullptr means the key is absent.
const Value* Occurrence::field(const Value& key) const {
  // Through a const reference: a mutable find() would make the map claim it changed (base/value.h).
  const ValueMap& m = *fields.asMap();
  return m.find(key);
}

// Any value that is present yields text, so a mark stored as the number 1 and one stored as "1"
// both read "1", which is what isSet() compares with.
std::optional<std::string> Occurrence::text(const Value& key) const {
  const Value* v = field(key);
  if (v == nullptr) return std::nullopt;
  return v->str();
}

std::optional<std::string> Occurrence::id() const { return text(kEventId); }
std::optional<std::string> Occurrence::type() const { return text(kEventType); }
std::optional<std::string> Occurrence::title() const { return text(kEventName); }
// title() alone cannot tell the number 7 from the text "7", since both come back as "7"; this
// looks at the stored kind.
bool Occurrence::titleIsText() const {
  const Value* title = field(kEventName);
  return title != nullptr && title->isString();
}
std::optional<std::string> Occurrence::startDate() const { return text(kStartDate); }
std::optional<std::string> Occurrence::startTime() const { return text(kStartTime); }
std::optional<std::string> Occurrence::endTime() const { return text(kEndTime); }

// An empty list gives an empty vector, while an absent or non-list value gives nullopt, so callers
// can tell no names from no list.
std::optional<std::vector<std::string>> Occurrence::members() const {
  const Value* users = field(kUsersArray);
  if (users == nullptr || !users->isList()) return std::nullopt;
  const ValueList& list = *users->asList();
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const Value& name : list) names.push_back(name.str());
  return names;
}

std::string Occurrence::freeFormSchedule() const { return text(kFreeFormSchedule).value_or(""); }
std::string Occurrence::category() const { return text(kCategory).value_or(""); }
std::string Occurrence::details() const { return text(kDetails).value_or(""); }

std::optional<std::string> Occurrence::holidayFlag() const { return text(kHoliday); }
std::optional<std::string> Occurrence::reminder() const { return text(kReminder); }
std::optional<std::string> Occurrence::comments() const { return text(kComments); }
std::optional<std::string> Occurrence::taskFlag() const { return text(kTaskFlag); }
std::optional<std::string> Occurrence::trackFlag() const { return text(kTrackFlag); }
std::optional<std::string> Occurrence::carryoverFlag() const { return text(kCarryoverFlag); }

// Wider than isSet(holidayFlag()): a stored 2 counts here, but its text is not "1".
bool Occurrence::holidayNumber() const {
  const Value* v = field(kHoliday);
  if (v == nullptr) return false;
  try {
    return v->toInt() != 0;
  } catch (const std::exception&) {
    return false;  // a text that is no number marks nothing
  }
}

bool Occurrence::hasCompletion() const { return field(kCompletedFlag) != nullptr; }

// The name is looked up exactly as given, with no case folding, so "Anna" does not find the key
// "anna". An empty date list returns an empty vector, not nullopt.
std::optional<std::vector<std::string>> Occurrence::completedBy(const std::string& member) const {
  const Value* done = field(kCompletedFlag);
  if (done == nullptr || !done->isMap()) return std::nullopt;
  const ValueMap& byMember = *done->asMap();
  // Only a text key names a member: a text key never equals a number or a boolean (base/value.h).
  const Value* dates = byMember.find(Value(member));
  if (dates == nullptr || !dates->isList()) return std::nullopt;
  const ValueList& list = *dates->asList();
  std::vector<std::string> texts;
  texts.reserve(list.size());
  for (const Value& d : list) texts.push_back(d.str());
  return texts;
}

// The check made here is what lets field() dereference the map without testing it again.
Occurrence readOccurrence(const Value& fieldMap) {
  fieldMap.asMap();  // TypeError for anything but a map
  return Occurrence{fieldMap};
}

}  // namespace domivo::domain::calendar
