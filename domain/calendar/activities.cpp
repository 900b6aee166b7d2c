/*
 * Flattens the choices of each activity into one list without removing duplicates; a member whose
 * activities all lack a choice gets an empty list rather than nullopt.
 */
#include "domain/calendar/activities.h"

namespace domivo::domain::calendar {

std::optional<std::vector<Value>> memberInterests(const StoreToken&, const Record& member) {
  const Value& activities = member.get("activitiesArr");
  if (!activities.isList() || activities.asList()->empty()) return std::nullopt;
  std::vector<Value> interests;
  for (const Value& activity : *activities.asList()) {
    const Value& chosen = activity.asRecord()->get("intrdInArr");
    if (chosen.isNone()) continue;
    for (const Value& interest : *chosen.asList()) interests.push_back(interest);
  }
  return interests;
}

}  // namespace domivo::domain::calendar
