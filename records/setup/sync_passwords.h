// The members' sync passwords: the secrets with which a member's own calendar and contacts apps sign
// in (HTTP Basic, user name = the member's name). Each is made here from libsodium's random bytes, shown
// once to the member, and kept only as a libsodium password hash (crypto_pwhash_str, Argon2id), so the
// store never holds a password that a copy of it could give away.
//
// Stored form: the root map's kSyncPasswordsKey holds a map from the member's name in lower case (so a
// name is found whatever its letter case) to the hash text. Each change stores a new map in the root,
// so the root is marked changed and the next commit writes it.
//
// Nothing here writes to a log, and no error raised here carries a password.
//
// Thread rule: the stored-hash functions read or change the root map. REQUIRES: odb::storeMutex() held.
// makeSyncPassword, hashSyncPassword and syncPasswordVerifies touch no shared state (any thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "odb/store.h"

namespace domivo::records {

// The root key of the stored hashes. A member cannot be named like it (the set-up refuses the name).
inline constexpr char kSyncPasswordsKey[] = "syncPasswords";

// The length of a new password: 18 random bytes in URL-safe base64 without padding (A-Z a-z 0-9 - _).
inline constexpr size_t kSyncPasswordLength = 24;

// A new random password of kSyncPasswordLength characters. RuntimeError when libsodium cannot start.
std::string makeSyncPassword();

// The password's hash text ("$argon2id$..."). RuntimeError when hashing fails (out of memory).
std::string hashSyncPassword(const std::string& password);

// Whether password is the one hash was made from. False for a hash that is not one of ours.
bool syncPasswordVerifies(const std::string& hash, std::string_view password);

// The stored hash of the member's password (name compared without regard to ASCII case), or nothing.
std::optional<std::string> storedSyncPasswordHash(std::string_view member) REQUIRES(odb::storeMutex());

// Replaces the member's stored hash (or stores the first one). Does not commit.
void storeSyncPasswordHash(std::string_view member, const std::string& hash) REQUIRES(odb::storeMutex());

// Removes the member's stored hash; false when there was none. Does not commit.
bool dropSyncPasswordHash(std::string_view member) REQUIRES(odb::storeMutex());

}  // namespace domivo::records
