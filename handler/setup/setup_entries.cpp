// The set-up pages' calendar entries: activities and chores, birthdays, holidays.
#include "handler/setup/setup_internal.h"

namespace domivo::handler::setup {

// Placeholders until these operations land.
Value SetupHandler::saveActivityInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveBirthdayInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveHolidayInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveListEvent(const Value&) { return Value(); }
Value SetupHandler::removeListEvent(const Value&) { return Value(); }

}  // namespace domivo::handler::setup
