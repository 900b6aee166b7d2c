/*
 * Makes, hashes and checks sync passwords, and keeps the hashes in one map in the store's root.
 * The text hashSyncPassword returns is what storeSyncPasswordHash keeps and syncPasswordVerifies
 * later checks a password against. The stored-hash functions start from storedMap, and a change
 * goes into a copy that then replaces the old map.
 */
#include "records/setup/sync_passwords.h"

#include <sodium.h>

#include <array>

#include "base/errors.h"
#include "base/text.h"
#include "base/value.h"
#include "odb/root_keys.h"
#include "records/setup/random_text.h"

namespace domivo::records {
namespace {

constexpr size_t kPasswordBytes = 18;  // 144 bits; 24 base64 characters, no padding

// The stored map, or nothing when the root has none (or something else under the key).
MapPtr storedMap() REQUIRES(odb::storeMutex()) {
  auto root = odb::storeRoot();
  if (!root->has_key(kSyncPasswordsKey)) return nullptr;
  const Value& v = root->getItem(kSyncPasswordsKey);
  return v.isMap() ? v.asMap() : nullptr;
}

}  // namespace

std::string makeSyncPassword() { return randomUrlSafeText(kPasswordBytes); }

std::string hashSyncPassword(const std::string& password) {
  ensureSodium();
  std::array<char, crypto_pwhash_STRBYTES> out{};
  // A random salt goes into each hash, so hashing one password twice gives two different texts:
  // compare with syncPasswordVerifies, not with ==.
  if (crypto_pwhash_str(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw RuntimeError("the sync password could not be hashed (out of memory)");
  }
  return std::string(out.data());
}

bool syncPasswordVerifies(const std::string& hash, std::string_view password) {
  ensureSodium();
  // The verify call reads a zero-terminated text, and a real hash fits in crypto_pwhash_STRBYTES
  // with its terminator, so a longer text cannot be one.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::optional<std::string> storedSyncPasswordHash(std::string_view member) {
  const MapPtr map = storedMap();
  if (!map) return std::nullopt;
  const Value* hash = map->find(Value(lowerAscii(member)));
  if (hash == nullptr || !hash->isString()) return std::nullopt;
  return hash->asString();
}

void storeSyncPasswordHash(std::string_view member, const std::string& hash) {
  const MapPtr before = storedMap();
  // The first password starts an empty map; storing for "Ann" and then "ann" leaves one entry,
  // under "ann".
  MapPtr map = before ? before->copy() : std::make_shared<ValueMap>();
  map->set(Value(lowerAscii(member)), Value(hash));
  odb::storeRoot()->setItem(kSyncPasswordsKey, Value(map));
}

bool dropSyncPasswordHash(std::string_view member) {
  const MapPtr before = storedMap();
  if (!before || !before->has(Value(lowerAscii(member)))) return false;
  MapPtr map = before->copy();
  map->erase(Value(lowerAscii(member)));
  odb::storeRoot()->setItem(kSyncPasswordsKey, Value(map));
  return true;
}

}  // namespace domivo::records
