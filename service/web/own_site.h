// Which requests the request server takes as coming from its own site.
//
// A page of another site can make a family member's browser send requests to the service: a form's
// POST, or a fetch without CORS, with text/plain or a form's type, from a page whose origin may even be
// "null". And a host name of the attacker's that resolves to the service's address (DNS rebinding)
// makes the browser treat the service as part of that site, so the page can also read the answers.
// So, on every route:
//   1. Host must name the service: one of its own names (OwnNames), port optional. An HTTP/1.0 request
//      without Host is served (clients older than the header); an HTTP/1.1 request without it is not.
//   2. A request other than GET and HEAD that carries an Origin must carry the service's own:
//      "http://" + one of its own names + ":" + the port the request arrived on (no port: 80).
//      "null" is never its own.
//   3. An XML-RPC call (a POST outside the app's "/app" routes) must be XML (rpc::isXmlContentType):
//      the one type another site's page cannot send without the service agreeing first.
// Requests without Origin (Python's and the messaging session's XML-RPC clients, the display's and the
// app's GETs) and pages served by the service itself (same origin) pass. A refused request is answered
// 403 by the server and writes one line naming the rule and the refused header (RefusalLog).
//
// Own names: localhost, 127.0.0.1 and ::1; the machine's host name and the names /etc/hosts gives it
// (its FQDN); the addresses of its interfaces; the host of httpsrvUrl; the names of the setting
// serverNames (comma-separated). All are read once, when the filter is made: an address the machine
// gains later is not one of them until the service restarts.
//
// Thread rule: an OwnNames is constant once built; the filter and its copies may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/failure.h"
#include "conf/config.h"
#include "rpc/http_server.h"

namespace domivo::service::web {

class OwnNames {
 public:
  // Adds a host name or an address ("home.example", "192.168.1.20", "fe80::1", "[fe80::1]"). False
  // (nothing added) for anything else, a port included.
  bool add(std::string_view name);

  // Adds each entry of a comma-separated setting; an entry that is not a name or an address goes to
  // report as one line naming it, and is skipped.
  void addSetting(std::string_view setting, const FailureSink& report);

  // Whether a Host header value ("home.example", "HOME.example.:8778", "[::1]:8778") names one of the
  // names. Letter case and one trailing dot are ignored; an address is compared by value.
  bool namesHost(std::string_view hostHeader) const;

  // Whether an Origin header value is "http://" + one of the names + ":" + port (no port: 80).
  bool isOwnOrigin(std::string_view origin, int port) const;

 private:
  std::unordered_set<std::string> names_;  // canonical forms (see own_site.cpp)
};

// localhost, 127.0.0.1, ::1, the machine's host name with its names in hostsFile, and the addresses of
// its interfaces.
OwnNames machineNames(const std::string& hostsFile = "/etc/hosts");

// The filter over names: a refused request writes one line to log (at most once a minute for the same
// line). The filter may be copied; copies share that record.
rpc::HttpServer::RequestFilter ownSiteFilter(OwnNames names, FailureSink log);

// The request server's filter: machineNames(), the host of httpsrvUrl and serverNames, logging to the
// application log.
rpc::HttpServer::RequestFilter ownSiteFilter(const conf::Config& config);

}  // namespace domivo::service::web
