// Inside the set-up handler's units only: the shape every set-up operation shares (information lines
// at its start and end, the failure convention with the operation's own error line), and the small
// rules several pages share.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/failure.h"
#include "handler/setup/feed_token.h"
#include "handler/setup/password_protection.h"
#include "handler/setup/setup_handler.h"
#include "odb/root_keys.h"

namespace domivo::handler::setup {

inline constexpr const char* kErrorPrefix = "error :  class  setupHandler;  method   ";
inline constexpr const char* kInfoPrefix = "info :    class   setupHandler ; Method    ";

// The page details other subsystems read by name.
inline constexpr const char* kFamilyInfoPage = "familyinfo";
// The key of a page detail that holds a stored password.
inline constexpr const char* kPasswordKey = "passwd";

// A member name must not take the place of a shared record of the root map.
inline const std::string& checkedMemberName(const Value& name) {
  const std::string& text = name.asString();
  if (odb::isFixedRootKey(text) || text == kFeedTokenKey) {
    throw ValueError("the member name \"" + text + "\" is reserved for the family's shared records");
  }
  return text;
}

// A copy of a page detail with its stored password opened, for answering; the detail itself when it
// holds no password. A password that cannot be opened (damaged, sealed with another key, or the key
// file unreadable) is answered as "" and reported through *unreadable: the rest of the page is still
// answered, for the callers that never use the password.
inline Value withOpenedPassword(const Value& detail, bool* unreadable) {
  *unreadable = false;
  if (!detail.isMap()) return detail;
  const Value* stored = detail.asMap()->find(kPasswordKey);
  if (stored == nullptr || !stored->isString() || !isProtected(stored->asString())) return detail;
  MapPtr copy = detail.asMap()->copy();
  std::optional<std::string> plain;
  try {
    plain = unprotectPassword(stored->asString());
  } catch (const IOError&) {
    // The key file cannot be read: answered as "" below, like a password that does not open.
  }
  if (!plain) *unreadable = true;
  copy->set(kPasswordKey, plain.value_or(""));
  return Value(copy);
}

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

// The protected form of a password value (other kinds are kept as they are).
inline Value protectedValue(const Value& password) {
  return password.isString() ? Value(protectPassword(password.asString())) : password;
}

template <class Body>
Value SetupHandler::operation(const char* method, const char* what, Body&& body) {
  info(method, what);
  Value out = guarded(log_App.sink(), std::string(kErrorPrefix) + method + ";", std::forward<Body>(body));
  info(method, "done");
  return out;
}

}  // namespace domivo::handler::setup
