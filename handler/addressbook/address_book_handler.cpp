/*
 * Answers named requests about a household member's contacts and contact groups. A request enters
 * through processRequest, which finds the method in a table and runs it with the store mutex
 * already held by the caller. The methods fetch the member's record from the store root and work
 * on its address book or its group object in place, so a direct change to a list or map has to be
 * followed by markChanged and a commit. Groups hold contact keys, not contacts, and the listings
 * resolve those keys against the address book when asked. Contact files are read only after their
 * path has been confined to known folders.
 */
#include "handler/addressbook/address_book_handler.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/confined_path.h"
#include "base/errors.h"
#include "base/text.h"
#include "conf/config.h"
#include "handler/addressbook/contact_file.h"
#include "odb/root_keys.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/addressbook/group_obj.h"
#include "records/addressbook/import_columns.h"
#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/record_ops.h"

namespace domivo::handler::addressbook {
namespace {

using records::AddressBookObj;
using records::Contact;
using records::GroupObj;
using records::UserData;

// Error lines: "error :  class  addressBookHandler;  method   <method>;".
constexpr FailureEdge kEdge{Report::kLog, "error :  class  addressBookHandler;  method   ", ";"};
// The answer of the methods that change something, except updateAddContact, which answers the
// contact's key.
constexpr const char* kSuccess = "Success";

// Lets a name with stray blanks still match its key: " Friends " is looked up as "Friends".
std::string stripped(const Value& v) { return std::string(trim(v.asString())); }

std::string nowText() { return GroupObj::dateText(clock::now()); }

// "last, first"
std::string nameForm(const Contact& c) { return c.lastname().str() + ", " + c.firstname().str(); }
// "last, first [mail]"
std::string mailForm(const Contact& c) { return nameForm(c) + " [" + c.email().str() + "]"; }

Value newList() { return Value::newList(); }

}  // namespace

// Returns the path to open, or throws. The upload folder is accepted whatever the settings, the
// configured import folder only when it is set.
std::string confinedImportFile(const std::string& path) {
  std::vector<std::filesystem::path> folders = {std::filesystem::path(kUploadFolder)};
  const std::string importDir = conf::get(&conf::Config::importDir);
  // A blank setting adds no folder, which leaves the upload folder as the only place to import
  // from.
  if (!trim(importDir).empty()) folders.emplace_back(importDir);
  if (std::optional<std::filesystem::path> file = fileInside(path, folders)) return file->string();
  std::error_code ec;
  // Reached only when the path lies in neither folder. The check merely picks the error: a path
  // that is no regular file is reported as one that cannot be opened, an existing file elsewhere
  // as a forbidden place. The error_code overload keeps a filesystem failure from throwing here,
  // so it counts as "not a regular file".
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw SCSVError("Could not open file " + path + " for reading.");
  }
  throw IOError("contact files are imported only from " + std::string(kUploadFolder) +
                "/ and the import folder: '" + path + "'");
}

// Hands the rows over one at a time as they are read, and the callback may modify its row. An
// exception from the callback ends the import at that row, after the earlier rows have already
// been handled.
void forEachImportRow(const std::string& path,
                      const std::function<void(std::vector<std::string>& row)>& each) {
  ContactFileReader file(confinedImportFile(path));
  while (std::optional<CsvParser::Row> row = file.next()) each(*row);
}

AddressBookHandler::AddressBookHandler() = default;

// The names a request may use. A method missing here cannot be reached through processRequest;
// getUserData is left out and serves only calls from code.
const MethodTable<AddressBookHandler>& AddressBookHandler::table() {
  using H = AddressBookHandler;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const MethodTable<H> methods{
      {"getContactList", &spread<&H::getContactList>},
      {"uploadAddressToDB", &spread<&H::uploadAddressToDB>},
      {"getAllContactNames", &spread<&H::getAllContactNames>},
      {"saveContact", &spread<&H::saveContact>},
      {"deleteContact", &spread<&H::deleteContact>},
      {"addMembers", &spread<&H::addMembers>},
      {"getGroupNames", &spread<&H::getGroupNames>},
      {"getMembers", &spread<&H::getMembers>},
      {"getMembersEmailAddress", &spread<&H::getMembersEmailAddress>},
      {"getGroupMembers", &spread<&H::getGroupMembers>},
      {"getMembersEmailAddressForDP", &spread<&H::getMembersEmailAddressForDP>},
      {"addGroup", &spread<&H::addGroup>},
      {"deleteGroup", &spread<&H::deleteGroup>},
      {"renameGroup", &spread<&H::renameGroup>},
      {"getGroupDetails", &spread<&H::getGroupDetails>},
      {"addToGroup", &spread<&H::addToGroup>},
      {"getMemberOfGroup", &spread<&H::getMemberOfGroup>},
      {"getHomeAddress", &spread<&H::getHomeAddress>},
      {"updateAddContact", &spread<&H::updateAddContact>},
  };
  return methods;
}

