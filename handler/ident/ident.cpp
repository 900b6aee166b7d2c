/*
 * Builds identifiers from the time, the host address and a random number, and takes those three
 * parts out again. generate() holds the lock while it makes sure the address is known, joins the
 * parts and records the result in a ring of recent identifiers. The address is resolved or made up
 * once and then kept in the shared state together with its hex form, so the two must change
 * together. The extract functions work on the text alone and touch no state.
 */
#include "handler/ident/ident.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "base/clock.h"
#include "base/errors.h"

namespace domivo::handler::ident {
namespace {

// The unit's one lock: reentrant, so a test hook or the address lookup may run inside generate().
std::recursive_mutex& identMutex() {
  static std::recursive_mutex mu;
  return mu;
}

// ---- guarded by identMutex() ----
struct State {
  std::mt19937_64 rand{static_cast<std::uint64_t>(clock::now() * 1e6)};  // seeded once from the clock
  std::function<double()> randomForTesting;
  std::optional<std::string> ip;  // found on first use
  std::string hexip;
  CircularSet queue;
};

State& state() {
  static State s;
  return s;
}

// REQUIRES: identMutex() held. Uniform in [0, 1).
double nextRandom() {
  State& s = state();
  if (s.randomForTesting) return s.randomForTesting();
  // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly, so the largest result
  // is 1 - 2^-53 and 1.0 cannot occur.
  return static_cast<double>(s.rand() >> 11) * 0x1.0p-53;
}

// The first IPv4 address of the host's own name, or nothing when the lookup fails.
std::optional<std::string> resolveOwnName() {
  char name[256] = {};
  // The last byte of the zeroed buffer is held back, so the name stays terminated even if it is
  // cut short.
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto* addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::optional<std::string> result;
  if (::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr) result = text;
  ::freeaddrinfo(found);
  return result;
}

// REQUIRES: identMutex() held.
void ensureHostAddress() {
  State& s = state();
  if (s.ip) return;
  s.ip = chooseHostAddress(resolveOwnName());
  s.hexip = hexOfAddress(*s.ip);
}

// The hex text of guid[first, last) (clamped to its length) as a number; ValueError when it is empty or
// holds anything but hex digits.
unsigned long long hexPart(const std::string& guid, size_t first, size_t last) {
  const std::string part = first < guid.size() ? guid.substr(first, last - first) : std::string();
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
  // from_chars stops quietly at the first character that is no hex digit, so the end must be
  // checked too: "12g4" would otherwise read as 0x12.
  if (part.empty() || ec != std::errc() || end != part.data() + part.size()) {
    throw ValueError("invalid literal for int(): " + part);
  }
  return value;
}

// The width is a minimum filled with leading zeros; a longer value is not cut.
std::string hex(unsigned long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llx", width, value);
  return buf;
}

}  // namespace

void CircularSet::add(const std::string& val) {
  if (queue_map_.count(val) != 0) throw ValueError("This value is already in the set!");
  // While the ring fills, queueindex_ equals the size and values are appended. The 100th add wraps
  // the index to 0, so the 101st overwrites slot 0, the oldest, whose text must leave queue_map_
  // before the slot is reused.
  if (static_cast<size_t>(queueindex_) < queue_.size()) {
    queue_map_.erase(queue_[queueindex_]);
    queue_[queueindex_] = val;
  } else {
    queue_.push_back(val);
  }
  queue_map_.insert(val);
  queueindex_ = (queueindex_ + 1) % QUEUE_SIZE;
}

std::string generate() {
  std::lock_guard<std::recursive_mutex> lock(identMutex());
  ensureHostAddress();
  State& s = state();
  // Each round reads the clock and the random source again. With a test source that returns a
  // constant, a repeat within one millisecond ends only when the clock moves on.
  for (;;) {
    const auto millis = static_cast<unsigned long long>(clock::now() * 1000.0);
    const auto random = static_cast<unsigned long long>(nextRandom() * static_cast<double>(MAX_RANDOM));
    // A random draw of 0.5 gives 1073741823 after truncation, written as 3fffffff.
    std::string guid = hex(millis, 16) + s.hexip + hex(random, 8).substr(0, 8);
    if (s.queue.contains(guid)) continue;  // among the last QUEUE_SIZE issued: build another
    s.queue.add(guid);
    return guid;
  }
}

// For example, a first part of 00000000000005dc is 1500 milliseconds and gives 1.5.
double extract_time(const std::string& guid) { return static_cast<double>(hexPart(guid, 0, 16)) / 1000.0; }

std::string extract_ip(const std::string& guid) {
  std::string out;
  // Each part takes four characters, so 00c0000000020001 reads as 192.0.2.1. Parts are not held to
  // 255 here.
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) out += '.';
    out += std::to_string(hexPart(guid, 16 + 4 * i, 20 + 4 * i));
  }
  return out;
}

long long extract_random(const std::string& guid) {
  unsigned long long value = hexPart(guid, 32, std::string::npos);
  // The tail may be longer than 8 digits, and a value above INT64_MAX would not fit the signed
  // result.
  if (value > static_cast<unsigned long long>(INT64_MAX)) {
    throw ValueError("invalid literal for int(): " + guid.substr(32));
  }
  return static_cast<long long>(value);
}

std::string hostAddress() {
  std::lock_guard<std::recursive_mutex> lock(identMutex());
  ensureHostAddress();
  return *state().ip;
}

std::string chooseHostAddress(const std::optional<std::string>& resolved) {
  if (resolved) return *resolved;
  std::lock_guard<std::recursive_mutex> lock(identMutex());
  std::string ip = "10";
  for (int i = 0; i < 3; ++i) {
    // 1..253 inclusive
    ip += "." + std::to_string(1 + static_cast<int>(nextRandom() * 253));
  }
  return ip;
}

std::string hexOfAddress(const std::string& dotted) {
  std::string out;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t stop = i < 3 ? dotted.find('.', start) : dotted.size();
    if (stop == std::string::npos) throw ValueError("not an IPv4 address: " + dotted);
    unsigned value = 0;
    const char* first = dotted.data() + start;
    const char* last = dotted.data() + stop;
    auto [end, ec] = std::from_chars(first, last, value, 10);
    if (first == last || ec != std::errc() || end != last || value > 255) {
      throw ValueError("not an IPv4 address: " + dotted);
    }
    out += hex(value, 4);
    start = stop + 1;
  }
  return out;
}

void setHostAddressForTesting(const std::string& dotted) {
  std::lock_guard<std::recursive_mutex> lock(identMutex());
  State& s = state();
  if (dotted.empty()) {
    s.ip.reset();
    s.hexip.clear();
  } else {
    // Converting first means a malformed address throws before either field changes.
    s.hexip = hexOfAddress(dotted);
    s.ip = dotted;
  }
}

void setRandomForTesting(std::function<double()> source) {
  std::lock_guard<std::recursive_mutex> lock(identMutex());
  state().randomForTesting = std::move(source);
}

void resetIssuedForTesting() {
  std::lock_guard<std::recursive_mutex> lock(identMutex());
  state().queue = CircularSet();
}

}  // namespace domivo::handler::ident
