// Placeholder: the calendar handler's registration and notification operations arrive with their work.
#include "handler/calendar/calendar_handler.h"

namespace domivo::handler::calendar {

Value CalendarHandler::saveregisterdetails(const Value&) { return Value(); }
Value CalendarHandler::resetregisterdetails() { return Value(); }
Value CalendarHandler::showNewReminder(const Value&, const Value&) { return Value(); }
Value CalendarHandler::getNewReminders() { return Value(); }
Value CalendarHandler::notificationStatus() { return Value(); }
Value CalendarHandler::resetNewReminders() { return Value(); }
Value CalendarHandler::setcsFlag(const Value&) { return Value(); }
Value CalendarHandler::getcsFlag() { return Value(); }

}  // namespace domivo::handler::calendar
