/*
 * Writes record messages to the application log and commits the store's current connection under
 * the store lock, throwing IOError without a connection.
 */
#include "odb/record_ops.h"

#include <mutex>

#include "odb/app_log.h"
#include "odb/store.h"

namespace domivo::odb {

void recordLog(const std::string& text) {
  Log log_App;
  log_App.write(text);
}

void commitCurrent() {
  std::lock_guard<std::recursive_mutex> lock(storeMutex());
  Connection* conn = getConn();
  if (conn == nullptr) throw IOError("the object store is not open");
  conn->commit();
}

}  // namespace domivo::odb
