// A calendar as years of a family's use leave it, for benchmarks: mostly repeating activities over
// school terms, family-list items, some appointments, chores, free-form activities and journal entries
// of five members over eleven years, drawn from a fixed seed so that every run gets the same entries.
#pragma once

#include <memory>

#include "records/calendar/event_list_obj.h"

namespace domivo::testsupport {

struct CalendarMixOptions {
  int idStepSeconds = 3600;    // between the entries' identifiers (time values)
  bool placePerEntry = false;  // each entry its own place record (as saves make them) or one shared
};

std::shared_ptr<records::EventListObj> calendarMix(int entries, CalendarMixOptions options = {});

}  // namespace domivo::testsupport
