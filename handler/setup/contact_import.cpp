// Contact import from the set-up pages, and the matching of typed names to contacts.
//
// The import adds each contact of a file without ordering the member's key list (each contact is
// committed on its own) and orders the list once at the end, so that a file of n contacts costs one
// sort instead of n. The file is read by the address book's import reader (forEachImportRow: regular
// files only, from the folders the address book's imports read; a file with a header row naming its
// columns is read by that header).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "handler/addressbook/address_book_handler.h"
#include "handler/setup/contact_names.h"
#include "handler/setup/setup_internal.h"
#include "odb/root_keys.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/addressbook/group_obj.h"
#include "records/addressbook/import_columns.h"
#include "records/household/user_data.h"
#include "records/record_ops.h"

namespace domivo::handler::setup {
namespace {

using Row = std::vector<std::string>;

// Every "&" of a text replaced by " and ".
std::string withoutAmpersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += " and ";
    } else {
      out += c;
    }
  }
  return out;
}

Value textsOf(const Row& row) {
  Value out = Value::newList();
  out.asList()->reserve(row.size());
  for (const std::string& cell : row) out.asList()->append(cell);
  return out;
}

// The member's record, or nullptr when the root holds none under that name.
std::shared_ptr<records::UserData> findMember(SetupHandler& handler, const Value& name)
    REQUIRES(odb::storeMutex()) {
  Value record = handler.getUserData(checkedMemberName(name));
  if (record.isNone()) return nullptr;
  return record.as<records::UserData>();
}

std::shared_ptr<records::UserData> existingMember(SetupHandler& handler, const Value& name)
    REQUIRES(odb::storeMutex()) {
  auto member = findMember(handler, name);
  if (!member) throw KeyError("no member record: " + name.str());
  return member;
}

// Imports the contact file at path into book: the rows not imported (too few cells for a contact), or
// throws at a file that cannot be opened or a row too short to name a person. Contacts added before a
// failure stay: each is committed.
Value importContactFile(records::AddressBookObj& book, const std::string& path) REQUIRES(odb::storeMutex()) {
  // The key list is ordered again on every way out: the contacts committed before a failure stay.
  struct OrderKeys {
    records::AddressBookObj& book;
    ~OrderKeys() {
      Value sorted =
          book.sortUserData(book.contactNames());  // sorted in place; nothing after a logged failure
      if (!sorted.isNone()) book.setContactNames(sorted);
    }
  } orderKeys{book};
  using enum records::ImportColumn;
  Value notImported = Value::newList();
  addressbook::forEachImportRow(std::string(trim(path)), [&](Row& r) {
    odb::storeMutex().AssertHeld();  // the caller's, held across the import
    if (r.size() <= kHomePhone) throw IndexError("list index out of range");
    if (r[kLastName].empty()) r[kLastName] = kNoLastName;
    if (r[kFirstName].empty()) r[kFirstName] = kNoFirstName;
    r[kHomePhone] = formatPhone(r[kHomePhone]);
    if (r.size() < kImportColumns) {
      notImported.asList()->append(textsOf(r));
      return;
    }
    // The date of birth keeps its text; every other value loses its ampersands.
    for (size_t i = 0; i < r.size(); ++i) {
      if (i != kBirthDate) r[i] = withoutAmpersands(r[i]);
    }
    book.addSetupContact(records::keyOfImportRow(r), records::contactOfImportRow(r));
  });
  return notImported;
}

}  // namespace

