/*
 * Builds the family record by defining one named field per constructor argument, and exports it
 * through a table that pairs each outgoing key with a field name.
 */
#include "records/household/family_data_obj.h"

#include <utility>

namespace domivo::records {

FamilyDataObj::FamilyDataObj(Value userNames, Value homeObjArr, Value petObjArr, Value houseHoldArr,
                             Value alarmObjArr)
    : Record(kClassName) {
  define("userNames", std::move(userNames));
  define("homeObjArr", std::move(homeObjArr));
  define("petObjArr", std::move(petObjArr));
  define("houseHoldArr", std::move(houseHoldArr));
  define("alarmObjArr", std::move(alarmObjArr));
}

// Each key is the field name with a capital first letter; the right-hand names have to equal those
// the constructor defines.
Value FamilyDataObj::toDict() const {
  return fieldMap(*this, {{"UserNames", "userNames"},
                          {"HomeObjArr", "homeObjArr"},
                          {"PetObjArr", "petObjArr"},
                          {"HouseHoldArr", "houseHoldArr"},
                          {"AlarmObjArr", "alarmObjArr"}});
}

}  // namespace domivo::records
