// The mail settings page's checks against the mail server: the login check and the test mail.
#include "handler/setup/setup_internal.h"

namespace domivo::handler::setup {

// Placeholders until these operations land.
Value SetupHandler::serverAuthentication(const Value&) { return Value(); }
Value SetupHandler::testMail(const Value&, const Value&) { return Value(); }

}  // namespace domivo::handler::setup
