#include "handler/setup/setup_handler.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/confined_path.h"
#include "base/errors.h"
#include "base/text.h"
#include "conf/config.h"
#include "handler/setup/address_lines.h"
#include "handler/setup/page_entries.h"
#include "handler/setup/setup_internal.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/household/family_data_obj.h"
#include "records/household/household_records.h"
#include "records/household/user_data.h"
#include "records/record_ops.h"
#include "records/root_keys.h"
#include "records/setup/password_protection.h"

namespace domivo::handler::setup {
namespace {

namespace fs = std::filesystem;

// The entries of the primary page that its page detail keeps.
constexpr const char* kPrimaryKeys[] = {
    "UserArr",    "UserInfo",    "PhoneNumber", "AddArr",    "RentalFlag", "HouseType", "HouseCountFlag",
    "HouseCount", "LName",       "CarArr",      "PetArr",    "locatval",   "emailId",   "passwd",
    "ZipCode",    "CountryName", "CountryVal",  "PlaceName", "PlaceVal"};

// The groups every member gets with the personal page.
constexpr const char* kDefaultGroups[] = {"Family", "Friends", "Neighbors", "Co-workers"};

// The picture files copyImg accepts (compared without regard to case).
constexpr const char* kPictureExtensions[] = {".jpg", ".jpeg", ".gif", ".png"};

bool isPasswordKey(const Value& key) {
  return key.isString() && (key.asString() == kPasswordKey || key.asString() == kSmtpPasswordKey);
}

// The answered form of one stored password: sealed, "" and other kinds as they are; an older plain
// text sealed now ("" when that cannot be done).
Value answeredPassword(const Value& stored, bool* unsealed) REQUIRES(odb::storeMutex()) {
  if (!stored.isString() || stored.asString().empty() || records::isProtected(stored.asString()))
    return stored;
  try {
    return Value(records::protectPassword(stored.asString()));
  } catch (const IOError&) {
    *unsealed = true;
    return Value("");
  }
}

// v with the passwords of its map, and of the maps depth levels below, answered; v itself (no copy)
// when none needed a change.
Value withAnsweredPasswords(const Value& v, int depth, bool* unsealed) REQUIRES(odb::storeMutex()) {
  if (!v.isMap()) return v;
  MapPtr copy;
  for (const auto& [key, value] : *v.asMap()) {
    Value answered = isPasswordKey(key) ? answeredPassword(value, unsealed)
                     : depth > 0        ? withAnsweredPasswords(value, depth - 1, unsealed)
                                        : value;
    bool same = answered.kind() == value.kind() &&
                (answered.isMap() ? answered.asMap() == value.asMap() : answered == value);
    if (same) continue;
    if (!copy) copy = v.asMap()->copy();
    copy->set(key, std::move(answered));
  }
  return copy ? Value(copy) : v;
}

// The password a save of the primary page keeps: the sent value in its stored form, except that an
// empty one keeps the password stored before (the page shows no password field; an empty value is
// one the client did not fill in, not a new password).
Value keptPassword(const Value& sent, const Value* before) REQUIRES(odb::storeMutex()) {
  if (sent.isString() && sent.asString().empty() && before != nullptr && before->isString()) return *before;
  return records::storedPassword(sent);
}

}  // namespace

Value answeredDetail(const Value& detail, bool* unsealed) {
  *unsealed = false;
  // The primary page keeps "passwd" at its top; the mail settings pages keep rows under member names.
  return withAnsweredPasswords(detail, 1, unsealed);
}

SetupHandler::SetupHandler() = default;

void SetupHandler::info(const std::string& method, const char* what) {
  log_App.write(kInfoPrefix + method + "  " + what);
}

void SetupHandler::commit() { records::commitCurrent(); }

const MethodTable<SetupHandler>& SetupHandler::table() {
  using H = SetupHandler;
  static const MethodTable<H> methods{
      {"getPageDetails", &spread<&H::getPageDetails>},
      {"savePrimaryInfo", &spread<&H::savePrimaryInfo>},
      {"savePersonalInfo", &spread<&H::savePersonalInfo>},
      {"savePreferenceInfo", &spread<&H::savePreferenceInfo>},
      {"saveGalleryInfo", &spread<&H::saveGalleryInfo>},
      {"saveAddressBookInfo", &spread<&H::saveAddressBookInfo>},
      {"getVisitedPageList", &spread<&H::getVisitedPageList>},
      {"removeList", &spread<&H::removeList>},
      {"getRemovedList", &spread<&H::getRemovedList>},
      {"saveExtList", &spread<&H::saveExtList>},
      {"getExtList", &spread<&H::getExtList>},
      {"copyImg", &spread<&H::copyImg>},
      {"saveChangedPassword", &spread<&H::saveChangedPassword>},
      // calendar entries (setup_entries.cpp)
      {"saveActivityInfo", &spread<&H::saveActivityInfo>},
      {"saveBirthdayInfo", &spread<&H::saveBirthdayInfo>},
      {"saveHolidayInfo", &spread<&H::saveHolidayInfo>},
      {"saveListEvent", &spread<&H::saveListEvent>},
      {"removeListEvent", &spread<&H::removeListEvent>},
      // mail settings and installation values (mail_settings_pages.cpp, mail_test.cpp)
      {"getreg", &spread<&H::getreg>},
      {"getAppInfo", &spread<&H::getAppInfo>},
      {"getFeedToken", &spread<&H::getFeedToken>},
      {"renewFeedToken", &spread<&H::renewFeedToken>},
      {"backUpNow", &spread<&H::backUpNow>},
      {"getBackupStatus", &spread<&H::getBackupStatus>},
      {"newSyncPassword", &spread<&H::newSyncPassword>},
      {"dropSyncPassword", &spread<&H::dropSyncPassword>},
      {"saveRemindersInfo", &spread<&H::saveRemindersInfo>},
      {"saveServerInfo", &spread<&H::saveServerInfo>},
      {"saveURLInfo", &spread<&H::saveURLInfo>},
      {"getPhoneProviderMail", &spread<&H::getPhoneProviderMail>},
      {"getmaildate", &spread<&H::getmaildate>},
      {"serverAuthentication", &spread<&H::serverAuthentication>},
      {"testMail", &spread<&H::testMail>},
      // contact import and group matching (contact_import.cpp)
      {"saveGroupsInfo", &spread<&H::saveGroupsInfo>},
      {"saveImportAddress", &spread<&H::saveImportAddress>},
      {"getContactList", &spread<&H::getContactList>},
      {"isContactEmpty", &spread<&H::isContactEmpty>},
      {"saveAddInfo", &spread<&H::saveAddInfo>},
      // household detail pages (household_pages.cpp)
      {"saveEmploymentInfo", &spread<&H::saveEmploymentInfo>},
      {"saveOptEmploymentInfo", &spread<&H::saveOptEmploymentInfo>},
      {"saveSchoolInfo", &spread<&H::saveSchoolInfo>},
      {"savePetInfo", &spread<&H::savePetInfo>},
      {"saveVehicleInfo", &spread<&H::saveVehicleInfo>},
      {"saveHomeInfo", &spread<&H::saveHomeInfo>},
      {"saveInterestInfo", &spread<&H::saveInterestInfo>},
      {"saveReligiousInfo", &spread<&H::saveReligiousInfo>},
  };
  return methods;
}

Value SetupHandler::processRequest(const std::string& methodName, const Value& args) {
  return kEdge.run("processrequest",
                   [&]() REQUIRES(odb::storeMutex()) { return table().dispatch(*this, methodName, args); });
}

// ---- direct entries ----

records::SetupPageListPtr SetupHandler::getSetupObj() {
  auto root = odb::storeRoot();
  if (root->has_key(records::kSetup)) return root->getItem(records::kSetup).as<records::SetupPageListObj>();
  auto setup = std::make_shared<records::SetupPageListObj>();
  root->setItem(records::kSetup, Value(setup));
  return setup;
}

Value SetupHandler::getPageDetails(const Value& pageName) {
  return operation("getPageDetails", "reading a page detail", [&]() REQUIRES(odb::storeMutex()) {
    Value detail = getSetupObj()->pageList().asMap()->get(pageName, Value());
    bool unsealed = false;
    Value answer = answeredDetail(detail, &unsealed);
    if (unsealed) {
      log_App.write(kEdge.errorLine("getPageDetails") + " a stored password could not be sealed");
    }
    return answer;
  });
}

// Reads any record kept at the store root by its name, so it serves for members and for the
// household alike. The name must be a text, and callers test the result for nothing.
Value SetupHandler::getUserData(const Value& name) { return odb::getRootData(name.asString()); }

Value SetupHandler::splitAddressStr(const Value& lines) {
  return operation("splitAddressStr", "splitting address lines",
                   [&]() REQUIRES(odb::storeMutex()) { return splitAddressLines(lines); });
}

// ---- page saves ----

Value SetupHandler::savePrimaryInfo(const Value& pageName, const Value& primary) {
  return operation("savePrimaryInfo", "saving the primary page", [&]() REQUIRES(odb::storeMutex()) {
    const ValueMap& page = *primary.asMap();
    const ValueList& names = *page.get("UserArr").asList();
    for (const Value& name : names) checkedMemberName(name);

    auto root = odb::storeRoot();
    Value family = getUserData(records::kFamily);
    if (!root->has_key(records::kEvents)) {
      // The primary page is what creates the calendar's event container of a new store.
      RecordPtr events = makeRecord("EventListObj");
      if (!events) throw RuntimeError("the event container class is not registered");
      root->setItem(records::kEvents, Value(events));
    }

    auto detail = std::make_shared<ValueMap>();
    for (const char* key : kPrimaryKeys) detail->set(key, page.get(key));
    const Value* saved = getSetupObj()->pageList().asMap()->find(pageName);
    const Value* before = saved != nullptr && saved->isMap() ? saved->asMap()->find(kPasswordKey) : nullptr;
    detail->set(kPasswordKey, keptPassword(page.get(kPasswordKey), before));

    const ValueList& lines = *page.get("AddArr").asList();
    Value split = splitAddressStr(page.get("AddArr"));
    if (split.isNone()) throw ValueError("the address lines could not be split");
    const ValueMap& parts = *split.asMap();
    // With fewer than two lines the page gave no city and state: they stay nothing.
    Value street = lines.empty() ? Value() : parts.get("Street");
    Value city = lines.size() >= 2 ? parts.get("City") : Value();
    Value state = lines.size() >= 2 ? parts.get("State") : Value();
    auto address = std::make_shared<records::AddressObj>(street, city, state, "", "", page.get("PhoneNumber"),
                                                         "", "", "");

    std::shared_ptr<records::FamilyDataObj> household;
    if (family.isNone()) {
      household = std::make_shared<records::FamilyDataObj>();
    } else {
      household = family.as<records::FamilyDataObj>();
    }
    household->setUserNames(page.get("UserArr"));
    household->setHomeObjArr(Value::newList({Value(std::make_shared<records::HomeObj>(0, Value(address)))}));
    root->setItem(records::kFamily, Value(household));

    getSetupObj()->addPageDetail(pageName, Value(detail));
    commit();

    const ValueList& infos = *page.get("UserInfo").asList();
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names.items()[i].asString();
      if (root->has_key(name)) continue;
      auto user = records::UserData::newMember(name, "");
      user->setIconUrl(infos.at(static_cast<int64_t>(i)).asMap()->get("Url"));
      user->setPreferedColor("");
      root->setItem(name, Value(user));
    }
    commit();
    return pageName;
  });
}

