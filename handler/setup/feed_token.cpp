/*
 * Keeps the calendar feed's token as one entry of the store root: made on first request, replaced
 * on renewal, and compared with the token a caller presents. storeToken needs the store lock, so
 * feedToken and renewFeedToken do too; the handler operations declare it for their lambdas.
 */
#include "handler/setup/feed_token.h"

#include <sodium.h>

#include <array>

#include "base/errors.h"
#include "handler/setup/setup_handler.h"
#include "handler/setup/setup_internal.h"
#include "odb/root_keys.h"
#include "records/record_ops.h"
#include "records/setup/random_text.h"

namespace domivo::handler::setup {
namespace {

constexpr size_t kTokenBytes = 32;
// A token that no stored one can equal, compared when none is stored so that the time is the same.
constexpr std::string_view kNoToken = "\x01";

std::string makeToken() { return records::randomUrlSafeText(kTokenBytes); }

std::string storeToken(std::string token) REQUIRES(odb::storeMutex()) {
  odb::storeRoot()->setItem(kFeedTokenKey, Value(token));
  records::commitCurrent();
  return token;
}

// Hashing gives both sides the same length, which sodium_memcmp needs, whatever the length of the
// candidate.
std::array<unsigned char, crypto_generichash_BYTES> digest(std::string_view text) {
  std::array<unsigned char, crypto_generichash_BYTES> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     nullptr, 0);
  return out;
}

}  // namespace

// A stored value that is empty or not a string counts as none and is replaced.
std::string feedToken() {
  auto root = odb::storeRoot();
  if (root->has_key(kFeedTokenKey)) {
    const Value stored = root->getItem(kFeedTokenKey);
    if (stored.isString() && !stored.asString().empty()) return stored.asString();
  }
  return storeToken(makeToken());
}

std::string renewFeedToken() { return storeToken(makeToken()); }

bool feedTokenMatches(std::string_view candidate) {
  records::ensureSodium();
  auto root = odb::storeRoot();
  std::string stored(kNoToken);
  if (root->has_key(kFeedTokenKey)) {
    const Value v = root->getItem(kFeedTokenKey);
    if (v.isString() && !v.asString().empty()) stored = v.asString();
  }
  const auto a = digest(stored);
  const auto b = digest(candidate);
  // The second test refuses a candidate equal to kNoToken, whose digest would match when no token
  // is stored.
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0 && stored != kNoToken;
}

Value SetupHandler::getFeedToken() {
  return operation("getFeedToken", "answering the calendar feed's token",
                   []() REQUIRES(odb::storeMutex()) { return Value(feedToken()); });
}

Value SetupHandler::renewFeedToken() {
  // The setup:: prefix is needed because the member of the same name hides the free function here.
  return operation("renewFeedToken", "making a new calendar feed token",
                   []() REQUIRES(odb::storeMutex()) { return Value(setup::renewFeedToken()); });
}

}  // namespace domivo::handler::setup
