/*
 * Works out which member a sync request comes from. check() splits the header with
 * basicCredentials(), turns away an address that is still closed, then tries the password against
 * the member's remembered digest before the slow check against the stored hash. A wrong password
 * goes to failed(), which counts it and sets the closing time the next check() reads; a right one
 * erases the count. Digests depend on the key drawn in the constructor, so they compare only
 * within one object.
 */
#include "service/dav/dav_auth.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "domain/calendar/family.h"
#include "records/setup/sync_passwords.h"

namespace domivo::service::dav {
namespace {}  // namespace

std::optional<std::pair<std::string, std::string>> basicCredentials(std::string_view authorization) {
  authorization = trim(authorization);
  constexpr std::string_view kScheme = "basic";
  // The size test comes first so that indexing the character after the scheme stays in range;
  // "Basic" alone ends here.
  if (authorization.size() <= kScheme.size() ||
      compareCaseless(authorization.substr(0, kScheme.size()), kScheme) != 0 ||
      !isWhiteSpace(authorization[kScheme.size()])) {
    return std::nullopt;
  }
  const std::string_view encoded = trim(authorization.substr(kScheme.size()));
  // Base64 text is never shorter than the bytes it stands for, so this is room enough: "YTpi"
  // takes 4 characters and gives the 3 of "a:b".
  std::string decoded(encoded.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                        encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  decoded.resize(length);
  // The first colon splits, so a password may hold colons itself: "ann:x:y" gives "ann" and "x:y".
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto out = std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
  sodium_memzero(decoded.data(), decoded.size());
  return out;
}

DavAuth::DavAuth() {
  if (sodium_init() < 0) throw RuntimeError("the encryption library could not be initialised");
  randombytes_buf(key_.data(), key_.size());
}

DavAuth::Digest DavAuth::digestOf(std::string_view password) const {
  Digest out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(password.data()),
                     password.size(), key_.data(), key_.size());
  return out;
}

AuthResult DavAuth::check(const domain::StoreToken& store, const rpc::HttpRequest& request) {
  AuthResult result;
  auto credentials = basicCredentials(request.header("Authorization"));
  if (!credentials) return result;  // kMissing: the client's first try, before the challenge
  result.user = credentials->first;
  const Clock::time_point now = Clock::now();
  // Comes before any password work and returns without failed(), so requests sent during the wait
  // neither lengthen it nor raise the count.
  if (auto f = failures_.find(request.peer); f != failures_.end() && f->second.closedUntil > now) {
    result.kind = AuthResult::Kind::kThrottled;
    result.retryAfter = std::max(std::chrono::seconds(1),
                                 std::chrono::ceil<std::chrono::seconds>(f->second.closedUntil - now));
    sodium_memzero(credentials->second.data(), credentials->second.size());
    return result;
  }

  bool ok = false;
  const std::optional<std::string> member = domain::calendar::familyMemberNamed(store, credentials->first);
  const std::optional<std::string> hash =
      member ? records::storedSyncPasswordHash(*member) : std::optional<std::string>();
  if (hash) {
    const std::string key = lowerAscii(*member);
    const Digest digest = digestOf(credentials->second);
    auto known = verified_.find(key);
    if (known != verified_.end() && known->second.hash == *hash &&
        sodium_memcmp(known->second.digest.data(), digest.data(), digest.size()) == 0) {
      ok = true;
    } else if (records::syncPasswordVerifies(*hash, credentials->second)) {
      verified_[key] = Verified{*hash, digest};
      ok = true;
    }
  }
  sodium_memzero(credentials->second.data(), credentials->second.size());
  if (ok) {
    failures_.erase(request.peer);
    result.kind = AuthResult::Kind::kMember;
    result.member = *member;
    return result;
  }
  // An unknown name and a member without a stored hash end here too and count like a wrong
  // password.
  failed(request.peer, now);
  result.kind = AuthResult::Kind::kWrong;
  return result;
}

void DavAuth::failed(const std::string& peer, Clock::time_point now) {
  if (failures_.size() >= kMaxAddresses && !failures_.count(peer)) forgetOldAddresses(now);
  Failures& f = failures_[peer];
  ++f.count;
  f.last = now;
  if (f.count > kFreeFailures) {
    // The 4th failure closes the address for 1 s, the 5th for 2 s, the 10th for 1 << 6 = 64 s, cut
    // to 60. The limit of 6 keeps the shift in range however high the count grows.
    const int doublings = std::min(f.count - kFreeFailures - 1, 6);
    f.closedUntil = now + std::min(kLongestWait, std::chrono::seconds(1LL << doublings));
  }
}

void DavAuth::forgetOldAddresses(Clock::time_point now) {
  // Open addresses first, oldest failure first, until a quarter of the room is free again.
  std::vector<std::pair<Clock::time_point, std::string>> open;
  for (const auto& [peer, f] : failures_) {
    if (f.closedUntil <= now) open.emplace_back(f.last, peer);
  }
  std::sort(open.begin(), open.end());
  size_t drop = std::min(open.size(), std::max<size_t>(1, kMaxAddresses / 4));
  for (size_t i = 0; i < drop; ++i) failures_.erase(open[i].second);
  // If every address is still closed, nothing was dropped above; the first in key order then goes,
  // so that the entry failed() adds next keeps the map within kMaxAddresses.
  if (failures_.size() >= kMaxAddresses) failures_.erase(failures_.begin());
}

}  // namespace domivo::service::dav
