// Unique identifiers: 40 lowercase hexadecimal characters, no separators.
//
//   characters  0-15  milliseconds since 1970-01-01 UTC (clock::now() * 1000, truncated)  "%016x"
//   characters 16-31  the host's IPv4 address, each dotted part as 4 hex digits          "%04x" x 4
//   characters 32-39  a uniform random number in [0, 1) times MAX_RANDOM, truncated      "%08x"
//
// Unique within the process: generate() refuses an identifier equal to any of the last QUEUE_SIZE it
// issued and builds another. Practically unique across machines through the address and the random
// part.
//
// Threads: generate() may be called from any thread; one reentrant lock makes building an identifier
// and recording it one step, and also guards the random source and the host address. The extract
// functions are pure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace domivo::handler::ident {

inline constexpr int QUEUE_SIZE = 100;
// The largest signed 32-bit integer, so the random part always fits its 8 hex digits.
inline constexpr long long MAX_RANDOM = 2147483647;

// A set that keeps at most QUEUE_SIZE values and replaces the oldest when full. Not safe for
// concurrent use by itself.
class CircularSet {
 public:
  // Throws ValueError "This value is already in the set!" when val is already held. The test comes
  // before the oldest value is dropped, so a full ring still refuses its oldest value.
  void add(const std::string& val);
  bool contains(const std::string& val) const { return queue_map_.count(val) != 0; }
  size_t size() const { return queue_.size(); }

 private:
  std::vector<std::string> queue_;             // ring order
  std::unordered_set<std::string> queue_map_;  // the same values
  int queueindex_ = 0;                         // next slot to write, 0..QUEUE_SIZE-1
};

// A new identifier.
std::string generate();

// Seconds since 1970 with milliseconds as the fraction (characters 0-15 / 1000).
double extract_time(const std::string& guid);
// The dotted IPv4 address of characters 16-31.
std::string extract_ip(const std::string& guid);
// Characters 32 to the end as a number.
long long extract_random(const std::string& guid);
// The extract functions throw ValueError for a part that is missing or not hexadecimal.

// The host address identifiers carry (dotted), found once by resolving the host's own name.
std::string hostAddress();

// The address to use given the resolution's result: the first IPv4 address, or, when the name could not
// be resolved, "10" followed by three parts, each "." and a random integer from 1 to 253.
std::string chooseHostAddress(const std::optional<std::string>& resolved);

// The 16 hex digits of a dotted IPv4 address. Throws ValueError for anything else.
std::string hexOfAddress(const std::string& dotted);

// ---- for tests ----
// Fixes the host address (empty: find it again by resolving). Takes the lock.
void setHostAddressForTesting(const std::string& dotted);
// Replaces the random source (uniform in [0, 1)); an empty function restores the seeded generator.
void setRandomForTesting(std::function<double()> source);
// Forgets every identifier issued so far.
void resetIssuedForTesting();

}  // namespace domivo::handler::ident
