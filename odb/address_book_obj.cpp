/*
 * Keeps an address book as two members that must agree: a list of names in caseless order and a
 * map from name to contact. Adding writes both and commits; deleting removes the name from both.
 * Prefix searches find a range in the list and, when details are wanted, look each name up in the
 * map.
 */
#include "odb/address_book_obj.h"

#include "base/errors.h"
#include "odb/name_sort.h"
#include "odb/record_ops.h"

namespace domivo::odb {
namespace {

std::string errorLine(const char* method) {
  return std::string("error :  class  addressBookobj;  method   ") + method + ";";
}

}  // namespace

AddressBookObj::AddressBookObj() : Record(kClassName) {
  define("contactNames", Value::newList());
  define("contacts", Value::newMap());
}

// A name already in the book leaves the stored contact as it is and commits nothing.
void AddressBookObj::addContact(const std::string& name, ContactPtr contact) {
  const MapPtr& book = contacts().asMap();
  if (book->has(name)) return;
  ValueList& names = *contactNames().asList();
  // The list is ordered already unless a bulk import was left unfinished; then it is ordered whole.
  if (isSortedCaseless(names)) {
    insertCaseless(names, name);
  } else {
    names.append(name);
    sortCaseless(names);
  }
  book->set(name, Value(std::move(contact)));
  markChanged();
  // The stored key list is ordered from this commit on, so a prefix search after a restart finds the
  // same contacts as before it.
  commitCurrent();
}

// Appends without ordering, so the prefix searches can rely on the list only after it has been
// sorted, as the next addContact does.
void AddressBookObj::addSetupContact(const std::string& name, ContactPtr contact) {
  const MapPtr& book = contacts().asMap();
  if (book->has(name)) return;
  contactNames().asList()->append(name);
  book->set(name, Value(std::move(contact)));
  markChanged();
  commitCurrent();
}

Value AddressBookObj::getContactListStartingWith(const Value& startStr) {
  return loggedOperation(errorLine("getContactListStartingWith"), [&] {
    const ValueList& names = *contactNames().asList();
    // The range is half-open: with amy, Bob, bobby, Carl and the prefix "bo", first is 1 and last
    // is 3.
    auto [first, last] = prefixRangeCaseless(names, startStr.asString());
    Value out = Value::newList();
    for (size_t i = first; i < last; ++i) out.asList()->append(names.items()[i]);
    return out;
  });
}

Value AddressBookObj::getContactHashStartingWith(const Value& startStr) {
  return loggedOperation(errorLine("getContactHashStartingWith"), [&] {
    const ValueList& names = *contactNames().asList();
    const ValueMap& book = *contacts().asMap();
    auto [first, last] = prefixRangeCaseless(names, startStr.asString());
    Value out = Value::newMap();
    for (size_t i = first; i < last; ++i) {
      const Value& key = names.items()[i];
      // Relies on every listed name having a contact in the map.
      out.asMap()->set(key, book.get(key).as<Contact>()->toDict());
    }
    return out;
  });
}

void AddressBookObj::deleteContact(const Value& key) {
  loggedOperation(errorLine("deleteContact"), [&] {
    // Erasing from the map comes first, so an unknown key throws before the list is touched or the
    // record marked changed.
    if (!contacts().asMap()->erase(key)) throw KeyError(key.str());
    markChanged();
    contactNames().asList()->remove(key);
    return Value();
  });
}

Value AddressBookObj::sortUserData(Value data) {
  return loggedOperation(errorLine("sortUserData"), [&] {
    sortCaseless(*data.asList());
    return data;
  });
}

}  // namespace domivo::odb
