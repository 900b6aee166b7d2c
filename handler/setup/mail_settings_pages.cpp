// The reminder and mail settings pages, and the installation values.
#include "handler/setup/setup_internal.h"

namespace domivo::handler::setup {

// Placeholders until these operations land.
Value SetupHandler::getreg() { return Value(); }
Value SetupHandler::getAppInfo(const Value&) { return Value(); }
Value SetupHandler::saveRemindersInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveServerInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveURLInfo(const Value&, const Value&, const Value&) { return Value(); }
Value SetupHandler::getPhoneProviderMail(const Value&) { return Value(); }
Value SetupHandler::getmaildate(const Value&) { return Value(); }

}  // namespace domivo::handler::setup
