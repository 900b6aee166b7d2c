// UserData: the record of one family member, stored in the root map under the member's name exactly as
// typed (firstName holds the same name). It holds the member's private address book and groups.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/group_obj.h"
#include "records/record_fields.h"

namespace domivo::records {

class UserData : public Record {
 public:
  static constexpr const char* kClassName = "UserData";

  UserData(Value addressBook, Value group, Value firstName, Value lastName, Value nickName = "",
           Value dob = "", Value sex = "", Value major = "", Value iconUrl = "", Value preferedColor = "",
           Value ethnicity = "", Value religionObj = Value(), Value schoolObj = Value(),
           Value healthArr = Value(), Value allergy = Value(), Value addressArr = Value(),
           Value activitiesArr = Value(), Value vehicleArr = Value(), Value groomingArr = Value(),
           Value wirelessNo = "", Value homeEmailid = "", Value driversLicenseNo = "",
           Value driversLicenseExpDt = "", Value employmentObj = Value());

  // A new member: an empty address book, an empty group record, the given names.
  static std::shared_ptr<UserData> newMember(Value firstName, Value lastName);

  DOMIVO_RECORD_FIELD(addressBook, AddressBook)
  DOMIVO_RECORD_FIELD(group, Group)
  DOMIVO_RECORD_FIELD(firstName, FirstName)
  DOMIVO_RECORD_FIELD(lastName, LastName)
  DOMIVO_RECORD_FIELD(nickName, NickName)
  DOMIVO_RECORD_FIELD(dob, Dob)
  DOMIVO_RECORD_FIELD(sex, Sex)
  DOMIVO_RECORD_FIELD(major, Major)
  DOMIVO_RECORD_FIELD(iconUrl, IconUrl)
  DOMIVO_RECORD_FIELD(preferedColor, PreferedColor)
  DOMIVO_RECORD_FIELD(ethnicity, Ethnicity)
  DOMIVO_RECORD_FIELD(religionObj, ReligionObj)
  DOMIVO_RECORD_FIELD(schoolObj, SchoolObj)
  DOMIVO_RECORD_FIELD(healthArr, HealthArr)
  DOMIVO_RECORD_FIELD(allergy, Allergy)
  DOMIVO_RECORD_FIELD(addressArr, AddressArr)
  DOMIVO_RECORD_FIELD(activitiesArr, ActivitiesArr)
  DOMIVO_RECORD_FIELD(vehicleArr, VehicleArr)
  DOMIVO_RECORD_FIELD(groomingArr, GroomingArr)
  DOMIVO_RECORD_FIELD(wirelessNo, WirelessNo)
  DOMIVO_RECORD_FIELD(homeEmailid, HomeEmailid)
  DOMIVO_RECORD_FIELD(driversLicenseNo, DriversLicenseNo)
  DOMIVO_RECORD_FIELD(driversLicenseExpDt, DriversLicenseExpDt)
  DOMIVO_RECORD_FIELD(employmentObj, EmploymentObj)

  // The member's address book and groups as their classes (TypeError when the field holds another).
  AddressBookPtr addressBookObj() const { return addressBook().as<AddressBookObj>(); }
  GroupPtr groupObj() const { return group().as<GroupObj>(); }

  // The field map, "FirstName" ... "EmploymentObj"; records stay records.
  Value toDict() const;
};

using UserDataPtr = std::shared_ptr<UserData>;

}  // namespace domivo::records
