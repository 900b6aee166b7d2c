// The reminder and mail settings pages, and the installation values.
//
// The two settings pages each keep a per-member map in the root ("Settings" for the reminder page,
// "EmailReminder" for the mail page), keyed by the lower-cased member name, and the page detail keyed
// by the name as the page sent it. A save replaces the whole map, so members left out lose their
// settings. The SMTP password of a row ("smtppassw") is kept sealed in both places; it is opened only
// by the mail sender to log in, and the page detail answers it sealed.
#include <memory>
#include <string>

#include "base/text.h"
#include "conf/config.h"
#include "handler/ident/ident.h"
#include "handler/setup/setup_internal.h"
#include "odb/root_keys.h"
#include "records/record_ops.h"
#include "records/root_keys.h"

namespace domivo::handler::setup {
namespace {

// The getAppInfo selectors.
constexpr const char* kJabberServer = "JABBERSERVER";
constexpr const char* kInstallDir = "INSTALLDIR";
constexpr const char* kGuidSelector = "GUID";

// A copy of a settings row with its SMTP password in its stored form (storedPassword: a value sealed
// already, from a page shown again and saved unchanged, is kept as it is).
Value withSealedPassword(const Value& row) REQUIRES(odb::storeMutex()) {
  const ValueMap& fields = *row.asMap();
  const Value* password = fields.find(kSmtpPasswordKey);
  if (password == nullptr) return row;
  MapPtr copy = fields.copy();
  copy->set(kSmtpPasswordKey, records::storedPassword(*password));
  return Value(copy);
}

// One save for both settings pages: builds the per-member map under rootKey and the page detail from
// the rows, then replaces both. A row without "UserName" fails before anything is replaced.
Value saveMemberSettings(SetupHandler& handler, const Value& pageName, const Value& rows, const char* rootKey)
    REQUIRES(odb::storeMutex()) {
  auto settings = std::make_shared<ValueMap>();
  auto detail = std::make_shared<ValueMap>();
  for (const Value& item : *rows.asList()) {
    const Value row = withSealedPassword(item);
    const Value& name = row.asMap()->get("UserName");
    settings->set(lowerAscii(name.asString()), row);
    detail->set(name, row);
  }
  odb::storeRoot()->setItem(rootKey, Value(settings));
  handler.getSetupObj()->addPageDetail(pageName, Value(detail));
  records::commitCurrent();
  return pageName;
}

}  // namespace

Value SetupHandler::saveRemindersInfo(const Value& pageName, const Value& rows) {
  return operation("saveRemindersInfo", "saving the reminder settings page",
                   [&]() REQUIRES(odb::storeMutex()) {
                     return saveMemberSettings(*this, pageName, rows, records::kSettings);
                   });
}

Value SetupHandler::saveServerInfo(const Value& pageName, const Value& rows) {
  return operation("saveServerInfo", "saving the mail settings page", [&]() REQUIRES(odb::storeMutex()) {
    return saveMemberSettings(*this, pageName, rows, records::kEmailReminder);
  });
}

Value SetupHandler::saveURLInfo(const Value& pageName, const Value& servers, const Value& selected) {
  return operation("saveURLInfo", "saving the server list", [&]() REQUIRES(odb::storeMutex()) {
    const ValueList& chosen = *selected.asList();
    Value list = Value::newMap(
        {{"serverUrl", servers}, {"selectedServerUrl", chosen.at(0)}, {"selectedUrlVal", chosen.at(1)}});
    odb::storeRoot()->setItem(records::kServerSettings, list);
    getSetupObj()->addPageDetail(pageName, list);
    commit();
    return pageName;
  });
}

Value SetupHandler::getPhoneProviderMail(const Value& member) {
  return operation("getPhoneProviderMail", "answering a member's text message gateway",
                   [&]() REQUIRES(odb::storeMutex()) {
                     auto root = odb::storeRoot();
                     if (!root->has_key(records::kEmailReminder)) return Value("false");
                     const ValueMap& settings = *root->getItem(records::kEmailReminder).asMap();
                     return settings.get(lowerAscii(member.asString())).asMap()->get("phoneProvidermail");
                   });
}

Value SetupHandler::getmaildate(const Value& date) {
  return operation("getmaildate", "checking the daily mail date", [&]() REQUIRES(odb::storeMutex()) {
    const std::string today(trim(date.asString()));
    auto root = odb::storeRoot();
    if (root->has_key(records::kMailtodate)) {
      const Value& last = root->getItem(records::kMailtodate);
      if (last.isString() && !last.asString().empty() && last.asString() == today) return Value(0);
    }
    root->setItem(records::kMailtodate, today);
    commit();
    return Value(1);
  });
}

Value SetupHandler::getAppInfo(const Value& which) {
  return operation("getAppInfo", "answering an installation value", [&]() REQUIRES(odb::storeMutex()) {
    if (which.isString() && which.asString() == kGuidSelector) {
      // Made once and kept: the installation's identity must not change across restarts.
      auto root = odb::storeRoot();
      if (root->has_key(records::kGuid)) return root->getItem(records::kGuid);
      Value guid(ident::generate());
      root->setItem(records::kGuid, guid);
      commit();
      return guid;
    }
    Value answer = kEdge.run("getAppInfo", [&]() REQUIRES(odb::storeMutex()) {
      const std::string& selector = which.asString();
      if (selector == kJabberServer) return Value(conf::current().jabberServerUrl);
      if (selector == kInstallDir) return Value(conf::current().installDir);
      return Value("error");
    });
    return answer.isNone() ? Value("false") : answer;
  });
}

Value SetupHandler::getreg() {
  return operation("getreg", "making a registration identifier", [&]() REQUIRES(odb::storeMutex()) {
    std::string id = ident::generate();
    log_App.write(ident::extract_ip(id));
    return Value(id);
  });
}

}  // namespace domivo::handler::setup
