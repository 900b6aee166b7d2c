// The members' activities as the calendar offers them: the interests each member chose on the interest
// page, gathered from the activities their record holds.
#pragma once

#include <optional>
#include <vector>

#include "base/record.h"
#include "base/value.h"
#include "domain/store_token.h"

namespace domivo::domain::calendar {

// The interests the member chose ("intrdInArr" of each activity in "activitiesArr"), in the order of
// the activities; an activity without a choice adds none. Nothing when the member has no activity list
// or an empty one (a member who never saved the interest page). AttributeError when the record has no
// activity field, TypeError when an activity or its choice is not of its kind.
std::optional<std::vector<Value>> memberInterests(const StoreToken& store, const Record& member);

}  // namespace domivo::domain::calendar
