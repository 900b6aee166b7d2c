// How a record domain adds its classes to the registry of base/record.h. Each domain folder has one
// registration function (records/<domain>/register.cpp) naming every class it stores, so a domain that
// gains a class edits only its own folder. registerRecordClasses() (records/records.h) calls them all.
#pragma once

#include <memory>

#include "base/record.h"
#include "base/value.h"

namespace domivo::records {

// Registers one class under its stored class name. REQUIRES: called from registerRecordClasses() only.
void addRecordClass(const char* className, RecordFactory factory);

// Registers R with a factory making a default-constructed instance.
template <class R>
void addDefaultRecordClass() {
  addRecordClass(R::kClassName, [] { return std::make_shared<R>(); });
}

// Registers an entry class, whose one required constructor argument is its title.
template <class R>
void addTitledRecordClass() {
  addRecordClass(R::kClassName, [] { return std::make_shared<R>(Value("")); });
}

// The domains' registration functions.
void registerHouseholdRecords();
void registerAddressBookRecords();
void registerCalendarRecords();
void registerListRecords();
void registerLocationRecords();
void registerSetupRecords();

}  // namespace domivo::records
