/*
 * Defines a contact as a record of 23 named fields and exports them as a map under a second set of
 * keys. The constructor and toDict are linked only by the field name strings, so a new or renamed
 * field has to be changed in both.
 */
#include "records/addressbook/contact.h"

namespace domivo::records {

// The parameters share one type, so two swapped arguments still compile and end up in each other's
// fields; callers must keep this exact order.
Contact::Contact(Value lastname, Value firstname, Value email, Value dob, Value add1, Value add2, Value city,
                 Value state, Value zip, Value mobile, Value phone, Value fax, Value compName, Value wadd1,
                 Value wadd2, Value wcity, Value wstate, Value wzip, Value wphone, Value wfax, Value wemail,
                 Value url, Value type)
    : Record(kClassName) {
  // Stored records are keyed by these names, so a rename has to reckon with data saved under the
  // old one.
  define("lastname", std::move(lastname));
  define("firstname", std::move(firstname));
  define("email", std::move(email));
  define("dob", std::move(dob));
  define("add1", std::move(add1));
  define("add2", std::move(add2));
  define("city", std::move(city));
  define("state", std::move(state));
  define("zip", std::move(zip));
  define("mobile", std::move(mobile));
  define("phone", std::move(phone));
  define("fax", std::move(fax));
  define("compName", std::move(compName));
  define("wadd1", std::move(wadd1));
  define("wadd2", std::move(wadd2));
  define("wcity", std::move(wcity));
  define("wstate", std::move(wstate));
  define("wzip", std::move(wzip));
  define("wphone", std::move(wphone));
  define("wfax", std::move(wfax));
  define("wemail", std::move(wemail));
  define("url", std::move(url));
  define("type", std::move(type));
}

Value Contact::toDict() const {
  // Each pair holds the exported key, then the name given to define: "LName" stands for
  // "lastname".
  return fieldMap(*this,
                  {{"LName", "lastname"}, {"FName", "firstname"}, {"Email", "email"},   {"DOB", "dob"},
                   {"Add1", "add1"},      {"Add2", "add2"},       {"City", "city"},     {"State", "state"},
                   {"Zip", "zip"},        {"Mobile", "mobile"},   {"Phone", "phone"},   {"Fax", "fax"},
                   {"Comp", "compName"},  {"WAdd1", "wadd1"},     {"WAdd2", "wadd2"},   {"WCity", "wcity"},
                   {"WState", "wstate"},  {"WZip", "wzip"},       {"WPhone", "wphone"}, {"WFax", "wfax"},
                   {"WEmail", "wemail"},  {"URL", "url"},         {"Type", "type"}});
}

}  // namespace domivo::records
