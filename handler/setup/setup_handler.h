// "handler.SetupHandler": the household set-up pages. Each page save stores what the page sent as its
// page detail in the page store (records::SetupPageListObj under "Setup"), so the page can be shown again
// filled in, and builds or updates the household and member records.
//
// Other handlers read the page store through the direct entries below (getPageDetails("familyinfo"),
// getPageDetails("preferences"), getSetupObj(), getUserData(), splitAddressStr()).
//
// Failure convention: every operation catches its own failures, writes "kind ==> text" and
// "error :  class  setupHandler;  method   <name>;" to the application log and answers nothing; a
// failure escaping an operation is logged by processRequest under "processrequest". Operations also
// write an information line at their start and end. The saves that replace calendar entries or household
// and member records read every row before changing anything and commit once, so a failing row leaves
// the previous save in place.
//
// Stored passwords (the "passwd" of a page detail, the mail server passwords "smtppassw" of its rows)
// are kept protected (records/setup/password_protection.h) and answered only in that form, never in the
// clear. A page saved back with the sealed value it was shown keeps that value as it is; the primary page
// saved with an empty "passwd" keeps the one stored before. No password reaches a log.
//
// Thread rule: every operation and direct entry runs with odb::storeMutex() held by its caller (the
// request server's dispatcher, or the direct caller); none takes it itself.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/addressbook/address_book_handler.h"
#include "handler/handler.h"
#include "records/setup/setup_page_list_obj.h"

namespace domivo::handler::setup {

class SetupHandler : public Handler {
 public:
  SetupHandler();

  // REQUIRES: odb::storeMutex() held.
  Value processRequest(const std::string& methodName, const Value& args) REQUIRES(odb::storeMutex()) override;

  // ---- direct entries (REQUIRES: odb::storeMutex() held) ----
  // The page store; created empty and stored under "Setup" when the root has none.
  records::SetupPageListPtr getSetupObj() REQUIRES(odb::storeMutex());
  // The page detail saved under pageName (its passwords sealed), or nothing.
  Value getPageDetails(const Value& pageName) REQUIRES(odb::storeMutex());
  // The root entry under name, or nothing ("NO KEY FOUND" to standard output).
  Value getUserData(const Value& name) REQUIRES(odb::storeMutex());
  // {"Street", "City", "State"} of address lines; nothing (after logging) when the second line has no
  // comma.
  Value splitAddressStr(const Value& lines) REQUIRES(odb::storeMutex());

  // The address book handler the set-up pages use for groups and contacts.
  addressbook::AddressBookHandler& addressBookHandler() { return addressBook_; }

  // ---- page saves; each answers the page name (REQUIRES: odb::storeMutex() held) ----
  // The primary page: household record, event container, member records for new names.
  Value savePrimaryInfo(const Value& pageName, const Value& primary) REQUIRES(odb::storeMutex());
  // The personal page: rows per member, then the default user; rebuilds the member records.
  Value savePersonalInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value savePreferenceInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveGalleryInfo(const Value& pageName, const Value& folders) REQUIRES(odb::storeMutex());
  Value saveAddressBookInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  // Replaces the password of an existing page detail; answers nothing in every case.
  Value saveChangedPassword(const Value& pageName, const Value& newPassword) REQUIRES(odb::storeMutex());

  // ---- small operations (REQUIRES: odb::storeMutex() held) ----
  Value getVisitedPageList() REQUIRES(odb::storeMutex());
  Value removeList(const Value& listName) REQUIRES(odb::storeMutex());
  Value getRemovedList() REQUIRES(odb::storeMutex());
  Value saveExtList(const Value& catName, const Value& listName, const Value& list)
      REQUIRES(odb::storeMutex());
  Value getExtList(const Value& category) REQUIRES(odb::storeMutex());
  // Copies a picture file into the folder served under "/userImg/": "Copied", or "Not Copied" when it
  // lies there already. Only picture files (.jpg, .jpeg, .gif, .png) are accepted, and only from the
  // members' picture folders and the upload folder (resolved; base/confined_path.h).
  Value copyImg(const Value& path) REQUIRES(odb::storeMutex());

