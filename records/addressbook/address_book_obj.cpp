#include "records/addressbook/address_book_obj.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "records/name_sort.h"
#include "records/record_ops.h"

namespace domivo::records {
namespace {

std::string errorLine(const char* method) {
  return std::string("error :  class  addressBookobj;  method   ") + method + ";";
}

// The key list last seen in order, with its size then. Checking a whole list costs a pass over every
// key, so addContact skips it for this list while its size is unchanged: only this file's operations
// change a key list in place, and of them only addSetupContact can break the order (it forgets the
// list, whichever book and thread it runs for). Weak, so that a list that has gone is never taken for
// a new one at the same address.
struct OrderedNames {
  std::mutex mu;
  std::weak_ptr<const ValueList> list;  // guarded by mu
  size_t size = 0;                      // guarded by mu
};

OrderedNames& orderedNames() {
  static OrderedNames& ordered = *new OrderedNames;  // never destroyed: books may change during exit
  return ordered;
}

bool knownOrdered(const ListPtr& names) {
  OrderedNames& ordered = orderedNames();
  std::lock_guard<std::mutex> lock(ordered.mu);
  return ordered.list.lock() == names && ordered.size == names->size();
}

void rememberOrdered(const ListPtr& names) {
  OrderedNames& ordered = orderedNames();
  std::lock_guard<std::mutex> lock(ordered.mu);
  ordered.list = names;
  ordered.size = names->size();
}

void forgetOrdered() {
  OrderedNames& ordered = orderedNames();
  std::lock_guard<std::mutex> lock(ordered.mu);
  ordered.list.reset();
}

}  // namespace

AddressBookObj::AddressBookObj() : Record(kClassName) {
  define("contactNames", Value::newList());
  define("contacts", Value::newMap());
}

void AddressBookObj::addContact(const std::string& name, ContactPtr contact) {
  const MapPtr& book = contacts().asMap();
  if (book->has(name)) return;
  const ListPtr namesPtr = contactNames().asList();
  ValueList& names = *namesPtr;
  // The list is ordered already unless a bulk import was left unfinished; then it is ordered whole.
  if (knownOrdered(namesPtr) || isSortedCaseless(names)) {
    // Searched through a const view and inserted by position, so that the list keeps tracking its
    // changes and the store rewrites only the part around the new key.
    const std::vector<Value>& view = std::as_const(names).items();
    auto pos = std::upper_bound(view.begin(), view.end(), name, [](const std::string& n, const Value& v) {
      return compareCaseless(n, v.asString()) < 0;
    });
    names.insert(pos - view.begin(), Value(name));
  } else {
    names.append(name);
    sortCaseless(names);
  }
  rememberOrdered(namesPtr);
  book->set(name, Value(std::move(contact)));
  markChanged();
  // The stored key list is ordered from this commit on, so a prefix search after a restart finds the
  // same contacts as before it.
  commitCurrent();
}

void AddressBookObj::addSetupContact(const std::string& name, ContactPtr contact) {
  const MapPtr& book = contacts().asMap();
  if (book->has(name)) return;
  contactNames().asList()->append(name);
  forgetOrdered();
  book->set(name, Value(std::move(contact)));
  markChanged();
  commitCurrent();
}

Value AddressBookObj::getContactListStartingWith(const Value& startStr) {
  return guarded(recordLog, errorLine("getContactListStartingWith"), [&] {
    const ValueList& names = *contactNames().asList();
    auto [first, last] = prefixRangeCaseless(names, startStr.asString());
    Value out = Value::newList();
    for (size_t i = first; i < last; ++i) out.asList()->append(names.items()[i]);
    return out;
  });
}

Value AddressBookObj::getContactHashStartingWith(const Value& startStr) {
  return guarded(recordLog, errorLine("getContactHashStartingWith"), [&] {
    const ValueList& names = *contactNames().asList();
    const ValueMap& book = *contacts().asMap();
    auto [first, last] = prefixRangeCaseless(names, startStr.asString());
    Value out = Value::newMap();
    for (size_t i = first; i < last; ++i) {
      const Value& key = names.items()[i];
      out.asMap()->set(key, book.get(key).as<Contact>()->toDict());
    }
    return out;
  });
}

void AddressBookObj::deleteContact(const Value& key) {
  guarded(recordLog, errorLine("deleteContact"), [&] {
    if (!contacts().asMap()->erase(key)) throw KeyError(key.str());
    markChanged();
    const ListPtr names = contactNames().asList();
    const bool ordered = knownOrdered(names);
    names->remove(key);
    // Removing a key keeps the others in order.
    if (ordered) rememberOrdered(names);
    return Value();
  });
}

Value AddressBookObj::sortUserData(Value data) {
  return guarded(recordLog, errorLine("sortUserData"), [&] {
    sortCaseless(*data.asList());
    return data;
  });
}

}  // namespace domivo::records
