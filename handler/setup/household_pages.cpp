// The household detail pages: employment, school, pets, vehicles, homes, interests, religion.
#include "handler/setup/setup_internal.h"

namespace domivo::handler::setup {

// Placeholders until these operations land.
Value SetupHandler::saveEmploymentInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveOptEmploymentInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveSchoolInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::savePetInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveVehicleInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveHomeInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveInterestInfo(const Value&, const Value&) { return Value(); }
Value SetupHandler::saveReligiousInfo(const Value&, const Value&) { return Value(); }

}  // namespace domivo::handler::setup