  // ---- calendar entries (setup_entries.cpp; REQUIRES: odb::storeMutex() held) ----
  Value saveActivityInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveBirthdayInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveHolidayInfo(const Value& pageName, const Value& pageDetail) REQUIRES(odb::storeMutex());
  // values: the nineteen values of one holiday list item; answers its identifier.
  Value saveListEvent(const Value& values) REQUIRES(odb::storeMutex());
  // Answers "removed"; category is not used.
  Value removeListEvent(const Value& category) REQUIRES(odb::storeMutex());

  // ---- mail settings and installation values (mail_settings_pages.cpp; REQUIRES: lock held) ----
  Value getreg() REQUIRES(odb::storeMutex());
  Value getAppInfo(const Value& which) REQUIRES(odb::storeMutex());
  Value saveRemindersInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveServerInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveURLInfo(const Value& pageName, const Value& servers, const Value& selected)
      REQUIRES(odb::storeMutex());
  Value getPhoneProviderMail(const Value& member) REQUIRES(odb::storeMutex());
  Value getmaildate(const Value& date) REQUIRES(odb::storeMutex());
  // ---- the calendar feed's token (feed_token.cpp; REQUIRES: lock held) ----
  // The token of the feed's addresses (made at first use), so the pages can show them.
  Value getFeedToken() REQUIRES(odb::storeMutex());
  // A new token; the addresses made with the old one answer 404 from now on.
  Value renewFeedToken() REQUIRES(odb::storeMutex());
  // ---- backups (backup_ops.cpp; REQUIRES: lock held; never wait for the backup) ----
  // Asks the backup worker for a backup now: "started", or "running" when one is under way.
  Value backUpNow() REQUIRES(odb::storeMutex());
  // The last backup: {"time": ctime text or "", "ok": bool, "file", "result": "ok" or why it failed,
  // "running": bool}.
  Value getBackupStatus() REQUIRES(odb::storeMutex());
  // ---- the members' sync passwords (sync_passwords.cpp; REQUIRES: lock held) ----
  // A new password for the member (name as on the primary page, letter case ignored), replacing the
  // one before; shown this once, stored only as a hash. Nothing for a name that is no member.
  Value newSyncPassword(const Value& memberName) REQUIRES(odb::storeMutex());
  // Answers 1: the member's password no longer signs in. Nothing for a name that is no member.
  Value dropSyncPassword(const Value& memberName) REQUIRES(odb::storeMutex());
  // ---- mail server checks (mail_test.cpp; REQUIRES: lock held; talk to the mail server) ----
  Value serverAuthentication(const Value& rows) REQUIRES(odb::storeMutex());
  Value testMail(const Value& mode, const Value& test) REQUIRES(odb::storeMutex());

  // ---- contact import and group matching (contact_import.cpp; REQUIRES: lock held) ----
  Value saveGroupsInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveImportAddress(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value getContactList(const Value& member, const Value& start) REQUIRES(odb::storeMutex());
  Value isContactEmpty(const Value& member) REQUIRES(odb::storeMutex());
  Value saveAddInfo(const Value& entries) REQUIRES(odb::storeMutex());

  // ---- household detail pages (household_pages.cpp; REQUIRES: lock held) ----
  Value saveEmploymentInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveOptEmploymentInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveSchoolInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value savePetInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveVehicleInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveHomeInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveInterestInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());
  Value saveReligiousInfo(const Value& pageName, const Value& rows) REQUIRES(odb::storeMutex());

 private:
  // Runs body as the operation named method: information lines at start and end, failure lines.
  template <class Body>
  Value operation(const char* method, const char* what, Body&& body) REQUIRES(odb::storeMutex());
  void info(const std::string& method, const char* what);
  // Stores the page store's changes and commits.
  void commit() REQUIRES(odb::storeMutex());

  static const MethodTable<SetupHandler>& table();

  // ---- has its own synchronization ----
  applog::Log log_App;
  // ---- guarded by odb::storeMutex() (keeps no state of its own besides its log handle) ----
  addressbook::AddressBookHandler addressBook_;
};

}  // namespace domivo::handler::setup
