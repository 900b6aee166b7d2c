// The layout of an imported contact file (a header row, then one contact per row), shared by the
// address book's import and the set-up pages' import: which column feeds which contact field, and the
// key a row's contact is stored under.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "records/addressbook/contact.h"

namespace domivo::records {

enum ImportColumn : size_t {
  kFirstName = 0,
  kLastName = 2,
  kEmail = 4,
  kType = 5,
  kHomePhone = 8,
  kWorkPhone = 9,
  kWorkFax = 11,
  kMobile = 12,
  kWorkEmail = 16,
  kUrl = 18,
  kCompany = 21,
  kWorkAdd1 = 22,
  kWorkCity = 23,
  kWorkState = 24,
  kWorkZip = 25,
  kHomeAdd1 = 27,
  kHomeCity = 28,
  kHomeState = 29,
  kHomeZip = 30,
  kBirthDate = 32,
  // A row needs this many cells to make a contact.
  kImportColumns = 33,
};

// The contact of one row. REQUIRES: r.size() >= kImportColumns.
inline ContactPtr contactOfImportRow(const std::vector<std::string>& r) {
  return std::make_shared<Contact>(r[kLastName], r[kFirstName], r[kEmail], r[kBirthDate], r[kHomeAdd1], "",
                                   r[kHomeCity], r[kHomeState], r[kHomeZip], r[kMobile], r[kHomePhone], "",
                                   r[kCompany], r[kWorkAdd1], "", r[kWorkCity], r[kWorkState], r[kWorkZip],
                                   r[kWorkPhone], r[kWorkFax], r[kWorkEmail], r[kUrl], r[kType]);
}

// The key of a row's contact: last name, first name, home phone and mail address joined.
// REQUIRES: r.size() > kHomePhone.
inline std::string keyOfImportRow(const std::vector<std::string>& r) {
  return r[kLastName] + r[kFirstName] + r[kHomePhone] + r[kEmail];
}

}  // namespace domivo::records
