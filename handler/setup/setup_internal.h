// Inside the set-up handler's units only: the shape every set-up operation shares (information lines
// at its start and end, the failure convention with the operation's own error line), and the small
// rules several pages share.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/errors.h"
#include "handler/handler.h"
#include "handler/setup/feed_token.h"
#include "handler/setup/setup_handler.h"
#include "odb/root_keys.h"
#include "records/root_keys.h"
#include "records/setup/password_protection.h"
#include "records/setup/sync_names.h"
#include "records/setup/sync_passwords.h"

namespace domivo::handler::setup {

// Error lines: "error :  class  setupHandler;  method   <method>;", to the application log.
inline constexpr FailureEdge kEdge{Report::kLog, "error :  class  setupHandler;  method   ", ";"};
inline constexpr const char* kInfoPrefix = "info :    class   setupHandler ; Method    ";

// The page details other subsystems read by name.
inline constexpr const char* kFamilyInfoPage = "familyinfo";
// The key of a page detail that holds a stored password.
inline constexpr const char* kPasswordKey = "passwd";
// The row field holding a member's SMTP password.
inline constexpr const char* kSmtpPasswordKey = "smtppassw";

// A member name must not take the place of a shared record of the root map.
inline const std::string& checkedMemberName(const Value& name) {
  const std::string& text = name.asString();
  if (records::isFixedRootKey(text) || text == kFeedTokenKey || text == records::kSyncPasswordsKey ||
      text == records::kSyncNamesKey) {
    throw ValueError("the member name \"" + text + "\" is reserved for the family's shared records");
  }
  return text;
}

// A page detail as it is answered: its stored passwords ("passwd" of the page, "smtppassw" of its
// rows) in sealed form only, never in the clear. An older unprotected one is sealed for the answer,
// so the page saved back stores it sealed; one that cannot be sealed now (no usable key file) is
// answered as "", and *unsealed says so.
Value answeredDetail(const Value& detail, bool* unsealed) REQUIRES(odb::storeMutex());

// Runs a file-system step; its failure (no such file, no room, no permission) is an IOError
// "[Errno n] text: 'path'", as every failed file access of a handler operation is.
template <class Step>
auto asIOError(Step&& step) {
  try {
    return step();
  } catch (const std::filesystem::filesystem_error& e) {
    throw IOError("[Errno " + std::to_string(e.code().value()) + "] " + e.code().message() + ": '" +
                  e.path1().string() + "'");
  }
}

template <class Body>
Value SetupHandler::operation(const char* method, const char* what, Body&& body) {
  info(method, what);
  Value out = kEdge.run(method, std::forward<Body>(body));
  info(method, "done");
  return out;
}

}  // namespace domivo::handler::setup
