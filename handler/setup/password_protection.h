// Protection of stored passwords at rest: a password kept in the store is encrypted with a random key
// kept in a key file beside the store file (the directory of databaseFile), created on first use with
// mode 0600. A protected value is text: kProtectedPrefix followed by the base64 of nonce and sealed
// bytes. A stored value without the prefix is an older, unprotected one and is taken as it is.
//
// Passwords never go to a log: the errors raised here never carry the password or the key.
//
// Threads: any thread; the key file is created with O_EXCL, so two first uses agree on one key.
#pragma once

#include <optional>
#include <string>

namespace domivo::handler::setup {

inline constexpr char kProtectedPrefix[] = "dvpw1:";

// The protected form of a password. Throws IOError when the key file cannot be read or created.
std::string protectPassword(const std::string& plain);

// The password of a stored value: the value itself when it has no prefix, the opened password when it
// has; nothing when a protected value cannot be opened (damaged, or sealed with another key).
// Throws IOError when the key file cannot be read or created.
std::optional<std::string> unprotectPassword(const std::string& stored);

bool isProtected(const std::string& stored);

// The key file's path for the configured store file.
std::string keyFilePath();

}  // namespace domivo::handler::setup
