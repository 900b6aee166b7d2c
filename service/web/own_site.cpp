#include "service/web/own_site.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/text.h"
#include "rpc/xmlrpc_server.h"
#include "service/web/refusal_log.h"

namespace domivo::service::web {
namespace {

// The names every installation answers to, whatever its network.
constexpr const char* kLoopbackNames[] = {"localhost", "127.0.0.1", "::1"};
constexpr std::string_view kHttpScheme = "http://";
constexpr int kHttpPort = 80;

// The canonical form of a name or address, the form OwnNames keeps and compares:
//   - an IPv4 address (four decimal parts only) as inet_ntop writes it;
//   - an IPv6 address without its zone ("%eth0", "%25eth0"), as inet_ntop writes it, no brackets;
//   - a host name in lower case without one trailing dot; letters, digits, "-", "_" and "." only.
// bracketedV6: an IPv6 address must stand in brackets (as in Host and URLs); otherwise brackets are
// optional. Nothing for anything else.
std::optional<std::string> canonicalName(std::string_view text, bool bracketedV6) {
  const bool bracketed = text.size() >= 2 && text.front() == '[' && text.back() == ']';
  if (bracketed || (!bracketedV6 && text.find(':') != std::string_view::npos)) {
    if (bracketed) text = text.substr(1, text.size() - 2);
    const std::string address(text.substr(0, text.find('%')));
    in6_addr v6{};
    char out[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return std::nullopt;
    if (::inet_ntop(AF_INET6, &v6, out, sizeof out) == nullptr) return std::nullopt;
    return std::string(out);
  }
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return std::nullopt;
  }
  const std::string name = lowerAscii(text);
  in_addr v4{};
  char out[INET_ADDRSTRLEN];
  if (::inet_pton(AF_INET, name.c_str(), &v4) == 1 && ::inet_ntop(AF_INET, &v4, out, sizeof out) != nullptr) {
    return std::string(out);
  }
  return name;
}

struct HostPort {
  std::string host;  // canonical
  int port = 0;      // 0: none given
};

// A Host field's or an origin's authority with its host made canonical; port 0 when none is given.
std::optional<HostPort> readHostPort(std::string_view text) {
  const std::optional<HostAndPort> split = domivo::splitHostPort(text);
  if (!split) return std::nullopt;
  std::optional<std::string> canonical = canonicalName(split->host, true);
  if (!canonical) return std::nullopt;
  return HostPort{std::move(*canonical), split->port};
}

// The value of the first header field named name (letter case ignored), or nothing when there is none.
// Unlike HttpRequest::header(), tells an empty field from a missing one.
std::optional<std::string_view> field(const rpc::HttpRequest& request, std::string_view name) {
  for (const auto& [fieldName, value] : request.headers) {
    if (compareCaseless(fieldName, name) == 0) return trim(value);
  }
  return std::nullopt;
}

// The request server's app routes ("/app", "/app/..."; a query ignored): their POST is the upload,
// which is not XML-RPC and keeps its own content rules.
bool isAppPath(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  return path == "/app" || path.substr(0, 5) == "/app/";
}

std::string quoted(std::string_view text) { return "\"" + printableForLog(text) + "\""; }

// Why the request is not one of the site's own, or "" when it is.
std::string refusalReason(const OwnNames& names, const rpc::HttpRequest& request) {
  int hostFields = 0;
  for (const auto& header : request.headers) hostFields += compareCaseless(header.first, "Host") == 0 ? 1 : 0;
  // Two of them may be read differently by whatever stands between the browser and the service.
  if (hostFields > 1) return "a request with more than one Host";
  if (const std::optional<std::string_view> host = field(request, "Host")) {
    if (!names.namesHost(*host)) return "the Host " + quoted(*host) + " is not one of the service's names";
  } else if (request.version >= 11) {
    return "an HTTP/1.1 request without Host";
  }
  if (request.method == "GET" || request.method == "HEAD") return "";
  if (const std::optional<std::string_view> origin = field(request, "Origin")) {
    if (!names.isOwnOrigin(*origin, request.localPort)) {
      return "the Origin " + quoted(*origin) + " is not the service's own";
    }
  }
  if (request.method == "POST" && !isAppPath(request.target)) {
    const std::string type = request.header("Content-Type");
    if (!rpc::isXmlContentType(type)) {
      return "an XML-RPC call " +
             (type.empty() ? std::string("without Content-Type") : "of the type " + quoted(type));
    }
  }
  return "";
}

// The names on the lines of a hosts file that name host (its FQDN and aliases).
std::vector<std::string> hostsFileNames(const std::string& hostsFile, std::string_view host) {
  std::vector<std::string> out;
  std::ifstream in(hostsFile);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address;
    std::vector<std::string> lineNames;
    std::string name;
    fields >> address;
    bool namesHost = false;
    while (fields >> name) {
      if (compareCaseless(name, host) == 0) namesHost = true;
      lineNames.push_back(name);
    }
    if (namesHost) out.insert(out.end(), lineNames.begin(), lineNames.end());
  }
  return out;
}

}  // namespace

