// Protection of stored passwords at rest, for every handler that keeps one (the set-up pages' password,
// the members' SMTP passwords, the messaging account): a password kept in the store is encrypted with a
// random key kept in a key file beside the store file (the directory of databaseFile), mode 0600. A protected
// value is text: kProtectedPrefix followed by the base64 of nonce and sealed bytes. A stored value
// without the prefix is an older, unprotected one and is taken as it is.
//
// The key file is made only by sealing (protectPassword), never by opening: a sealed value whose key
// file is gone cannot be opened, and making a new key would not change that, so opening one answers
// nothing and the application log says that the key file is missing and the stored passwords must
// be entered again (or the file put back). Sealing with no key file makes a new key; when the store
// still holds sealed values (sealed with the lost key), the log says so. Callers never re-seal a value
// they could not open: a sealed value stays as it is until its password is entered again, so putting
// the old key file back opens it again.
//
// Passwords never go to a log: the errors raised here never carry the password or the key.
//
// Threads: any thread; the key file is created with O_EXCL, so two first uses agree on one key.
// protectPassword (and storedPassword, which calls it) REQUIRES odb::storeMutex(): when the key file
// is missing it looks for sealed values in the store.
#pragma once

#include <optional>
#include <string>

#include "base/value.h"
#include "odb/store.h"

namespace domivo::records {

inline constexpr char kProtectedPrefix[] = "dvpw1:";

// The protected form of a password, made with the key file's key (a new key file when there is none).
// Throws IOError when the key file cannot be read or created.
std::string protectPassword(const std::string& plain) REQUIRES(odb::storeMutex());

// The password of a stored value: the value itself when it has no prefix, the opened password when it
// has; nothing when a protected value cannot be opened (damaged, sealed with another key, or the key
// file missing, which is logged). Never creates the key file.
// Throws IOError when the key file exists but cannot be read.
std::optional<std::string> unprotectPassword(const std::string& stored);

bool isProtected(const std::string& stored);

// The form a password sent by a client is stored in: a sealed value as it is (a page shown again and
// saved unchanged: never sealed twice, and never re-sealed under another key), "" as it is (no
// password: nothing to seal), any other text sealed; a value that is not text as it is.
// Throws IOError as protectPassword does.
Value storedPassword(const Value& sent) REQUIRES(odb::storeMutex());

// Whether a value reachable from the store's password holders (the root's plain values, the set-up
// page store) is sealed.
bool storeHoldsSealedValue() REQUIRES(odb::storeMutex());

// The key file's path for the configured store file.
std::string keyFilePath();

}  // namespace domivo::records
