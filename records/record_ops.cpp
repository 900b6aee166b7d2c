/*
 * Wraps the application log and the store's commit for use by record operations.
 */
#include "records/record_ops.h"

#include <mutex>

#include "applog/app_log.h"
#include "odb/store.h"

namespace domivo::records {

void recordLog(const std::string& text) {
  applog::Log log_App;
  log_App.write(text);
}

void commitCurrent() {
  // Held until the commit ends, and released also when it throws.
  std::lock_guard<std::recursive_mutex> lock(odb::storeMutex());
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw IOError("the object store is not open");
  conn->commit();
}

}  // namespace domivo::records
