// The small records of the household and its members: homes and their service providers, addresses,
// pets, health, vehicles, school, religion, employment and interest groups. Plain data holders: the
// set-up pages store what the client sent, as text unless a field says otherwise, without trimming or
// checking. "Nothing" defaults are the empty Value.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

// A postal address with phones and mail addresses. A caller may pass nothing for a field.
class AddressObj : public Record {
 public:
  // Handed to the Record base by the constructor, so it is the class name the record carries.
  static constexpr const char* kClassName = "AddressObj";
  // With a default for every parameter this also serves as the default constructor, and
  // registerHouseholdRecords can add the class without a factory of its own. explicit keeps a lone
  // Value from turning into an address by accident.
  explicit AddressObj(Value street = "", Value city = "", Value state = "", Value country = "",
                      Value zip = "", Value phone = "", Value cellPhone = "", Value email = "",
                      Value altEmail = "");
  // The first name on each line is also the string that the constructor defines and that the
  // toDict table reads; the three have to match.
  DOMIVO_RECORD_FIELD(street, Street)
  DOMIVO_RECORD_FIELD(city, City)
  DOMIVO_RECORD_FIELD(state, State)
  DOMIVO_RECORD_FIELD(country, Country)
  DOMIVO_RECORD_FIELD(zip, Zip)
  DOMIVO_RECORD_FIELD(phone, Phone)
  DOMIVO_RECORD_FIELD(cellPhone, CellPhone)
  DOMIVO_RECORD_FIELD(email, Email)
  DOMIVO_RECORD_FIELD(altEmail, AltEmail)
  // "Street", "City", "State", "Zip", "Country", "Phone", "CellPhone", "EMail", "AltEMail".
  Value toDict() const;
};

// A service provider of a home (only the address's phone is filled). No field map.
class ServiceObj : public Record {
 public:
  static constexpr const char* kClassName = "ServiceObj";
  // type and name start as empty text but address starts as the empty Value, so code that wants
  // the provider's phone has to check first that an address is there.
  explicit ServiceObj(Value type = "", Value name = "", Value address = Value());
  DOMIVO_RECORD_FIELD(type, Type)
  DOMIVO_RECORD_FIELD(name, Name)
  DOMIVO_RECORD_FIELD(address, Address)
};

// One home; type is its index (0 for the home of the primary page).
class HomeObj : public Record {
 public:
  static constexpr const char* kClassName = "HomeObj";
  // address, serviceObjArr and townHalladdress, which stand for records or a list, default to the
  // empty Value, and the other six to empty text. A home built without arguments thus has an empty
  // type, not index 0.
  explicit HomeObj(Value type = "", Value address = Value(), Value rental = "", Value pool = "",
                   Value hottub = "", Value serviceObjArr = Value(), Value townHalladdress = Value(),
                   Value policePhNo = "", Value libraryPhNo = "");
  DOMIVO_RECORD_FIELD(type, Type)
  DOMIVO_RECORD_FIELD(address, Address)
  DOMIVO_RECORD_FIELD(rental, Rental)
  DOMIVO_RECORD_FIELD(pool, Pool)
  DOMIVO_RECORD_FIELD(hottub, Hottub)
  DOMIVO_RECORD_FIELD(serviceObjArr, ServiceObjArr)
  DOMIVO_RECORD_FIELD(townHalladdress, TownHalladdress)
  DOMIVO_RECORD_FIELD(policePhNo, PolicePhNo)
  DOMIVO_RECORD_FIELD(libraryPhNo, LibraryPhNo)
  Value toDict() const;
};

// One pet of the family. FamilyDataObj keeps these records in its petObjArr list, and the pet
// itself has no field that names an owner.
class PetObj : public Record {
 public:
  static constexpr const char* kClassName = "PetObj";
  // Every default is empty text, so a field the caller did not pass reads as "" and not as
  // nothing, unlike in HealthObj.
  explicit PetObj(Value petName = "", Value petType = "", Value petBreed = "", Value dob = "", Value sex = "",
                  Value vetName = "", Value vetPhone = "", Value collarID = "", Value collarExpDate = "",
                  Value nextVaccDate = "");
  DOMIVO_RECORD_FIELD(petName, PetName)
  DOMIVO_RECORD_FIELD(petType, PetType)
  DOMIVO_RECORD_FIELD(petBreed, PetBreed)
  DOMIVO_RECORD_FIELD(dob, Dob)
  DOMIVO_RECORD_FIELD(sex, Sex)
  DOMIVO_RECORD_FIELD(vetName, VetName)
  DOMIVO_RECORD_FIELD(vetPhone, VetPhone)
  DOMIVO_RECORD_FIELD(collarID, CollarID)
  DOMIVO_RECORD_FIELD(collarExpDate, CollarExpDate)
  DOMIVO_RECORD_FIELD(nextVaccDate, NextVaccDate)
  Value toDict() const;
};

