// AddressBookObj: the contacts of one family member, kept in name order.
//
// Invariants: every key of contactNames is a key of contacts and the other way round; no key appears
// twice in contactNames; contactNames is ascending without regard to case, except between a bulk
// import's addSetupContact calls and the one sortUserData its caller makes at the end.
//
// Keys are compared exactly for identity and by their lower-cased bytes for order and prefix search.
#pragma once

#include <memory>
#include <string>

#include "base/record.h"
#include "odb/store.h"
#include "records/addressbook/contact.h"
#include "records/record_fields.h"

namespace domivo::records {

class AddressBookObj : public Record {
 public:
  static constexpr const char* kClassName = "AddressBookObj";

  AddressBookObj();

  DOMIVO_RECORD_FIELD(contactNames, ContactNames)  // list of contact keys
  DOMIVO_RECORD_FIELD(contacts, Contacts)          // map: contact key -> Contact

  // Adds the contact under name unless the key is present (then nothing changes: the stored contact
  // is kept), keeping the key list in order, and commits. Store errors pass through.
  void addContact(const std::string& name, ContactPtr contact) REQUIRES(odb::storeMutex());
  // The same without ordering the key list, for bulk imports: the caller sorts once at the end with
  // sortUserData and assigns the list back.
  void addSetupContact(const std::string& name, ContactPtr contact) REQUIRES(odb::storeMutex());

  // The keys whose lower-cased form begins with startStr, in list order (an empty start text gives
  // every key; capitals in the start text match nothing). Answers nothing after logging a failure.
  Value getContactListStartingWith(const Value& startStr);
  // The same contacts as a map: key -> the contact's field map.
  Value getContactHashStartingWith(const Value& startStr);
  // Removes the contact and its key. An unknown key changes nothing and logs the failure. Groups keep
  // the key in their member lists.
  void deleteContact(const Value& key);
  // Sorts a list of texts ascending without regard to case, in place, and returns it.
  Value sortUserData(Value data);
};

using AddressBookPtr = std::shared_ptr<AddressBookObj>;

}  // namespace domivo::records
