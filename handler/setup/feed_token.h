// The secret that opens the calendar feed's addresses (/ical/<token>/...): 32 random bytes from
// libsodium in URL-safe base64 without padding (43 characters), made at first use and kept in the
// store's root map under kFeedTokenKey. Renewing it retires every address made with the old one.
//
// Thread rule: every function reads or changes the root map. REQUIRES: odb::storeMutex() held.
#pragma once

#include <string>
#include <string_view>

#include "odb/store.h"

namespace domivo::handler::setup {

// The root key of the token. A member cannot be named like it (checkedMemberName refuses it).
inline constexpr char kFeedTokenKey[] = "feedToken";

// The stored token, made and committed when there is none yet.
std::string feedToken() REQUIRES(odb::storeMutex());

// A new token, stored and committed in place of the old one.
std::string renewFeedToken() REQUIRES(odb::storeMutex());

// Whether candidate is the stored token. Never makes one. The comparison takes the same time for every
// candidate of any length (both sides are hashed to a fixed size and compared in constant time), so the
// answer's timing does not tell how much of a guess was right.
bool feedTokenMatches(std::string_view candidate) REQUIRES(odb::storeMutex());

}  // namespace domivo::handler::setup
