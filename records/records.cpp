/*
 * Collects the record classes of all domains once per process and keeps their names. Each domain
 * function calls addRecordClass(), which notes the name and passes the factory on to the base
 * registry.
 */
#include "records/records.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/record.h"
#include "records/registry.h"

namespace domivo::records {
namespace {

// The names registered, in registration order; written once under the call_once below.
std::vector<std::string>& registeredNames() {
  static std::vector<std::string> names;
  return names;
}

void registerAll() {
  registerHouseholdRecords();
  registerAddressBookRecords();
  registerCalendarRecords();
  registerListRecords();
  registerLocationRecords();
  registerSetupRecords();
}

}  // namespace

void addRecordClass(const char* className, RecordFactory factory) {
  registeredNames().emplace_back(className);
  registerRecordClass(className, std::move(factory));
}

void registerRecordClasses() {
  static std::once_flag once;
  // A thread arriving during registration waits here, so recordClassNames() hands out its list
  // only after registration has finished.
  std::call_once(once, registerAll);
}

const std::vector<std::string>& recordClassNames() {
  registerRecordClasses();
  return registeredNames();
}

}  // namespace domivo::records