Value SetupHandler::savePersonalInfo(const Value& pageName, const Value& rows) {
  return operation("savePersonalInfo", "saving the personal page", [&]() REQUIRES(odb::storeMutex()) {
    const ValueList& list = *rows.asList();
    if (list.empty()) throw IndexError("list index out of range");
    if (!pageName.isString())
      throw TypeError(std::string("a page name is a text, not ") + pageName.kindName());
    const std::string idsKey = pageName.asString() + kEventIdsSuffix;
    auto setup = getSetupObj();
    const Value lastName = setup->pageList().asMap()->get(kFamilyInfoPage).asMap()->get("LName");
    auto events = requireEvents();

    // Everything is read, and the birthday entries planned, before anything changes: a row that
    // cannot be read fails the save with the previous entries and member records in place.
    EntryPlan plan(events.get(), setup->pageList().asMap()->get(idsKey, Value()), Value(kBirthdayList));
    struct Member {
      Value name, url, color, dob, sex, homeEmail;
    };
    std::vector<Member> members;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      const ValueMap& row = *list.items()[i].asMap();
      const Value& name = row.get("UserName");
      checkedMemberName(name);
      members.push_back(
          {name, row.get("url"), row.get("color"), row.get("dob"), row.get("sex"), row.get("homeemail")});
      const Value& birthday = row.get("birthday");
      if (birthday == Value("")) continue;
      const EntryRow entry = readEntryRow(birthday, {.startTime = false});
      const Value id = plan.nextId();
      plan.add(makeListItem(entry, id, " ", records::kBirthdayReminder, kBirthdayList), id, kBirthdayList);
      plan.remember(id);
    }

    // The entries' replacement and the event-id list go into the same commit (the first group
    // change below commits them).
    plan.apply(*events);
    setup->addPageDetail(idsKey, plan.newIds());

    auto root = odb::storeRoot();
    auto detail = std::make_shared<ValueMap>();
    for (size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      detail->set(m.name, list.items()[i]);
      Value existing = getUserData(m.name);
      Value book = Value(std::make_shared<records::AddressBookObj>());
      Value groups = Value(std::make_shared<records::GroupObj>());
      if (!existing.isNone()) {
        auto old = existing.as<records::UserData>();
        book = old->addressBook();
        groups = old->group();
      }
      auto user = std::make_shared<records::UserData>(book, groups, m.name, lastName);
      user->setIconUrl(m.url);
      user->setPreferedColor(m.color);
      user->setDob(m.dob);
      user->setSex(m.sex);
      user->setHomeEmailid(m.homeEmail);
      root->setItem(m.name.asString(), Value(user));
      for (const char* group : kDefaultGroups) addressBook_.addGroup(m.name, group);
    }
    detail->set("defaultuser", list.items().back());

    setup->addPageDetail(pageName, Value(detail));
    commit();
    return pageName;
  });
}

