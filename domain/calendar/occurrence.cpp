#include "domain/calendar/occurrence.h"

#include <exception>
#include <utility>

namespace domivo::domain::calendar {
namespace {

std::optional<std::string> textOf(const ValueMap& m, const char* key) {
  const Value* v = m.find(Value(key));
  if (v == nullptr) return std::nullopt;
  return v->isString() ? v->asString() : v->str();
}

bool nonZeroNumber(const Value* v) {
  if (v == nullptr) return false;
  try {
    return v->toInt() != 0;
  } catch (const std::exception&) {
    return false;  // a text that is no number marks nothing
  }
}

}  // namespace

const std::vector<std::string>* Occurrence::completedBy(const std::string& member) const {
  if (!completed) return nullptr;
  const auto it = completed->find(member);
  return it == completed->end() ? nullptr : &it->second;
}

Occurrence readOccurrence(const Value& fieldMap) {
  const ValueMap& m = *fieldMap.asMap();
  Occurrence o;
  o.fields = fieldMap;
  o.id = textOf(m, "EventID");
  o.type = textOf(m, "EventType");
  o.title = textOf(m, "EventName");
  if (const Value* title = m.find(Value("EventName"))) o.titleIsText = title->isString();
  o.startDate = textOf(m, "StartDate");
  o.startTime = textOf(m, "StartTime");
  o.endTime = textOf(m, "EndTime");
  if (const Value* users = m.find(Value("UsersArray")); users != nullptr && users->isList()) {
    std::vector<std::string> names;
    const ValueList& list = *users->asList();
    for (const Value& name : list) names.push_back(name.isString() ? name.asString() : name.str());
    o.members = std::move(names);
  }
  o.freeFormSchedule = textOf(m, "FreeFormSchedule").value_or("");
  o.category = textOf(m, "Category").value_or("");
  o.details = textOf(m, "details").value_or("");
  o.holidayFlag = textOf(m, "Holiday");
  o.reminder = textOf(m, "Reminder");
  o.comments = textOf(m, "Comments");
  o.taskFlag = textOf(m, "TaskFlag");
  o.trackFlag = textOf(m, "TrackFlag");
  o.carryoverFlag = textOf(m, "CarryoverFlag");
  o.holidayNumber = nonZeroNumber(m.find(Value("Holiday")));
  if (const Value* done = m.find(Value("CompletedFlag"))) {
    std::map<std::string, std::vector<std::string>> byMember;
    // The completion map is the stored record's own: it is only read through const references, so its
    // change tracking stays as it was (base/value.h).
    if (done->isMap()) {
      const ValueMap& map = *done->asMap();
      for (const auto& [member, dates] : map) {
        if (!member.isString() || !dates.isList()) continue;
        std::vector<std::string> texts;
        const ValueList& list = *dates.asList();
        for (const Value& d : list) texts.push_back(d.isString() ? d.asString() : d.str());
        byMember.emplace(member.asString(), std::move(texts));
      }
    }
    o.completed = std::move(byMember);
  }
  return o;
}

}  // namespace domivo::domain::calendar
