// Placeholder: the calendar handler's entry changes arrive with their work.
#include "handler/calendar/calendar_handler.h"

namespace domivo::handler::calendar {

Value CalendarHandler::SaveEvent(const Value&, const Value&) { return Value(); }
Value CalendarHandler::inlineSaveEvent(const Value&) { return Value(); }
Value CalendarHandler::DeleteEvent(const Value&) { return Value(); }
Value CalendarHandler::MoveEvent(const Value&) { return Value(); }
Value CalendarHandler::CopyEvent(const Value&) { return Value(); }
Value CalendarHandler::saveJournalEntry(const Value&) { return Value(); }
Value CalendarHandler::setChoreCompleted(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getLocationHistory() { return Value(); }
Value CalendarHandler::addLocationHistory(const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::addLocation(const Value&) { return Value(); }
Value CalendarHandler::getLocation() { return Value(); }
Value CalendarHandler::getActivities(const Value&) { return Value(); }
Value CalendarHandler::getDates(const Value&) { return Value(); }

}  // namespace domivo::handler::calendar
