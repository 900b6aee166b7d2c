/*
 * Turns bytes into a quoted hash and tests whether a client's comma-separated list holds that same
 * text, quotes included.
 */
#include "rpc/http_cache.h"

#include <sodium.h>

#include "base/text.h"

namespace domivo::rpc {

std::string entityTag(std::string_view bytes) {
  // Picks the fastest implementation; the hash is the same without it, so a failure changes nothing.
  if (sodium_init() < 0) {
  }
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  // Two digits per byte plus the NUL that sodium_bin2hex writes: 33 characters for 16 bytes.
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return "\"" + std::string(hex) + "\"";
}

std::vector<std::string_view> headerItems(std::string_view value) {
  // The views point into value's buffer, which must outlive them.
  std::vector<std::string_view> out;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view item = trim(value.substr(0, comma));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

bool ifNoneMatchNames(std::string_view ifNoneMatch, std::string_view tag) {
  for (std::string_view item : headerItems(ifNoneMatch)) {
    if (item == "*") return true;
    // Only the item loses its prefix, so W/"ab" matches a tag "ab" passed without one.
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == tag) return true;
  }
  return false;
}

}  // namespace domivo::rpc
