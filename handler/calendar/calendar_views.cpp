// Placeholder: the calendar handler's views arrive with their work.
#include "handler/calendar/calendar_handler.h"

namespace domivo::handler::calendar {

Value CalendarHandler::getEventsForMonth(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getEventsForUser(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getEventsForDate(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getEventsForWeek(const Value&) { return Value(); }
Value CalendarHandler::getJournalForDate(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getAppointments(const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::checkTime(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getShowAppEvts(const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::getAllHtml(const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::displayAppointments(const Value&, const Value&, const Value&, const Value&, const Value&) { return Value(); }
Value CalendarHandler::sorting(const Value&) { return Value(); }
Value CalendarHandler::FormArray(const std::string&) { return Value(); }
Value CalendarHandler::getPercentage() { return Value(); }
void CalendarHandler::placeEventsInHash(const Value&) {}

}  // namespace domivo::handler::calendar
