// Which client addresses the request server answers (the setting allowedClients).
//
// The setting is a comma-separated list of entries, each an address ("::1", "192.168.1.20") or a range
// in CIDR form ("10.0.0.0/8", "fc00::/7"); blanks around an entry are ignored. IPv4 is held as the
// IPv4-mapped IPv6 address (::ffff:a.b.c.d, prefix + 96), so a peer that an IPv6 socket reports as
// "::ffff:192.168.1.20" matches the IPv4 ranges exactly as "192.168.1.20" does.
//
// Failing closed: an entry that does not parse is reported and skipped (it never widens the list), and
// a list with no usable entry admits loopback only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "conf/config.h"
#include "rpc/http_server.h"

namespace domivo::service::web {

class ClientRanges {
 public:
  // Parses the setting's text. Each entry that is not an address or address/prefix goes to report as
  // one line naming it, and is skipped. No usable entry: loopback (127.0.0.0/8, ::1) only.
  static ClientRanges parse(std::string_view setting, const FailureSink& report);

  // Whether a peer address as the server reports it ("10.1.2.3", "::ffff:10.1.2.3", "fe80::1%eth0")
  // lies in one of the ranges. An address that does not parse is refused.
  bool admits(std::string_view peerAddress) const;

 private:
  struct Range {
    std::array<std::uint8_t, 16> address;  // host bits cleared
    int prefixBits;                        // 0..128
  };
  std::vector<Range> ranges_;
};

// The admission filter over ranges: a refused peer writes one line naming its address to log, at most
// one per address per minute (RefusalLog). The filter may be copied; copies share the record of recent
// lines.
rpc::HttpServer::PeerFilter allowedClientsFilter(ClientRanges ranges, FailureSink log);

// The request server's filter from the configuration's allowedClients, logging to the application log.
rpc::HttpServer::PeerFilter allowedClientsFilter(const conf::Config& config);

}  // namespace domivo::service::web
