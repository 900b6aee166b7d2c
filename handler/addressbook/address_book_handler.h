// "handler.AddressBookHandler": a member's contacts and contact groups, for the address-book pages.
//
// Every operation names the member whose address book it works on; the member's record (UserData) is
// the root entry stored under that exact name and holds the AddressBookObj and GroupObj. The handler
// keeps no state of its own besides its log handle.
//
// Failure convention: each operation catches its own failures, writes "kind ==> text" and
// "error :  class  addressBookHandler;  method   <name>;" to the application log and answers nothing.
// getGroupNames and updateAddContact leave theirs to processRequest, which logs them under the name
// "processrequest".
//
// Thread rule: every operation runs with odb::storeMutex() held by its caller (the request server's
// dispatcher, or the set-up handler's operations); none takes it itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/handler.h"

namespace domivo::handler::addressbook {

// The file a contact import reads (this handler's and the set-up pages'): path with its links, "."
// and ".." resolved, when it names a regular file inside the web app's upload folder (uploads/ of
// the working directory) or the configured import folder (importDir). A file elsewhere on the
// machine is refused with an IOError; a name that is no regular file with SCSVError, as the reader
// refuses it. The caller opens the answered path, never the name it was given.
std::string confinedImportFile(const std::string& path);

// Reads the contact file at path (confinedImportFile; SCSVError when it cannot be opened) for import
// and calls each with every row after the first, in order: a file whose first row names its columns
// in the fixed layout of records/addressbook/import_columns.h (kImportColumns cells, rows of blanks
// passed over), any other file row by row as it stands (possibly shorter than a contact needs). each
// may change the row and may throw to stop the import; the rows read before stay read.
void forEachImportRow(const std::string& path,
                      const std::function<void(std::vector<std::string>& row)>& each);

class AddressBookHandler : public Handler {
 public:
  AddressBookHandler();

  // REQUIRES: odb::storeMutex() held.
  Value processRequest(const std::string& methodName, const Value& args) REQUIRES(odb::storeMutex()) override;

  // ---- every operation below: REQUIRES: odb::storeMutex() held ----

  // ---- listing ----
  // [keys beginning with start ("" means "a"), key -> contact field map].
  Value getContactList(const Value& member, const Value& start) REQUIRES(odb::storeMutex());
  // [first name, last name] of every contact of every listed member that has a record.
  Value getAllContactNames(const Value& members) REQUIRES(odb::storeMutex());

  // ---- contacts ----
  // Reads the comma-separated file at path (confinedImportFile) and adds one contact per row after the
  // first, each committed on its own: by the columns its first row names, or in the fixed layout
  // (contact_file.h). "Success"; nothing when a fixed-layout row has fewer than 33 cells.
  Value uploadAddressToDB(const Value& member, const Value& path) REQUIRES(odb::storeMutex());
  // Adds the contact made of the twenty values to each listed member's book. "Success".
  Value saveContact(const Value& members, const Value& values) REQUIRES(odb::storeMutex());
  Value deleteContact(const Value& member, const Value& key) REQUIRES(odb::storeMutex());
  // Sets the contact's home street, city, state and zip; answers the key.
  Value updateAddContact(const Value& member, const Value& key, const Value& street, const Value& city,
                         const Value& state, const Value& zip) REQUIRES(odb::storeMutex());

  // ---- groups ----
  Value addGroup(const Value& member, const Value& group) REQUIRES(odb::storeMutex());
  Value deleteGroup(const Value& member, const Value& group) REQUIRES(odb::storeMutex());
  Value renameGroup(const Value& member, const Value& oldName, const Value& newName)
      REQUIRES(odb::storeMutex());
  // The given keys become the group's members; the new ones become its recent members.
  Value addMembers(const Value& member, const Value& group, const Value& keys) REQUIRES(odb::storeMutex());
  // Adds the first key to an existing group (or creates the group with all the keys).
  Value addToGroup(const Value& member, const Value& group, const Value& keys) REQUIRES(odb::storeMutex());
  Value getGroupNames(const Value& member) REQUIRES(odb::storeMutex());
  Value getMemberOfGroup(const Value& member, const Value& key) REQUIRES(odb::storeMutex());
  // [created date, modified date, name forms of the recent members].
  Value getGroupDetails(const Value& member, const Value& group) REQUIRES(odb::storeMutex());

  // ---- member listings of a group ----
  Value getMembers(const Value& member, const Value& group) REQUIRES(odb::storeMutex());
  Value getMembersEmailAddress(const Value& member, const Value& group) REQUIRES(odb::storeMutex());
  Value getGroupMembers(const Value& member, const Value& group) REQUIRES(odb::storeMutex());
  Value getMembersEmailAddressForDP(const Value& member, const Value& group) REQUIRES(odb::storeMutex());

  // The field map of the main home's address (member not used), or nothing without homes.
  Value getHomeAddress(const Value& member) REQUIRES(odb::storeMutex());

  // The root entry stored under name, or nothing ("NO KEY FOUND" to standard output).
  Value getUserData(const Value& name) REQUIRES(odb::storeMutex());

 private:
  static const MethodTable<AddressBookHandler>& table();

  // ---- has its own synchronization ----
  applog::Log log_App;
};

}  // namespace domivo::handler::addressbook