// The lambda repeats the REQUIRES annotation because thread-safety analysis checks a lambda's body
// on its own and does not carry over what its surroundings hold. Most methods run in an edge of
// their own inside this one; getGroupNames and updateAddContact have none, so their failures first
// meet an edge here.
Value AddressBookHandler::processRequest(const std::string& methodName, const Value& args) {
  return kEdge.run("processrequest",
                   [&]() REQUIRES(odb::storeMutex()) { return table().dispatch(*this, methodName, args); });
}

// Looks up any root entry by name, not just members: getHomeAddress uses it with "Family". Callers
// test the result for none.
Value AddressBookHandler::getUserData(const Value& name) { return odb::getRootData(name.asString()); }

namespace {

// The member's record; KeyError when the member has none.
std::shared_ptr<UserData> memberRecord(AddressBookHandler& h, const Value& member)
    REQUIRES(odb::storeMutex()) {
  Value record = h.getUserData(member);
  if (record.isNone()) throw KeyError("no member record: " + member.str());
  return record.as<UserData>();
}

// This is the record's live map, not a copy: a set or erase through it changes the stored groups
// directly, so the caller must mark the record changed.
const MapPtr& groupsOf(const GroupObj& g) { return g.groupList().asMap(); }

// The member list of an existing group; KeyError for an unknown group, TypeError when the group has
// no member list.
const ListPtr& membersOf(const GroupObj& g, const Value& group) { return groupsOf(g)->get(group).asList(); }

}  // namespace

// ---- listing ----

Value AddressBookHandler::getContactList(const Value& member, const Value& start) {
  return kEdge.run("getContactList", [&]() REQUIRES(odb::storeMutex()) {
    auto book = memberRecord(*this, member)->addressBookObj();
    // An empty start text means the listing from "a". Both halves of the answer use the same
    // start, so the list and the map describe the same contacts.
    Value startText = start.asString().empty() ? Value("a") : start;
    return Value::newList(
        {book->getContactListStartingWith(startText), book->getContactHashStartingWith(startText)});
  });
}

Value AddressBookHandler::getAllContactNames(const Value& members) {
  return kEdge.run("getAllContactNames", [&]() REQUIRES(odb::storeMutex()) {
    Value out = newList();
    for (const Value& name : *members.asList()) {
      Value record = getUserData(name);
      // A name without a record is passed over, so one unknown member does not spoil the list for
      // the others; the methods that go through memberRecord throw instead.
      if (record.isNone()) continue;
      auto book = record.as<UserData>()->addressBookObj();
      const ValueMap& contacts = *book->contacts().asMap();
      const ValueList& keys = *book->contactNames().asList();  // read-only: keeps change tracking
      // Walking contactNames gives the answer the book's own name order, and each of those keys
      // must be present in contacts.
      for (const Value& key : keys) {
        auto c = contacts.get(key).as<Contact>();
        out.asList()->append(Value::newList({c->firstname(), c->lastname()}));
      }
    }
    return out;
  });
}

// ---- contacts ----

Value AddressBookHandler::uploadAddressToDB(const Value& member, const Value& path) {
  return kEdge.run("uploadAddressToDB", [&]() REQUIRES(odb::storeMutex()) {
    auto book = memberRecord(*this, member)->addressBookObj();
    forEachImportRow(path.asString(), [&](std::vector<std::string>& r) {
      // The callback is called through std::function, where the analysis cannot see the lock; this
      // states it again.
      odb::storeMutex().AssertHeld();  // the caller's, held across the import
      // Checked before the row is turned into a key and a contact, which read its columns. A
      // longer row passes.
      if (r.size() < kImportColumns) throw IndexError("list index out of range");
      book->addContact(records::keyOfImportRow(r), records::contactOfImportRow(r));
    });
    return Value(kSuccess);
  });
}

