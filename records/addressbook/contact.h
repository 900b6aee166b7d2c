// Contact: one entry of a member's address book, twenty-three text fields.
#pragma once

#include <memory>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

// Holds one address book entry as a flat set of named values on top of Record. The constructor
// takes the values by position, and toDict gathers them into one map whose keys differ from the
// field names, for example lastname under "LName". Code that reads a field by name and code that
// reads the map therefore use different keys.
class Contact : public Record {
 public:
  static constexpr const char* kClassName = "Contact";

  // Only the first two arguments are required; the other twenty-one have defaults. All share the
  // type Value, so the compiler accepts two swapped arguments, and a new parameter put in the
  // middle would silently shift the values of existing calls.
  Contact(Value lastname, Value firstname, Value email = "", Value dob = "", Value add1 = "", Value add2 = "",
          Value city = "", Value state = "", Value zip = "", Value mobile = "", Value phone = "",
          Value fax = "", Value compName = "", Value wadd1 = "", Value wadd2 = "", Value wcity = "",
          Value wstate = "", Value wzip = "", Value wphone = "", Value wfax = "", Value wemail = "",
          Value url = "", Value type = "");

  DOMIVO_RECORD_FIELD(lastname, Lastname)
  DOMIVO_RECORD_FIELD(firstname, Firstname)
  DOMIVO_RECORD_FIELD(email, Email)
  DOMIVO_RECORD_FIELD(dob, Dob)
  DOMIVO_RECORD_FIELD(add1, Add1)
  DOMIVO_RECORD_FIELD(add2, Add2)
  DOMIVO_RECORD_FIELD(city, City)
  DOMIVO_RECORD_FIELD(state, State)
  DOMIVO_RECORD_FIELD(zip, Zip)
  DOMIVO_RECORD_FIELD(mobile, Mobile)
  DOMIVO_RECORD_FIELD(phone, Phone)
  DOMIVO_RECORD_FIELD(fax, Fax)
  DOMIVO_RECORD_FIELD(compName, CompName)
  DOMIVO_RECORD_FIELD(wadd1, Wadd1)
  DOMIVO_RECORD_FIELD(wadd2, Wadd2)
  DOMIVO_RECORD_FIELD(wcity, Wcity)
  DOMIVO_RECORD_FIELD(wstate, Wstate)
  DOMIVO_RECORD_FIELD(wzip, Wzip)
  DOMIVO_RECORD_FIELD(wphone, Wphone)
  DOMIVO_RECORD_FIELD(wfax, Wfax)
  DOMIVO_RECORD_FIELD(wemail, Wemail)
  DOMIVO_RECORD_FIELD(url, Url)
  DOMIVO_RECORD_FIELD(type, Type)

  // The field map: "LName", "FName", "Email", ... "URL", "Type", in field order.
  Value toDict() const;
};

using ContactPtr = std::shared_ptr<Contact>;

}  // namespace domivo::records
