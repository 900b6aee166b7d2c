/*
 * Forwards log lines to a log object made for each call, and turns a null store connection into an
 * IOError before committing.
 */
#include "records/record_ops.h"

#include "applog/app_log.h"
#include "odb/store.h"

namespace domivo::records {

void recordLog(const std::string& text) {
  applog::Log log_App;
  log_App.write(text);
}

void commitCurrent() {
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw IOError("the object store is not open");
  conn->commit();
}

}  // namespace domivo::records
