// FamilyDataObj: the household record (root key "Family"): the member names in the order of the
// primary set-up page, the homes (the first is the main home) and the pets.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

class FamilyDataObj : public Record {
 public:
  static constexpr const char* kClassName = "FamilyDataObj";

  explicit FamilyDataObj(Value userNames = Value(), Value homeObjArr = Value(), Value petObjArr = Value(),
                         Value houseHoldArr = Value(), Value alarmObjArr = Value());

  DOMIVO_RECORD_FIELD(userNames, UserNames)        // list of member names
  DOMIVO_RECORD_FIELD(homeObjArr, HomeObjArr)      // list of HomeObj
  DOMIVO_RECORD_FIELD(petObjArr, PetObjArr)        // list of PetObj
  DOMIVO_RECORD_FIELD(houseHoldArr, HouseHoldArr)  // not filled by any operation
  DOMIVO_RECORD_FIELD(alarmObjArr, AlarmObjArr)    // not filled by any operation

  // "UserNames", "HomeObjArr", "PetObjArr", "HouseHoldArr", "AlarmObjArr".
  Value toDict() const;
};

using FamilyDataPtr = std::shared_ptr<FamilyDataObj>;

}  // namespace domivo::records