// One physician entry. It has no userName field, in contrast to the school, religion and
// employment records, so whose physician it is can be told only from the record or list that holds
// it.
class HealthObj : public Record {
 public:
  static constexpr const char* kClassName = "HealthObj";
  // All three fields default to the empty Value, so a test against "" alone is not a test for a
  // field left at its default.
  explicit HealthObj(Value physicianType = Value(), Value physicianName = Value(),
                     Value physicianPhone = Value());
  DOMIVO_RECORD_FIELD(physicianType, PhysicianType)
  DOMIVO_RECORD_FIELD(physicianName, PhysicianName)
  DOMIVO_RECORD_FIELD(physicianPhone, PhysicianPhone)
  Value toDict() const;
};

// The field map leaves out annualMilage and repairShopAdd; the record keeps both.
class VehicleObj : public Record {
 public:
  static constexpr const char* kClassName = "VehicleObj";
  // repairShopAdd is the one parameter here whose default is not text: it takes the empty Value,
  // as the address fields of the school, religion and employment records do. The milage fields
  // start as text too, so arithmetic on them needs a conversion and a plan for "".
  explicit VehicleObj(Value vehicleName = "", Value vehicleModel = "", Value primDriver = "",
                      Value regNumber = "", Value regExpDate = "", Value inspectMon = "",
                      Value curMilage = "", Value lastServiceDate = "", Value lastServiceMilage = "",
                      Value annualMilage = "", Value repairShop = "", Value repairShopAdd = Value(),
                      Value aaaMemberNo = "", Value aaaMemberExpDate = "", Value lastOil = "",
                      Value lastTire = "", Value lastRotate = "");
  DOMIVO_RECORD_FIELD(vehicleName, VehicleName)
  DOMIVO_RECORD_FIELD(vehicleModel, VehicleModel)
  DOMIVO_RECORD_FIELD(primDriver, PrimDriver)
  DOMIVO_RECORD_FIELD(regNumber, RegNumber)
  DOMIVO_RECORD_FIELD(regExpDate, RegExpDate)
  DOMIVO_RECORD_FIELD(inspectMon, InspectMon)
  DOMIVO_RECORD_FIELD(curMilage, CurMilage)
  DOMIVO_RECORD_FIELD(lastServiceDate, LastServiceDate)
  DOMIVO_RECORD_FIELD(lastServiceMilage, LastServiceMilage)
  DOMIVO_RECORD_FIELD(annualMilage, AnnualMilage)
  DOMIVO_RECORD_FIELD(repairShop, RepairShop)
  DOMIVO_RECORD_FIELD(repairShopAdd, RepairShopAdd)
  DOMIVO_RECORD_FIELD(aaaMemberNo, AaaMemberNo)
  DOMIVO_RECORD_FIELD(aaaMemberExpDate, AaaMemberExpDate)
  DOMIVO_RECORD_FIELD(lastOil, LastOil)
  DOMIVO_RECORD_FIELD(lastTire, LastTire)
  DOMIVO_RECORD_FIELD(lastRotate, LastRotate)
  Value toDict() const;
};

// School and after-school details of one member, who is named in userName. Nothing in this class
// ties that name to UserData, so a change of the member's name does not reach it by itself.
class SchoolObj : public Record {
 public:
  static constexpr const char* kClassName = "SchoolObj";
  // The two address parameters default to the empty Value and the other nine to empty text, so a
  // school record can exist with no address at all.
  explicit SchoolObj(Value userName = "", Value schoolPhNo = "", Value schoolName = "",
                     Value schooladdress = Value(), Value teacherName = "", Value teacherPhNo = "",
                     Value nurseName = "", Value nursePhNo = "", Value afterSchoolPrgNo = "",
                     Value afterSchoolPrgName = "", Value afterSchooladdress = Value());
  DOMIVO_RECORD_FIELD(userName, UserName)
  DOMIVO_RECORD_FIELD(schoolPhNo, SchoolPhNo)
  DOMIVO_RECORD_FIELD(schoolName, SchoolName)
  DOMIVO_RECORD_FIELD(schooladdress, Schooladdress)
  DOMIVO_RECORD_FIELD(teacherName, TeacherName)
  DOMIVO_RECORD_FIELD(teacherPhNo, TeacherPhNo)
  DOMIVO_RECORD_FIELD(nurseName, NurseName)
  DOMIVO_RECORD_FIELD(nursePhNo, NursePhNo)
  DOMIVO_RECORD_FIELD(afterSchoolPrgNo, AfterSchoolPrgNo)
  DOMIVO_RECORD_FIELD(afterSchoolPrgName, AfterSchoolPrgName)
  DOMIVO_RECORD_FIELD(afterSchooladdress, AfterSchooladdress)
  Value toDict() const;
};

