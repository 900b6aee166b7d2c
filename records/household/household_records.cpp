/*
 * Builds the household detail records and exports them as maps under the keys the client uses.
 * Each constructor gives its class name to the Record base and then moves its arguments into
 * fields registered by a string name. The toDict methods pair an outgoing key on the left with
 * such a field name on the right, so the two spellings may differ. A field name is only text here:
 * renaming one means changing the define call, the toDict table and the header's field line
 * together, since the compiler does not compare the strings.
 */
#include "records/household/household_records.h"

#include <utility>

namespace domivo::records {

// The order is country before zip, while toDict lists zip first. All nine parameters have the type
// Value, so swapped arguments still compile and end up in the wrong fields.
AddressObj::AddressObj(Value street, Value city, Value state, Value country, Value zip, Value phone,
                       Value cellPhone, Value email, Value altEmail)
    : Record(kClassName) {
  // Each parameter is taken by value and moved once into its field, so it is not to be read again
  // after its own define call.
  define("street", std::move(street));
  define("city", std::move(city));
  define("state", std::move(state));
  define("country", std::move(country));
  define("zip", std::move(zip));
  define("phone", std::move(phone));
  define("cellPhone", std::move(cellPhone));
  define("email", std::move(email));
  define("altEmail", std::move(altEmail));
}

// The mail keys carry a capital M: the field email leaves as "EMail" and altEmail as "AltEMail",
// so a reader that asks for "Email" does not find it.
Value AddressObj::toDict() const {
  return fieldMap(*this, {{"Street", "street"},
                          {"City", "city"},
                          {"State", "state"},
                          {"Zip", "zip"},
                          {"Country", "country"},
                          {"Phone", "phone"},
                          {"CellPhone", "cellPhone"},
                          {"EMail", "email"},
                          {"AltEMail", "altEmail"}});
}

// The address is one field for a whole record, not separate street and phone fields, so a
// provider's phone is reached through its address.
ServiceObj::ServiceObj(Value type, Value name, Value address) : Record(kClassName) {
  define("type", std::move(type));
  define("name", std::move(name));
  define("address", std::move(address));
}

// type is moved in as given, without conversion to text here, so the caller decides whether the
// index is held as a number or as text.
HomeObj::HomeObj(Value type, Value address, Value rental, Value pool, Value hottub, Value serviceObjArr,
                 Value townHalladdress, Value policePhNo, Value libraryPhNo)
    : Record(kClassName) {
  define("type", std::move(type));
  define("address", std::move(address));
  define("rental", std::move(rental));
  define("pool", std::move(pool));
  define("hottub", std::move(hottub));
  define("serviceObjArr", std::move(serviceObjArr));
  define("townHalladdress", std::move(townHalladdress));
  define("policePhNo", std::move(policePhNo));
  define("libraryPhNo", std::move(libraryPhNo));
}

// "pool" and "hottub" are lower case while the other seven keys begin with a capital, so no single
// rule derives a key from its field name. The address and the service list are named like plain
// fields, without a toDict call on them here.
Value HomeObj::toDict() const {
  return fieldMap(*this, {{"Type", "type"},
                          {"Address", "address"},
                          {"Rental", "rental"},
                          {"pool", "pool"},
                          {"hottub", "hottub"},
                          {"ServiceObjArr", "serviceObjArr"},
                          {"TownHalladdress", "townHalladdress"},
                          {"PolicePhNo", "policePhNo"},
                          {"LibraryPhNo", "libraryPhNo"}});
}

// Nothing here parses the dates or compares them, so code that calculates with dob, collarExpDate
// or nextVaccDate has to handle empty or unreadable text.
PetObj::PetObj(Value petName, Value petType, Value petBreed, Value dob, Value sex, Value vetName,
               Value vetPhone, Value collarID, Value collarExpDate, Value nextVaccDate)
    : Record(kClassName) {
  define("petName", std::move(petName));
  define("petType", std::move(petType));
  define("petBreed", std::move(petBreed));
  define("dob", std::move(dob));
  define("sex", std::move(sex));
  define("vetName", std::move(vetName));
  define("vetPhone", std::move(vetPhone));
  define("collarID", std::move(collarID));
  define("collarExpDate", std::move(collarExpDate));
  define("nextVaccDate", std::move(nextVaccDate));
}

// Some keys do not follow the field names: petBreed leaves as "Breed", dob as "DOB", and the two
// collar fields under keys that begin with "Collor". Readers of the map depend on the keys as
// spelled here, whatever the fields are called.
Value PetObj::toDict() const {
  return fieldMap(*this, {{"PetName", "petName"},
                          {"PetType", "petType"},
                          {"Breed", "petBreed"},
                          {"DOB", "dob"},
                          {"Sex", "sex"},
                          {"VetName", "vetName"},
                          {"VetPhone", "vetPhone"},
                          {"CollorID", "collarID"},
                          {"CollorExpDate", "collarExpDate"},
                          {"NextVaccDate", "nextVaccDate"}});
}

HealthObj::HealthObj(Value physicianType, Value physicianName, Value physicianPhone) : Record(kClassName) {
  define("physicianType", std::move(physicianType));
  define("physicianName", std::move(physicianName));
  define("physicianPhone", std::move(physicianPhone));
}

// A record built without arguments still has all three fields defined, so each key has a field
// behind it even when no value was given.
Value HealthObj::toDict() const {
  return fieldMap(*this, {{"PhysicianType", "physicianType"},
                          {"PhysicianName", "physicianName"},
                          {"PhysicianPhone", "physicianPhone"}});
}

// To set lastOil, the fifteenth parameter, a caller has to supply the fourteen before it,
// repairShopAdd included. A new parameter belongs at the end, since one inserted earlier shifts
// the arguments of existing calls without a compile error.
VehicleObj::VehicleObj(Value vehicleName, Value vehicleModel, Value primDriver, Value regNumber,
                       Value regExpDate, Value inspectMon, Value curMilage, Value lastServiceDate,
                       Value lastServiceMilage, Value annualMilage, Value repairShop, Value repairShopAdd,
                       Value aaaMemberNo, Value aaaMemberExpDate, Value lastOil, Value lastTire,
                       Value lastRotate)
    : Record(kClassName) {
  define("vehicleName", std::move(vehicleName));
  define("vehicleModel", std::move(vehicleModel));
  define("primDriver", std::move(primDriver));
  define("regNumber", std::move(regNumber));
  define("regExpDate", std::move(regExpDate));
  define("inspectMon", std::move(inspectMon));
  // The field has a single r; toDict sends it out as "CurrMilage" with two.
  define("curMilage", std::move(curMilage));
  define("lastServiceDate", std::move(lastServiceDate));
  define("lastServiceMilage", std::move(lastServiceMilage));
  define("annualMilage", std::move(annualMilage));
  define("repairShop", std::move(repairShop));
  define("repairShopAdd", std::move(repairShopAdd));
  define("aaaMemberNo", std::move(aaaMemberNo));
  define("aaaMemberExpDate", std::move(aaaMemberExpDate));
  define("lastOil", std::move(lastOil));
  define("lastTire", std::move(lastTire));
  define("lastRotate", std::move(lastRotate));
}

// Fifteen pairs stand for seventeen fields, so a map made here is not enough to rebuild the full
// record. regNumber is shortened to "RegNo", inspectMon is lengthened to "InspectMonth", and the
// last three keys keep the lower-case first letter of their fields.
Value VehicleObj::toDict() const {
  return fieldMap(*this, {{"VehicleName", "vehicleName"},
                          {"Model", "vehicleModel"},
                          {"PrimDriver", "primDriver"},
                          {"RegNo", "regNumber"},
                          {"RegExpDate", "regExpDate"},
                          {"InspectMonth", "inspectMon"},
                          {"CurrMilage", "curMilage"},
                          {"LastServiceDate", "lastServiceDate"},
                          {"LastServiceMilage", "lastServiceMilage"},
                          {"RepairShop", "repairShop"},
                          {"AaaMemberNo", "aaaMemberNo"},
                          {"AaaMemberExpDate", "aaaMemberExpDate"},
                          {"lastOil", "lastOil"},
                          {"lastTire", "lastTire"},
                          {"lastRotate", "lastRotate"}});
}

// The order of name and number varies: schoolPhNo and afterSchoolPrgNo come before their names,
// but teacherName and nurseName come before their numbers. Mixing them up compiles, as all are
// Values.
SchoolObj::SchoolObj(Value userName, Value schoolPhNo, Value schoolName, Value schooladdress,
                     Value teacherName, Value teacherPhNo, Value nurseName, Value nursePhNo,
                     Value afterSchoolPrgNo, Value afterSchoolPrgName, Value afterSchooladdress)
    : Record(kClassName) {
  define("userName", std::move(userName));
  define("schoolPhNo", std::move(schoolPhNo));
  define("schoolName", std::move(schoolName));
  define("schooladdress", std::move(schooladdress));
  define("teacherName", std::move(teacherName));
  define("teacherPhNo", std::move(teacherPhNo));
  define("nurseName", std::move(nurseName));
  define("nursePhNo", std::move(nursePhNo));
  define("afterSchoolPrgNo", std::move(afterSchoolPrgNo));
  define("afterSchoolPrgName", std::move(afterSchoolPrgName));
  define("afterSchooladdress", std::move(afterSchooladdress));
}

// Only userName changes, to "UserName"; the other ten keys equal the field names letter for
// letter, including the small a in "schooladdress".
Value SchoolObj::toDict() const {
  return fieldMap(*this, {{"UserName", "userName"},
                          {"schoolPhNo", "schoolPhNo"},
                          {"schoolName", "schoolName"},
                          {"schooladdress", "schooladdress"},
                          {"teacherName", "teacherName"},
                          {"teacherPhNo", "teacherPhNo"},
                          {"nurseName", "nurseName"},
                          {"nursePhNo", "nursePhNo"},
                          {"afterSchoolPrgNo", "afterSchoolPrgNo"},
                          {"afterSchoolPrgName", "afterSchoolPrgName"},
                          {"afterSchooladdress", "afterSchooladdress"}});
}

// placeOfWorship and address are separate fields, so changing one leaves the other as it was.
ReligionObj::ReligionObj(Value userName, Value religionName, Value leaderName, Value leaderPhone,
                         Value placeOfWorship, Value address, Value groupSchd)
    : Record(kClassName) {
  define("userName", std::move(userName));
  define("religionName", std::move(religionName));
  define("leaderName", std::move(leaderName));
  define("leaderPhone", std::move(leaderPhone));
  define("placeOfWorship", std::move(placeOfWorship));
  define("address", std::move(address));
  define("groupSchd", std::move(groupSchd));
}

// placeOfWorship is the one field here whose key differs by more than a capital letter. C++ code
// uses the field name, and this table is where the two spellings meet.
Value ReligionObj::toDict() const {
  return fieldMap(*this, {{"UserName", "userName"},
                          {"ReligionName", "religionName"},
                          {"LeaderName", "leaderName"},
                          {"LeaderPhone", "leaderPhone"},
                          {"PlaceOfWorkship", "placeOfWorship"},
                          {"Address", "address"},
                          {"GroupSchd", "groupSchd"}});
}

// car, train, bus and workAtHome are independent fields, and nothing here makes them exclude each
// other: a caller may set several or none.
EmploymentObj::EmploymentObj(Value userName, Value workPhNo, Value companyName, Value companyAddress,
                             Value occupation, Value workFaxNo, Value workBeeperNo, Value workEmail,
                             Value workSchd, Value car, Value train, Value bus, Value workAtHome,
                             Value travelSchd, Value highRouteinfo)
    : Record(kClassName) {
  define("userName", std::move(userName));
  define("workPhNo", std::move(workPhNo));
  define("companyName", std::move(companyName));
  define("companyAddress", std::move(companyAddress));
  define("occupation", std::move(occupation));
  define("workFaxNo", std::move(workFaxNo));
  define("workBeeperNo", std::move(workBeeperNo));
  define("workEmail", std::move(workEmail));
  define("workSchd", std::move(workSchd));
  define("car", std::move(car));
  define("train", std::move(train));
  define("bus", std::move(bus));
  define("workAtHome", std::move(workAtHome));
  define("travelSchd", std::move(travelSchd));
  define("highRouteinfo", std::move(highRouteinfo));
}

// As in the school map, "UserName" is the one capitalised key, and the fourteen others repeat
// their field names.
Value EmploymentObj::toDict() const {
  return fieldMap(*this, {{"UserName", "userName"},
                          {"workPhNo", "workPhNo"},
                          {"companyName", "companyName"},
                          {"companyAddress", "companyAddress"},
                          {"occupation", "occupation"},
                          {"workFaxNo", "workFaxNo"},
                          {"workBeeperNo", "workBeeperNo"},
                          {"workEmail", "workEmail"},
                          {"workSchd", "workSchd"},
                          {"car", "car"},
                          {"train", "train"},
                          {"bus", "bus"},
                          {"workAtHome", "workAtHome"},
                          {"travelSchd", "travelSchd"},
                          {"highRouteinfo", "highRouteinfo"}});
}

// The parameter is spelled groupName but its value goes into gropuName. toDict reads that same
// string, so changing the spelling in just one of them would separate the key "GroupName" from its
// value.
ActivityObj::ActivityObj(Value groupName, Value intrdInArr, Value playsArr, Value favourites)
    : Record(kClassName) {
  define("gropuName", std::move(groupName));
  define("intrdInArr", std::move(intrdInArr));
  define("playsArr", std::move(playsArr));
  define("favourites", std::move(favourites));
}

// intrdInArr leaves as "Interested" and playsArr as "Plays", both without the ending Arr that
// other maps keep, as in "ServiceObjArr".
Value ActivityObj::toDict() const {
  return fieldMap(*this, {{"GroupName", "gropuName"},
                          {"Interested", "intrdInArr"},
                          {"Plays", "playsArr"},
                          {"Favourites", "favourites"}});
}

}  // namespace domivo::records