Value SetupHandler::savePreferenceInfo(const Value& pageName, const Value& rows) {
  return operation("savePreferenceInfo", "saving the preference page", [&]() REQUIRES(odb::storeMutex()) {
    auto setup = getSetupObj();
    auto detail = std::make_shared<ValueMap>();
    for (const Value& item : *rows.asList()) {
      const ValueMap& row = *item.asMap();
      const Value& name = row.get("UserName");
      Value record = getUserData(name);
      if (record.isNone()) throw KeyError("no member record: " + name.str());
      auto user = record.as<records::UserData>();
      user->setIconUrl(row.get("urlh"));
      user->setPreferedColor(row.get("color"));
      user->setWirelessNo(row.get("wirelessno"));
      detail->set(name, item);
    }
    setup->addPageDetail(pageName, Value(detail));
    commit();
    return pageName;
  });
}

Value SetupHandler::saveGalleryInfo(const Value& pageName, const Value& folders) {
  return operation("saveGalleryInfo", "saving the gallery page", [&]() REQUIRES(odb::storeMutex()) {
    Value detail = Value::newList();
    for (const auto& entry : *folders.asMap()) detail = entry.second;
    getSetupObj()->addPageDetail(pageName, detail);
    commit();
    return pageName;
  });
}

Value SetupHandler::saveAddressBookInfo(const Value& pageName, const Value& rows) {
  return operation("saveAddressBookInfo", "saving the address book page", [&]() REQUIRES(odb::storeMutex()) {
    auto setup = getSetupObj();
    const MapPtr& detail = setup->pageList().asMap()->get(pageName).asMap();
    for (const Value& item : *rows.asList()) {
      const ValueMap& row = *item.asMap();
      detail->set(row.get("key").asString() + row.get("UserName").asString(), item);
    }
    setup->markChanged();
    commit();
    return pageName;
  });
}