Value AddressBookHandler::saveContact(const Value& members, const Value& values) {
  return kEdge.run("saveContact", [&]() REQUIRES(odb::storeMutex()) {
    const ValueList& v = *values.asList();
    // The key joins four values without a separator, in the order 1, 0, 10, 3. With "Lee" at 0,
    // "Ann" at 1, "555" at 10 and "x" at 3 it is "AnnLee555x". It is the same in every member's
    // book, and a change to one of the four values yields another key.
    const std::string key =
        v.at(1).asString() + v.at(0).asString() + v.at(10).asString() + v.at(3).asString();
    // Members are handled in the order given. A name without a record throws there, when the books
    // of the names before it have already received the contact.
    for (const Value& name : *members.asList()) {
      auto book = memberRecord(*this, name)->addressBookObj();
      // A record of its own for every member: the books never share a contact.
      auto contact =
          std::make_shared<Contact>(v.at(1), v.at(0), v.at(3), v.at(2), v.at(4), v.at(5), v.at(6), v.at(7),
                                    v.at(8), v.at(9), v.at(10), v.at(11), v.at(12), v.at(13), v.at(14),
                                    v.at(15), v.at(16), v.at(17), v.at(18), v.at(19), "", "", "");
      book->addContact(key, std::move(contact));
    }
    return Value(kSuccess);
  });
}

Value AddressBookHandler::deleteContact(const Value& member, const Value& key) {
  return kEdge.run("deleteContact", [&]() REQUIRES(odb::storeMutex()) {
    auto book = memberRecord(*this, member)->addressBookObj();
    book->deleteContact(key);
    book->markChanged();
    records::commitCurrent();
    return Value(kSuccess);
  });
}

// Changes the address fields of an existing contact in place. The contact stays under its key,
// which is returned as it came.
Value AddressBookHandler::updateAddContact(const Value& member, const Value& key, const Value& street,
                                           const Value& city, const Value& state, const Value& zip) {
  auto book = memberRecord(*this, member)->addressBookObj();
  auto contact = book->contacts().asMap()->get(key).as<Contact>();
  contact->setAdd1(street);
  contact->setCity(city);
  contact->setState(state);
  contact->setZip(zip);
  records::commitCurrent();
  return key;
}

// ---- groups ----

Value AddressBookHandler::addGroup(const Value& member, const Value& group) {
  return kEdge.run("addGroup", [&]() REQUIRES(odb::storeMutex()) {
    auto g = memberRecord(*this, member)->groupObj();
    // The group starts with an empty list rather than none, so membersOf and the listings work on
    // it at once.
    g->addGroup(group, newList());
    g->addCreatedDate(group, nowText());
    records::commitCurrent();
    return Value(kSuccess);
  });
}

Value AddressBookHandler::deleteGroup(const Value& member, const Value& group) {
  return kEdge.run("deleteGroup", [&]() REQUIRES(odb::storeMutex()) {
    auto g = memberRecord(*this, member)->groupObj();
    g->deleteGroup(group);
    records::commitCurrent();
    return Value(kSuccess);
  });
}

Value AddressBookHandler::renameGroup(const Value& member, const Value& oldName, const Value& newName) {
  return kEdge.run("renameGroup", [&]() REQUIRES(odb::storeMutex()) {
    auto g = memberRecord(*this, member)->groupObj();
    // Holds the member list across the rename, so that it can be stored under the new name before
    // the old group is deleted.
    const Value members = groupsOf(*g)->get(oldName);  // an unknown group fails before any change
    if (oldName == newName) {
      // Renaming a group to its own name would otherwise delete it with its members below.
      g->addModifiedDate(newName, nowText());
      records::commitCurrent();
      return Value(kSuccess);
    }
    g->addGroup(newName, members);
    // The creation date moves with the group, while the modification date becomes the time of the
    // rename. A group without a recorded date or recent members gets none under the new name.
    if (const Value* created = g->createdDate().asMap()->find(oldName)) g->addCreatedDate(newName, *created);
    if (const Value* recent = g->recentMembers().asMap()->find(oldName))
      g->addRecentMembers(newName, *recent);
    g->addModifiedDate(newName, nowText());
    g->deleteGroup(oldName);
    g->modifiedDate().asMap()->erase(oldName);
    g->recentMembers().asMap()->erase(oldName);
    // The two erases above go straight to the maps, so the record is marked before the commit.
    g->markChanged();
    records::commitCurrent();
    return Value(kSuccess);
  });
}

