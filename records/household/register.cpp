// The household's record classes: the family, its members and their details.
#include <memory>

#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/registry.h"

namespace domivo::records {

void registerHouseholdRecords() {
  addDefaultRecordClass<FamilyDataObj>();
  // UserData has no default constructor, because its first four parameters have no defaults, so it
  // gets a factory of its own. The factory leaves the address book and the group as empty Values,
  // where newMember would create both, and passes empty text for the names.
  addRecordClass(UserData::kClassName,
                 [] { return std::make_shared<UserData>(Value(), Value(), Value(""), Value("")); });
  addDefaultRecordClass<HomeObj>();
  addDefaultRecordClass<ServiceObj>();
  addDefaultRecordClass<AddressObj>();
  addDefaultRecordClass<PetObj>();
  addDefaultRecordClass<HealthObj>();
  addDefaultRecordClass<VehicleObj>();
  addDefaultRecordClass<SchoolObj>();
  addDefaultRecordClass<ReligionObj>();
  addDefaultRecordClass<EmploymentObj>();
  addDefaultRecordClass<ActivityObj>();
}

}  // namespace domivo::records
