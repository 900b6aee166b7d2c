// Contact import from the set-up pages, and the matching of typed names to contacts.
#include "handler/setup/setup_internal.h"

namespace domivo::handler::setup {

// Placeholders until these operations land.
Value SetupHandler::saveGroupsInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveImportAddress(const Value&, const Value&) { return Value(); }
Value SetupHandler::getContactList(const Value&, const Value&) { return Value(); }
Value SetupHandler::isContactEmpty(const Value&) { return Value(); }
Value SetupHandler::saveAddInfo(const Value&) { return Value(); }

}  // namespace domivo::handler::setup