// Replaces the group's whole list with the given keys and notes which of them are new. With [a, b]
// stored and [b, c] given, the list becomes [b, c] and the recent members are [c]. A group whose
// list is none counts every key as new; a group not yet present is created with no recent members.
Value AddressBookHandler::addMembers(const Value& member, const Value& group, const Value& keys) {
  return kEdge.run("addMembers", [&]() REQUIRES(odb::storeMutex()) {
    auto g = memberRecord(*this, member)->groupObj();
    const ValueList& given = *keys.asList();
    Value recent = newList();
    // The comparison has to come before the set below, which overwrites the list that old points
    // to.
    if (const Value* old = groupsOf(*g)->find(group)) {
      for (const Value& key : given) {
        if (old->isNone() || !old->asList()->contains(key)) recent.asList()->append(key);
      }
    }
    // Stores a copy, so the group does not share its list with the request's arguments.
    groupsOf(*g)->set(group, Value(given.copy()));
    g->markChanged();
    g->addRecentMembers(group, recent);
    g->addModifiedDate(group, nowText());
    records::commitCurrent();
    return Value(kSuccess);
  });
}

// Three cases: a group with a list takes the first given key if it lacks it, a group whose list is
// none takes all keys, and an unknown group is created with all of them. With [a] stored and [b,
// c] given, the list becomes [a, b] and the recent members are [b].
Value AddressBookHandler::addToGroup(const Value& member, const Value& group, const Value& keys) {
  return kEdge.run("addToGroup", [&]() REQUIRES(odb::storeMutex()) {
    auto g = memberRecord(*this, member)->groupObj();
    const ValueList& given = *keys.asList();
    if (Value* current = groupsOf(*g)->find(group)) {
      if (!current->isNone()) {
        const Value& first = given.at(0);
        ValueList& list = *current->asList();
        if (!list.contains(first)) {
          list.append(first);
          g->markChanged();
          g->addRecentMembers(group, Value::newList({first}));
        }
      } else {
        *current = Value(given.copy());
        g->markChanged();
        g->addRecentMembers(group, Value(given.copy()));
      }
      // Set for an existing group even when the key was already in it; a new group gets a creation
      // date instead.
      g->addModifiedDate(group, nowText());
    } else {
      g->addGroup(group, Value(given.copy()));
      g->addRecentMembers(group, Value(given.copy()));
      g->addCreatedDate(group, nowText());
    }
    records::commitCurrent();
    return Value(kSuccess);
  });
}

Value AddressBookHandler::getGroupNames(const Value& member) {
  return memberRecord(*this, member)->groupObj()->listGroups();
}

Value AddressBookHandler::getMemberOfGroup(const Value& member, const Value& key) {
  return kEdge.run("getMemberOfGroup", [&]() REQUIRES(odb::storeMutex()) {
    auto g = memberRecord(*this, member)->groupObj();
    Value out = newList();
    for (const auto& [name, members] : *groupsOf(*g)) {
      // A group may hold none instead of a list, and asking that for a key would fail.
      if (members.isNone()) continue;
      if (members.asList()->contains(key)) out.asList()->append(name);
    }
    return out;
  });
}

