// Placeholder: the calendar queries arrive with the expansion work.
#include "records/calendar/event_list_obj.h"

namespace domivo::records {

Value EventListObj::processDateRange(const Value&, const Value&, const Value&, const Value&) {
  return Value::newList();
}
Value EventListObj::processDateManip(const Value&, const Value&, const Value&, const std::string&) {
  return Value::newList();
}
Value EventListObj::getEventsByDateAndFilter(const Value&, const Value&, const Value&, const Value&) {
  return Value::newList();
}
Value EventListObj::getEventsForDateAndFilter(const Value&, const Value&, const Value&, const Value&,
                                              const Value&) {
  return Value::newList();
}
Value EventListObj::getJournalForDateAndFilter(const Value&, const Value&, const Value&, const Value&,
                                               const Value&) {
  return Value::newList();
}

}  // namespace domivo::records
