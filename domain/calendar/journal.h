// The journal view as typed occurrences: the members' journal entries on one day.
//
// It wraps the event container's journal query (records/calendar/event_list_obj.h): the same entries,
// the same occurrences, in the container's order. The query logs the entries it cannot read itself;
// the journal answers field maps only, so the view leaves nothing out beyond that.
//
// Members are names as the family typed them (compared without regard to case); month is 1..12, year
// 1..9999; a day no month has (outside 1..31) names no occurrence. A store without the event container
// is a KeyError; a request the container's query refuses (it then writes its own lines) is a
// ValueError.
#pragma once

#include <string>
#include <vector>

#include "domain/calendar/views.h"
#include "domain/store_token.h"

namespace domivo::domain::calendar {

// The members' journal entries on the day, one occurrence each.
DayList journalDay(const StoreToken& store, const std::vector<std::string>& members, int day, int month,
                   int year) REQUIRES(odb::storeMutex());

}  // namespace domivo::domain::calendar