Value AddressBookHandler::getGroupDetails(const Value& member, const Value& group) {
  return kEdge.run("getGroupDetails", [&]() REQUIRES(odb::storeMutex()) {
    auto user = memberRecord(*this, member);
    auto g = user->groupObj();
    const ValueMap& contacts = *user->addressBookObj()->contacts().asMap();
    Value names = newList();
    // A group without recorded recent members, or one that does not exist, answers an empty name
    // list and empty dates instead of an error.
    Value recent = g->recentMembers().asMap()->get(group, Value());
    if (recent.truthy()) {
      for (const Value& key : *recent.asList()) {
        names.asList()->append(nameForm(*contacts.get(key).as<Contact>()));
      }
    }
    return Value::newList(
        {g->createdDate().asMap()->get(group, ""), g->modifiedDate().asMap()->get(group, ""), names});
  });
}

// ---- member listings ----

namespace {

// Decides what a listing shows for each entry: the key with the name, only contacts that have
// mail, those plus entries that are no contact key, or each contact found with or without mail.
enum class Listing { kKeyAndName, kMailOnly, kMailOrEntry, kMailAlways };

// Turns a group's entries into display texts. Take the entries k1 (Ann Lee, mail a@b), k2 (Bo Ray,
// no mail) and "x@y", which is no contact key. kMailOnly gives "Lee, Ann [a@b]"; kMailOrEntry adds
// "x@y" to that; kMailAlways gives "Lee, Ann [a@b]" and "Ray, Bo []"; kKeyAndName gives a pair for
// each of k1 and k2.
Value listGroup(const UserData& user, const Value& group, Listing kind) {
  auto g = user.groupObj();
  const ValueMap& contacts = *user.addressBookObj()->contacts().asMap();
  Value out = newList();
  for (const Value& entry : *membersOf(*g, group)) {
    const Value* found = contacts.find(entry);
    // An entry that matches no contact is dropped, except in kMailOrEntry, where a non-empty one
    // is shown as it stands.
    if (found == nullptr) {
      if (kind == Listing::kMailOrEntry && entry != Value("")) out.asList()->append(entry);
      continue;
    }
    auto c = found->as<Contact>();
    switch (kind) {
      case Listing::kKeyAndName:
        out.asList()->append(Value::newList({entry, nameForm(*c)}));
        break;
      case Listing::kMailOnly:
      case Listing::kMailOrEntry:
        if (c->email() != Value("")) out.asList()->append(mailForm(*c));
        break;
      case Listing::kMailAlways:
        out.asList()->append(mailForm(*c));
        break;
    }
  }
  return out;
}

}  // namespace

Value AddressBookHandler::getMembers(const Value& member, const Value& group) {
  return kEdge.run("getMembers", [&]() REQUIRES(odb::storeMutex()) {
    return listGroup(*memberRecord(*this, member), group, Listing::kKeyAndName);
  });
}

Value AddressBookHandler::getMembersEmailAddress(const Value& member, const Value& group) {
  return kEdge.run("getMembersEmailAddress", [&]() REQUIRES(odb::storeMutex()) {
    return listGroup(*memberRecord(*this, member), stripped(group), Listing::kMailOnly);
  });
}

Value AddressBookHandler::getGroupMembers(const Value& member, const Value& group) {
  return kEdge.run("getGroupMembers", [&]() REQUIRES(odb::storeMutex()) {
    return listGroup(*memberRecord(*this, stripped(member)), stripped(group), Listing::kMailOrEntry);
  });
}

Value AddressBookHandler::getMembersEmailAddressForDP(const Value& member, const Value& group) {
  return kEdge.run("getMembersEmailAddressForDP", [&]() REQUIRES(odb::storeMutex()) {
    return listGroup(*memberRecord(*this, member), group, Listing::kMailAlways);
  });
}

// The address belongs to the whole family, so the member named makes no difference. The first
// home's address is answered as a map, or none when no home is recorded.
Value AddressBookHandler::getHomeAddress(const Value& /*member*/) {
  return kEdge.run("getHomeAddress", [&]() REQUIRES(odb::storeMutex()) {
    Value family = getUserData("Family");
    if (family.isNone()) throw AttributeError("'NoneType' object has no attribute 'homeObjArr'");
    const Value homes = family.as<records::FamilyDataObj>()->homeObjArr();
    if (!homes.truthy()) return Value();
    return homes.asList()->at(0).as<records::HomeObj>()->address().as<records::AddressObj>()->toDict();
  });
}

}  // namespace domivo::handler::addressbook