// A member's religion with its leader and place of worship. leaderPhone is a field of its own,
// apart from any phone that an AddressObj held in address may have.
class ReligionObj : public Record {
 public:
  static constexpr const char* kClassName = "ReligionObj";
  // address comes before groupSchd, so a caller that has a schedule but no address passes Value()
  // in sixth place; passing "" there would store text instead of the default nothing.
  explicit ReligionObj(Value userName = "", Value religionName = "", Value leaderName = "",
                       Value leaderPhone = "", Value placeOfWorship = "", Value address = Value(),
                       Value groupSchd = "");
  DOMIVO_RECORD_FIELD(userName, UserName)
  DOMIVO_RECORD_FIELD(religionName, ReligionName)
  DOMIVO_RECORD_FIELD(leaderName, LeaderName)
  DOMIVO_RECORD_FIELD(leaderPhone, LeaderPhone)
  DOMIVO_RECORD_FIELD(placeOfWorship, PlaceOfWorship)
  DOMIVO_RECORD_FIELD(address, Address)
  DOMIVO_RECORD_FIELD(groupSchd, GroupSchd)
  // Note the key "PlaceOfWorkship": it is the client's spelling.
  Value toDict() const;
};

// The work details of one member, from the employer to the way of travelling. The schedule and
// travel fields are plain Values: the class sets no format and no list of allowed values for them.
class EmploymentObj : public Record {
 public:
  static constexpr const char* kClassName = "EmploymentObj";
  // With fifteen parameters of one type, a shift by one place compiles and misfiles everything
  // after it. companyAddress, in fourth place, is the only one whose default is the empty Value.
  explicit EmploymentObj(Value userName = "", Value workPhNo = "", Value companyName = "",
                         Value companyAddress = Value(), Value occupation = "", Value workFaxNo = "",
                         Value workBeeperNo = "", Value workEmail = "", Value workSchd = "", Value car = "",
                         Value train = "", Value bus = "", Value workAtHome = "", Value travelSchd = "",
                         Value highRouteinfo = "");
  DOMIVO_RECORD_FIELD(userName, UserName)
  DOMIVO_RECORD_FIELD(workPhNo, WorkPhNo)
  DOMIVO_RECORD_FIELD(companyName, CompanyName)
  DOMIVO_RECORD_FIELD(companyAddress, CompanyAddress)
  DOMIVO_RECORD_FIELD(occupation, Occupation)
  DOMIVO_RECORD_FIELD(workFaxNo, WorkFaxNo)
  DOMIVO_RECORD_FIELD(workBeeperNo, WorkBeeperNo)
  DOMIVO_RECORD_FIELD(workEmail, WorkEmail)
  DOMIVO_RECORD_FIELD(workSchd, WorkSchd)
  DOMIVO_RECORD_FIELD(car, Car)
  DOMIVO_RECORD_FIELD(train, Train)
  DOMIVO_RECORD_FIELD(bus, Bus)
  DOMIVO_RECORD_FIELD(workAtHome, WorkAtHome)
  DOMIVO_RECORD_FIELD(travelSchd, TravelSchd)
  DOMIVO_RECORD_FIELD(highRouteinfo, HighRouteinfo)
  Value toDict() const;
};

// One interest group of a member ("Sports", "Recreation", "Music"). The group name is kept in the
// field gropuName, the stored spelling.
class ActivityObj : public Record {
 public:
  static constexpr const char* kClassName = "ActivityObj";
  // intrdInArr, playsArr and favourites default to the empty Value and not to an empty list, so
  // code that loops over them or appends to them has to handle the unset case.
  explicit ActivityObj(Value groupName = "", Value intrdInArr = Value(), Value playsArr = Value(),
                       Value favourites = Value());
  // C++ code reads the group's name through gropuName, although the constructor parameter is
  // called groupName.
  DOMIVO_RECORD_FIELD(gropuName, GropuName)
  DOMIVO_RECORD_FIELD(intrdInArr, IntrdInArr)
  DOMIVO_RECORD_FIELD(playsArr, PlaysArr)
  DOMIVO_RECORD_FIELD(favourites, Favourites)
  Value toDict() const;
};

}  // namespace domivo::records
