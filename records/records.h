// The registry of this system's record classes, so that the store can rebuild every stored record from
// its class name.
#pragma once

#include <string>
#include <vector>

namespace domivo::records {

// Registers every record class with base/record.h's registry. Idempotent and safe to call from any
// thread; the store and the service call it at start.
//
// Each class is registered under its stored class name with a factory that makes the instance a
// stored record is loaded over. Its field values are therefore the values a record stored before a
// field existed reads for that field.
void registerRecordClasses();

// The class names registerRecordClasses() registers (registering them first when needed).
const std::vector<std::string>& recordClassNames();

}  // namespace domivo::records
