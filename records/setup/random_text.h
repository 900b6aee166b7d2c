// Secrets made at random: the feed's token and the members' sync passwords. libsodium's generator,
// which needs its one-time start (ensureSodium) before any other libsodium call.
#pragma once

#include <cstddef>
#include <string>

namespace domivo::records {

// Starts libsodium once for the process (later calls do nothing). RuntimeError when it cannot start.
void ensureSodium();

// The text of `bytes` random bytes in URL-safe base64 without padding (4 characters for every 3 bytes,
// rounded up). The bytes are wiped once written.
std::string randomUrlSafeText(size_t bytes);

}  // namespace domivo::records
