// Who a sync request comes from: HTTP Basic credentials (user = a member's name as typed on the primary
// page, letter case ignored; password = that member's sync password, records/setup/sync_passwords.h).
//
// Cost. Checking a password against its hash takes tens of milliseconds of the serving thread, and a
// sync client sends its credentials with every request. So a password that has verified once is
// remembered as a keyed digest (never the password itself) next to the hash it verified against; a
// later request with the same password costs a digest, and the memory stops counting the moment the
// stored hash changes or goes (a new or dropped password), because the digest is only trusted next to
// the hash it was made for.
//
// Guessing. Failures are counted per client address. After kFreeFailures in a row, each further failure
// closes the address for a while (1 s, doubled each time, at most kLongestWait): until then a request
// from it that carries credentials is answered 429 with Retry-After, without looking at the password,
// so guesses from one address cannot come faster, and no other client waits for it (nothing sleeps on
// the serving thread). A success clears the address's count.
//
// Thread rule: one DavAuth serves the request server's thread; check() REQUIRES odb::storeMutex() held
// (the member list and the stored hashes are read). Its state is guarded by the store lock too.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/thread_annotations.h"
#include "domain/store_token.h"
#include "odb/store.h"
#include "rpc/http_server.h"

namespace domivo::service::dav {

struct AuthResult {
  enum class Kind { kMember, kMissing, kWrong, kThrottled };
  Kind kind = Kind::kMissing;
  std::string member;                  // kMember: the name as the primary page spells it
  std::chrono::seconds retryAfter{0};  // kThrottled: when the address may try again
  std::string user;                    // the user name sent (kWrong, kThrottled), for the log line
};

class DavAuth {
 public:
  static constexpr int kFreeFailures = 3;
  static constexpr std::chrono::seconds kLongestWait{60};
  // Addresses remembered at most; the oldest ones that are no longer closed are forgotten first.
  static constexpr size_t kMaxAddresses = 4096;

  DavAuth();

  AuthResult check(const domain::StoreToken& store, const rpc::HttpRequest& request)
      REQUIRES(odb::storeMutex());

 private:
  using Digest = std::array<unsigned char, 32>;
  using Clock = std::chrono::steady_clock;
  struct Verified {
    std::string hash;  // the stored hash the password verified against
    Digest digest;     // keyed digest of that password
  };
  struct Failures {
    int count = 0;
    Clock::time_point closedUntil{};
    Clock::time_point last{};
  };

  Digest digestOf(std::string_view password) const;
  void failed(const std::string& peer, Clock::time_point now) REQUIRES(odb::storeMutex());
  void forgetOldAddresses(Clock::time_point now) REQUIRES(odb::storeMutex());

  // ---- constant after construction ----
  std::array<unsigned char, 32> key_{};  // random per process: the digests mean nothing elsewhere

  // ---- guarded by odb::storeMutex() ----
  std::map<std::string, Verified> verified_ GUARDED_BY(odb::storeMutex());  // by lower-cased member
  std::map<std::string, Failures> failures_ GUARDED_BY(odb::storeMutex());  // by client address
};

// The user and password of an "Authorization: Basic ..." value, or nothing when it is not one.
std::optional<std::pair<std::string, std::string>> basicCredentials(std::string_view authorization);

}  // namespace domivo::service::dav
