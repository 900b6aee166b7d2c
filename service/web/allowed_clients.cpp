/*
 * Decides by address which peers the request server answers. ClientRanges::parse turns the setting
 * into masked 16-byte networks, and admits puts a peer into the same form and compares it with
 * them one by one. The filter wraps admits and logs refusals. The list is parsed once, when the
 * filter is made, so a later change of the setting needs a new filter.
 */
#include "service/web/allowed_clients.h"

#include <arpa/inet.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "service/web/refusal_log.h"

namespace domivo::service::web {
namespace {

using Address = std::array<std::uint8_t, 16>;

constexpr const char* kLoopbackOnly = "127.0.0.0/8,::1";

// An IPv4 or IPv6 address in its textual form, IPv4 as IPv4-mapped IPv6; nothing for anything else.
// inet_pton takes only the full forms: four decimal parts for IPv4, and for IPv6 hexadecimal groups
// with at most one "::" (a trailing dotted IPv4 part allowed).
std::optional<Address> parseAddress(const std::string& text, bool* isV4) {
  Address out{};
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &v4, 4);
    *isV4 = true;
    return out;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    *isV4 = false;
    return out;
  }
  return std::nullopt;
}

// A decimal prefix length 0..max, digits only.
std::optional<int> parsePrefix(std::string_view text, int max) {
  // At most three digits keeps value at 999 or less, so it cannot overflow.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Bits count from the top of byte 0. With prefix 100, clearing starts in byte 12 at mask 0x08, so
// that byte keeps its upper four bits; prefix 128 clears nothing.
void clearHostBits(Address& address, int prefixBits) {
  for (int bit = prefixBits; bit < 128; ++bit)
    address[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
}

// network must already have its host bits cleared, as parse does; otherwise no peer could equal
// it.
bool inRange(const Address& peer, const Address& network, int prefixBits) {
  Address masked = peer;
  clearHostBits(masked, prefixBits);
  return masked == network;
}

}  // namespace

ClientRanges ClientRanges::parse(std::string_view setting, const FailureSink& report) {
  ClientRanges out;
  size_t start = 0;
  // The last entry sets start to size + 1, which ends the loop; an empty setting still makes one
  // pass, with an empty entry.
  while (start <= setting.size()) {
    size_t comma = setting.find(',', start);
    if (comma == std::string_view::npos) comma = setting.size();
    const std::string entry(trim(setting.substr(start, comma - start)));
    start = comma + 1;
    if (entry.empty()) continue;  // "a,,b" or a trailing comma: nothing to skip

    const size_t slash = entry.find('/');
    bool isV4 = false;
    std::optional<Address> address = parseAddress(entry.substr(0, slash), &isV4);
    std::optional<int> prefix;
    if (address) {
      const int hostBits = isV4 ? 32 : 128;
      prefix = slash == std::string::npos ? std::optional<int>(hostBits)
                                          : parsePrefix(std::string_view(entry).substr(slash + 1), hostBits);
      if (prefix && isV4) *prefix += 96;
    }
    if (!address || !prefix) {
      if (report) {
        report("error :   allowedClients: the entry \"" + entry +
               "\" is not an address or address/prefix; it is left out");
      }
      continue;
    }
    clearHostBits(*address, *prefix);
    out.ranges_.push_back(Range{*address, *prefix});
  }
  // The fallback text yields two ranges, so this recursion goes one level deep.
  if (out.ranges_.empty()) return parse(kLoopbackOnly, report);
  return out;
}

bool ClientRanges::admits(std::string_view peerAddress) const {
  // A link-local peer may carry its interface ("fe80::1%eth0"); the ranges do not name interfaces.
  std::string text(peerAddress.substr(0, peerAddress.find('%')));
  bool isV4 = false;
  std::optional<Address> peer = parseAddress(text, &isV4);
  if (!peer) return false;
  for (const Range& range : ranges_) {
    if (inRange(*peer, range.address, range.prefixBits)) return true;
  }
  return false;
}

rpc::HttpServer::PeerFilter allowedClientsFilter(ClientRanges ranges, FailureSink log) {
  return [ranges = std::move(ranges), refusals = RefusalLog(std::move(log))](const std::string& peer) {
    if (ranges.admits(peer)) return true;
    refusals.write("info :   refused the client " + peer + " (not in allowedClients)");
    return false;
  };
}

rpc::HttpServer::PeerFilter allowedClientsFilter(const conf::Config& config) {
  FailureSink toAppLog = appLogSink();
  // The sink is used by reference here and moved into the filter only after parse returns. A log
  // that throws costs the line, not the remaining entries.
  ClientRanges ranges = ClientRanges::parse(config.allowedClients, [&](const std::string& line) {
    try {
      toAppLog(line);
    } catch (const std::exception&) {
    }
  });
  return allowedClientsFilter(std::move(ranges), std::move(toAppLog));
}

}  // namespace domivo::service::web
