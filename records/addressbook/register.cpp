// The address book's record classes: each member's book, its contacts and groups.
#include <memory>

#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/addressbook/group_obj.h"
#include "records/registry.h"

namespace domivo::records {

void registerAddressBookRecords() {
  addDefaultRecordClass<AddressBookObj>();
  addRecordClass(Contact::kClassName, [] { return std::make_shared<Contact>(Value(""), Value("")); });
  addDefaultRecordClass<GroupObj>();
}

}  // namespace domivo::records
