/*
 * Connects stored class names to factories that build blank records of those classes. registerAll
 * lists the classes and hands each one's name and factory to add, which feeds both the local name
 * list and the shared record registry. Both public functions lead to the same one-time
 * registration, so callers may use either first and from different threads.
 */
#include "odb/records.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/record.h"
#include "odb/address_book_obj.h"
#include "odb/category.h"
#include "odb/chore_obj.h"
#include "odb/contact.h"
#include "odb/event_list_obj.h"
#include "odb/event_obj.h"
#include "odb/event_parts.h"
#include "odb/family_data_obj.h"
#include "odb/group_obj.h"
#include "odb/household_records.h"
#include "odb/journal.h"
#include "odb/list_maker_item.h"
#include "odb/list_map_obj.h"
#include "odb/location_history_obj.h"
#include "odb/location_obj.h"
#include "odb/repeating_entry_obj.h"
#include "odb/simple_entry_obj.h"
#include "odb/user_data.h"

namespace domivo::odb {
namespace {

// The names registered, in registration order; written once under the call_once below.
std::vector<std::string>& registeredNames() {
  static std::vector<std::string> names;
  return names;
}

// Keeps the name list and the registry in step; registering a class directly would leave it out of
// recordClassNames().
void add(const char* className, RecordFactory factory) {
  registeredNames().emplace_back(className);
  registerRecordClass(className, std::move(factory));
}

template <class R>
void registerDefault() {
  // The key is the class's own kClassName, and the factory runs later, once per record wanted,
  // giving a fresh object each time.
  add(R::kClassName, [] { return std::make_shared<R>(); });
}

// Entry classes take their title as the one required argument.
template <class R>
void registerNamed() {
  add(R::kClassName, [] { return std::make_shared<R>(Value("")); });
}

// A new record class needs an entry here, with a factory that supplies whatever arguments its
// constructor requires.
void registerAll() {
  registerDefault<FamilyDataObj>();
  add(UserData::kClassName,
      [] { return std::make_shared<UserData>(Value(), Value(), Value(""), Value("")); });
  registerDefault<HomeObj>();
  registerDefault<ServiceObj>();
  registerDefault<AddressObj>();
  registerDefault<PetObj>();
  registerDefault<HealthObj>();
  registerDefault<VehicleObj>();
  registerDefault<SchoolObj>();
  registerDefault<ReligionObj>();
  registerDefault<EmploymentObj>();
  registerDefault<ActivityObj>();
  registerDefault<AddressBookObj>();
  add(Contact::kClassName, [] { return std::make_shared<Contact>(Value(""), Value("")); });
  registerDefault<GroupObj>();

  registerDefault<EventListObj>();
  registerDefault<EventPeriodObj>();
  registerDefault<EventTypeObj>();
  registerDefault<PlaceObj>();
  registerNamed<EventObj>();
  registerNamed<SimpleEntryObj>();
  registerNamed<RepeatingEntryObj>();
  registerNamed<ChoreObj>();
  registerNamed<Journal>();
  add(ListMakerItem::kClassName, [] { return ListMakerItem::storedDefault(); });

  registerDefault<Category>();
  add(CategoryItem::kClassName, [] { return CategoryItem::storedDefault(); });
  registerDefault<listMapObj>();
  registerDefault<LocationObj>();
  registerDefault<LocationHistoryObj>();
}

}  // namespace

void registerRecordClasses() {
  static std::once_flag once;
  // A thread arriving while another is registering waits here until the work is done, so it never
  // goes on with a half-filled registry.
  std::call_once(once, registerAll);
}

const std::vector<std::string>& recordClassNames() {
  // Registering first means the list is complete even when this is the first call; it does not
  // change afterwards, so the returned reference can be read without a lock.
  registerRecordClasses();
  return registeredNames();
}

}  // namespace domivo::odb