Value SetupHandler::saveChangedPassword(const Value& pageName, const Value& newPassword) {
  operation("saveChangedPassword", "changing the stored password", [&]() REQUIRES(odb::storeMutex()) {
    auto setup = getSetupObj();
    const Value* detail = setup->pageList().asMap()->find(pageName);
    if (detail != nullptr) {
      detail->asMap()->set(kPasswordKey, records::storedPassword(newPassword));
      setup->markChanged();
      commit();
    }
    return Value();
  });
  return Value();
}

// ---- small operations ----

Value SetupHandler::getVisitedPageList() {
  return operation("getVisitedPageList", "listing the saved pages", [&]() REQUIRES(odb::storeMutex()) {
    return Value(std::make_shared<ValueList>(getSetupObj()->pageList().asMap()->keys()));
  });
}

Value SetupHandler::removeList(const Value& listName) {
  return operation("removeList", "recording a removed list", [&]() REQUIRES(odb::storeMutex()) {
    auto root = odb::storeRoot();
    if (!root->has_key(records::kRemovedList)) root->setItem(records::kRemovedList, Value::newMap());
    root->getItem(records::kRemovedList).asMap()->set(listName, "yes");
    root->markChanged();
    commit();
    return listName;
  });
}

Value SetupHandler::getRemovedList() {
  return operation("getRemovedList", "answering the removed lists", [&]() REQUIRES(odb::storeMutex()) {
    auto root = odb::storeRoot();
    return root->has_key(records::kRemovedList) ? root->getItem(records::kRemovedList) : Value::newMap();
  });
}

