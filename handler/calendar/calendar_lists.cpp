// Placeholder: the calendar handler's family lists arrive with their work.
#include "handler/calendar/calendar_handler.h"

namespace domivo::handler::calendar {

Value CalendarHandler::saveListEventArr(const Value&, const Value&) { return Value(); }
Value CalendarHandler::saveListEvent(const Value&, const Value&) { return Value(); }
Value CalendarHandler::synchronize(const Value&) { return Value(); }
Value CalendarHandler::EditListEventArr(const Value&, const Value&) { return Value(); }
Value CalendarHandler::deleteListEventArr(const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::deleteSubEvent(const Value&) { return Value(); }
Value CalendarHandler::DeleteEventAndCateg(const Value&, const Value&) { return Value(); }
Value CalendarHandler::deleteListEntry(const Value&) { return Value(); }
Value CalendarHandler::getListEntry(const Value&) { return Value(); }
Value CalendarHandler::getListEntryDict() { return Value(); }
Value CalendarHandler::getListKeys() { return Value(); }
Value CalendarHandler::getListEventArr() { return Value(); }
Value CalendarHandler::getListEventcate(const Value&) { return Value(); }
Value CalendarHandler::getListEventArrKeys() { return Value(); }
Value CalendarHandler::updateListEventType(const Value&) { return Value(); }
Value CalendarHandler::getKeyCategory() { return Value(); }
Value CalendarHandler::isListNameValid(const Value&) { return Value(); }
Value CalendarHandler::checkListKey(const Value&) { return Value(); }
Value CalendarHandler::savePublisherName(const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::privatize(const Value&, const Value&) { return Value(); }
Value CalendarHandler::saveTableEventId(const Value&, const Value&) { return Value(); }

}  // namespace domivo::handler::calendar
