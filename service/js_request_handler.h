// A second dispatch unit with the same rules as DVRequestHandler's requestHandler / importModule,
// as plain operations without object state. The service itself does not use it.
#pragma once

#include <string>

#include "base/value.h"
#include "handler/handler.h"

namespace domivo::service::JSRequestHandler {

// Runs methodName of the handler named objName with arg, holding the store lock. ImportError for a
// name that is not one of the handler names.
Value requestHandler(const Value& objName, const Value& methodName, const Value& arg);

// The handler for moduleName; ImportError when it is not one of the handler names or not built in.
handler::Handler& importModule(const std::string& moduleName);

}  // namespace domivo::service::JSRequestHandler