Value SetupHandler::saveExtList(const Value& catName, const Value& listName, const Value& list) {
  return operation("saveExtList", "saving an external list", [&]() REQUIRES(odb::storeMutex()) {
    auto root = odb::storeRoot();
    if (!root->has_key(records::kExternalList)) root->setItem(records::kExternalList, Value::newMap());
    const MapPtr& categories = root->getItem(records::kExternalList).asMap();
    if (!categories->has(catName)) categories->set(catName, Value::newMap());
    categories->get(catName).asMap()->set(listName, list);
    root->markChanged();
    commit();
    return catName;
  });
}

Value SetupHandler::getExtList(const Value& category) {
  return operation("getExtList", "answering the external lists of a category",
                   [&]() REQUIRES(odb::storeMutex()) {
                     auto root = odb::storeRoot();
                     if (!root->has_key(records::kExternalList)) return Value::newMap();
                     return root->getItem(records::kExternalList).asMap()->get(category);
                   });
}

Value SetupHandler::copyImg(const Value& path) {
  return operation("copyImg", "copying a picture", [&]() REQUIRES(odb::storeMutex()) {
    auto isPicture = [](const fs::path& p) {
      const std::string ext = lowerAscii(p.extension().string());
      return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                         [&](const char* known) { return ext == known; });
    };
    auto folderText = [](const fs::path& p) {
      std::string s = lowerAscii(p.string());
      while (s.size() > 1 && s.back() == '/') s.pop_back();
      return s;
    };
    const fs::path source = fs::absolute(fs::path(path.asString())).lexically_normal();
    if (!isPicture(source))
      throw ValueError("only picture files can be copied: " + source.filename().string());
    const fs::path folder =
        fs::absolute(fs::path(conf::current().defaultImageDir + "images")).lexically_normal();
    if (folderText(source.parent_path()) == folderText(folder)) return Value("Not Copied");

    // The file actually read: a link named like a picture must lead to a regular picture file, and
    // only the members' picture folders and the upload folder are read (no hidden name below them).
    const fs::path target = asIOError([&] { return fs::canonical(source); });
    if (!isPicture(target) || !fs::is_regular_file(target)) {
      throw ValueError("only picture files can be copied: " + source.filename().string());
    }
    std::vector<fs::path> sources = memberPictureFolders(conf::current().profilesDir);
    sources.emplace_back(kUploadFolder);
    if (!fileInside(target, sources, HiddenParts::kRefused)) {
      throw ValueError("pictures are copied only from the members' picture folders and " +
                       std::string(kUploadFolder) + "/: '" + source.string() + "'");
    }
    const fs::path destination = folder / source.filename();
    std::error_code ec;
    // The folder reached another way: copying the file onto itself would empty it.
    if (fs::equivalent(target, destination, ec)) return Value("Not Copied");
    asIOError([&] { return fs::copy_file(target, destination, fs::copy_options::overwrite_existing); });
    return Value("Copied");
  });
}

}  // namespace domivo::handler::setup