bool OwnNames::add(std::string_view name) {
  std::optional<std::string> canonical = canonicalName(trim(name), false);
  if (!canonical) return false;
  names_.insert(std::move(*canonical));
  return true;
}

void OwnNames::addSetting(std::string_view setting, const FailureSink& report) {
  size_t start = 0;
  while (start <= setting.size()) {
    size_t comma = setting.find(',', start);
    if (comma == std::string_view::npos) comma = setting.size();
    const std::string_view entry = trim(setting.substr(start, comma - start));
    start = comma + 1;
    if (entry.empty()) continue;
    if (!add(entry) && report) {
      report("error :   serverNames: the entry \"" + printableForLog(entry) +
             "\" is not a host name or an address; it is left out");
    }
  }
}

bool OwnNames::namesHost(std::string_view hostHeader) const {
  const std::optional<HostPort> host = readHostPort(trim(hostHeader));
  return host && names_.count(host->host) != 0;
}

bool OwnNames::isOwnOrigin(std::string_view origin, int port) const {
  origin = trim(origin);
  if (origin.size() <= kHttpScheme.size() ||
      compareCaseless(origin.substr(0, kHttpScheme.size()), kHttpScheme) != 0) {
    return false;  // "null", another scheme, or nothing after it
  }
  const std::optional<HostPort> host = readHostPort(origin.substr(kHttpScheme.size()));
  if (!host) return false;
  return (host->port == 0 ? kHttpPort : host->port) == port && names_.count(host->host) != 0;
}

OwnNames machineNames(const std::string& hostsFile) {
  OwnNames names;
  for (const char* name : kLoopbackNames) names.add(name);

  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    names.add(host);
    for (const std::string& name : hostsFileNames(hostsFile, host)) names.add(name);
  }

  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) == 0) {
    for (const ifaddrs* it = interfaces; it != nullptr; it = it->ifa_next) {
      if (it->ifa_addr == nullptr) continue;
      char text[INET6_ADDRSTRLEN] = {};
      const int family = it->ifa_addr->sa_family;
      const void* address = nullptr;
      if (family == AF_INET) address = &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
      if (family == AF_INET6) address = &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
      if (address != nullptr && ::inet_ntop(family, address, text, sizeof text) != nullptr) names.add(text);
    }
    ::freeifaddrs(interfaces);
  }
  return names;
}

rpc::HttpServer::RequestFilter ownSiteFilter(OwnNames names, FailureSink log) {
  return [names = std::move(names), refusals = RefusalLog(std::move(log))](const rpc::HttpRequest& request) {
    const std::string reason = refusalReason(names, request);
    if (reason.empty()) return true;
    refusals.write("info :   refused " + printableForLog(request.method) + " from " + request.peer + ": " +
                   reason);
    return false;
  };
}

rpc::HttpServer::RequestFilter ownSiteFilter(const conf::Config& config) {
  FailureSink toAppLog = appLogSink();
  const FailureSink report = [&toAppLog](const std::string& line) {
    try {
      toAppLog(line);
    } catch (const std::exception&) {
    }
  };
  OwnNames names = machineNames();
  // The address the service gives its own clients (the messaging session's relay) names it.
  const std::string_view url = config.httpsrvUrl;
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = url.substr(scheme + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::optional<HostPort> host = readHostPort(authority)) names.add(host->host);
  }
  names.addSetting(config.serverNames, report);
  return ownSiteFilter(std::move(names), std::move(toAppLog));
}

}  // namespace domivo::service::web
