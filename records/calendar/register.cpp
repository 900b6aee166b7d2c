// The calendar's record classes: the entry container, its parts and every kind of entry.
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/journal.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/registry.h"

namespace domivo::records {

void registerCalendarRecords() {
  addDefaultRecordClass<EventListObj>();
  addDefaultRecordClass<EventPeriodObj>();
  addDefaultRecordClass<EventTypeObj>();
  addDefaultRecordClass<PlaceObj>();
  addTitledRecordClass<EventObj>();
  addTitledRecordClass<SimpleEntryObj>();
  addTitledRecordClass<RepeatingEntryObj>();
  addTitledRecordClass<ChoreObj>();
  addTitledRecordClass<Journal>();
}

}  // namespace domivo::records
