#include "odb/records.h"

#include <memory>
#include <mutex>

#include "base/record.h"
#include "odb/address_book_obj.h"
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
#include "odb/repeating_entry_obj.h"
#include "odb/simple_entry_obj.h"
#include "odb/user_data.h"

namespace domivo::odb {
namespace {

template <class R>
void registerDefault() {
  registerRecordClass(R::kClassName, [] { return std::make_shared<R>(); });
}

// Entry classes take their title as the one required argument.
template <class R>
void registerNamed() {
  registerRecordClass(R::kClassName, [] { return std::make_shared<R>(Value("")); });
}

void registerAll() {
  registerDefault<FamilyDataObj>();
  registerRecordClass(UserData::kClassName,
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
  registerRecordClass(Contact::kClassName, [] { return std::make_shared<Contact>(Value(""), Value("")); });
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
  registerRecordClass(ListMakerItem::kClassName, [] { return ListMakerItem::storedDefault(); });
}

}  // namespace

void registerRecordClasses() {
  static std::once_flag once;
  std::call_once(once, registerAll);
}

}  // namespace domivo::odb
