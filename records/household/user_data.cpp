/*
 * Builds a family member's record from its constructor arguments and exports it as a map.
 * newMember is the short way in: it creates a fresh address book and group record, wraps them as
 * Values and lets the constructor's defaults fill the remaining twenty fields. addressBookObj and
 * groupObj later read these two back as their classes, so the fields have to hold those types.
 */
#include "records/household/user_data.h"

#include <utility>

namespace domivo::records {

// The address book and the group come first here, though toDict lists them after the grooming
// list. Swapping the two compiles, since both are Values, and shows only when addressBookObj or
// groupObj converts the field.
UserData::UserData(Value addressBook, Value group, Value firstName, Value lastName, Value nickName, Value dob,
                   Value sex, Value major, Value iconUrl, Value preferedColor, Value ethnicity,
                   Value religionObj, Value schoolObj, Value healthArr, Value allergy, Value addressArr,
                   Value activitiesArr, Value vehicleArr, Value groomingArr, Value wirelessNo,
                   Value homeEmailid, Value driversLicenseNo, Value driversLicenseExpDt, Value employmentObj)
    : Record(kClassName) {
  define("addressBook", std::move(addressBook));
  define("group", std::move(group));
  define("firstName", std::move(firstName));
  define("lastName", std::move(lastName));
  define("nickName", std::move(nickName));
  define("dob", std::move(dob));
  define("sex", std::move(sex));
  define("major", std::move(major));
  define("iconUrl", std::move(iconUrl));
  define("preferedColor", std::move(preferedColor));
  define("ethnicity", std::move(ethnicity));
  define("religionObj", std::move(religionObj));
  define("schoolObj", std::move(schoolObj));
  define("healthArr", std::move(healthArr));
  define("allergy", std::move(allergy));
  define("addressArr", std::move(addressArr));
  define("activitiesArr", std::move(activitiesArr));
  define("vehicleArr", std::move(vehicleArr));
  define("groomingArr", std::move(groomingArr));
  define("wirelessNo", std::move(wirelessNo));
  define("homeEmailid", std::move(homeEmailid));
  define("driversLicenseNo", std::move(driversLicenseNo));
  define("driversLicenseExpDt", std::move(driversLicenseExpDt));
  define("employmentObj", std::move(employmentObj));
}

// Each call makes new objects, so two members created here do not share an address book or a group
// record. The names are not checked for being empty or already taken, and putting the record into
// the root map is left to the caller.
std::shared_ptr<UserData> UserData::newMember(Value firstName, Value lastName) {
  return std::make_shared<UserData>(Value(std::make_shared<AddressBookObj>()),
                                    Value(std::make_shared<GroupObj>()), std::move(firstName),
                                    std::move(lastName));
}

// Each key is the field name with its first letter in upper case, so homeEmailid becomes
// "HomeEmailid". The twenty-four pairs cover every field the constructor defines; a new field
// needs a pair here to appear in the map.
Value UserData::toDict() const {
  return fieldMap(*this, {{"FirstName", "firstName"},
                          {"LastName", "lastName"},
                          {"NickName", "nickName"},
                          {"Dob", "dob"},
                          {"Sex", "sex"},
                          {"Major", "major"},
                          {"IconUrl", "iconUrl"},
                          {"PreferedColor", "preferedColor"},
                          {"Ethnicity", "ethnicity"},
                          {"ReligionObj", "religionObj"},
                          {"SchoolObj", "schoolObj"},
                          {"HealthArr", "healthArr"},
                          {"Allergy", "allergy"},
                          {"AddressArr", "addressArr"},
                          {"ActivitiesArr", "activitiesArr"},
                          {"VehicleArr", "vehicleArr"},
                          {"GroomingArr", "groomingArr"},
                          {"AddressBook", "addressBook"},
                          {"Group", "group"},
                          {"WirelessNo", "wirelessNo"},
                          {"HomeEmailid", "homeEmailid"},
                          {"DriversLicenseNo", "driversLicenseNo"},
                          {"DriversLicenseExpDt", "driversLicenseExpDt"},
                          {"EmploymentObj", "employmentObj"}});
}

}  // namespace domivo::records
