/*
 * Resolves the handler through DVRequestHandler, then runs the named method on it while holding
 * the store lock.
 */
#include "service/js_request_handler.h"

#include <mutex>

#include "base/errors.h"
#include "odb/store.h"
#include "service/dv_request_handler.h"

namespace domivo::service::JSRequestHandler {

Value requestHandler(const Value& objName, const Value& methodName, const Value& arg) {
  if (!objName.isString()) throw Error("ImportError", "No module named " + objName.str());
  handler::Handler& resolved = importModule(objName.asString());
  // Tested after the lookup, so an unknown handler still raises; otherwise a non-string method
  // name yields a default Value.
  if (!methodName.isString()) return Value();
  std::lock_guard<std::recursive_mutex> lock(odb::storeMutex());
  return resolved.processRequest(methodName.asString(), arg);
}

handler::Handler& importModule(const std::string& moduleName) {
  return DVRequestHandler::importModule(moduleName);
}

}  // namespace domivo::service::JSRequestHandler