Value SetupHandler::saveImportAddress(const Value& pageName, const Value& rows) {
  return operation("saveImportAddress", "importing contact files", [&]() REQUIRES(odb::storeMutex()) {
    const ValueList& list = *rows.asList();
    if (list.empty()) throw IndexError("list index out of range");
    auto root = odb::storeRoot();
    auto detail = std::make_shared<ValueMap>();
    Value notImported;
    for (const Value& item : list) {
      const ValueMap& row = *item.asMap();
      const Value& name = row.get("UserName");
      auto member = findMember(*this, name);
      if (!member) {
        const Value lastName = getSetupObj()->pageList().asMap()->get(kFamilyInfoPage).asMap()->get("LName");
        member = records::UserData::newMember(name, lastName);
      }
      // Stored before the import, so that every contact's commit keeps it.
      root->setItem(name.asString(), Value(member));
      const std::string path = row.get("Uploaddata").asString();
      // The answer is the last file's: its rows not imported, or nothing when it stopped early.
      notImported = kEdge.run("uploadAddressToDB", [&]() REQUIRES(odb::storeMutex()) {
        return importContactFile(*member->addressBookObj(), path);
      });
      detail->set(name, item);
    }
    getSetupObj()->addPageDetail(pageName, Value(detail));
    commit();
    return notImported;
  });
}

Value SetupHandler::saveGroupsInfo(const Value& pageName, const Value& rows) {
  return operation("saveGroupsInfo", "matching typed names to contacts", [&]() REQUIRES(odb::storeMutex()) {
    auto setup = getSetupObj();
    auto detail = std::make_shared<ValueMap>();
    Value unmatched = Value::newList();
    for (const Value& item : *rows.asList()) {
      const ValueMap& row = *item.asMap();
      const Value& group = row.get("Group");
      detail->set(group, item);
      for (const auto& [memberName, entry] : row) {
        if (memberName.isString() && memberName.asString() == "Group") continue;
        auto member = existingMember(*this, memberName);
        auto groups = member->groupObj();
        groups->addGroup(group, Value::newList());  // only when missing; no date is set
        const Value keys = member->addressBookObj()->getContactListStartingWith("");
        ValueList& names = *entry.asMap()->get("groupdt").asList();
        for (size_t i = 0; i < names.size(); ++i) {
          const std::string fullName(trim(names.at(static_cast<int64_t>(i)).asString()));
          names.at(static_cast<int64_t>(i)) = Value(fullName);
          const std::string wanted = lowerAscii(nameKey(fullName));
          bool matched = false;
          for (const Value& key : *keys.asList()) {
            if (lowerAscii(key.asString()).find(wanted) == std::string::npos) continue;
            matched = true;
            addressBook_.addToGroup(memberName, group, Value::newList({key}));
          }
          if (!matched) unmatched.asList()->append(Value::newList({memberName, fullName, group}));
        }
      }
    }
    setup->addPageDetail(pageName, Value(detail));
    commit();
    return unmatched;
  });
}

Value SetupHandler::saveAddInfo(const Value& entries) {
  operation("saveAddInfo", "adding contacts for unmatched names", [&]() REQUIRES(odb::storeMutex()) {
    for (const Value& item : *entries.asList()) {
      const ValueList& entry = *item.asList();
      const Value& memberName = entry.at(0);
      const Value& group = entry.at(2);
      auto member = existingMember(*this, memberName);
      const FullName name = splitFullName(entry.at(1).asString());
      const std::string key = name.last + name.first;
      member->addressBookObj()->addContact(key, std::make_shared<records::Contact>(name.last, name.first));
      addressBook_.addToGroup(memberName, group, Value::newList({Value(key)}));
    }
    return Value();
  });
  return Value();
}

Value SetupHandler::getContactList(const Value& member, const Value& start) {
  return operation("getContactList", "listing a member's contacts", [&]() REQUIRES(odb::storeMutex()) {
    auto record = findMember(*this, member);
    if (!record) return Value::newList();
    auto book = record->addressBookObj();
    const Value startText = start.asString().empty() ? Value("a") : start;
    Value keys = book->getContactListStartingWith(startText);
    if (keys.isNone() || keys.asList()->empty()) return Value::newList({Value::newList(), Value::newMap()});
    return Value::newList({keys, book->getContactHashStartingWith(startText)});
  });
}

Value SetupHandler::isContactEmpty(const Value& member) {
  return operation("isContactEmpty", "counting a member's contacts", [&]() REQUIRES(odb::storeMutex()) {
    auto record = findMember(*this, member);
    if (!record) return Value(0);
    return Value(static_cast<int64_t>(record->addressBookObj()->contactNames().asList()->size()));
  });
}

}  // namespace domivo::handler::setup
