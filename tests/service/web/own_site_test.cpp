/*
 * Checks which Host and Origin values count as the service's own, and how a request filter built
 * on them admits or refuses. A set of names is filled by hand, from a comma-separated setting or
 * from the machine itself, and then asked about header values. The filter tests pass whole
 * requests through and read the refusal lines from an in-memory sink, with the clock set by hand
 * where repeated lines are held back.
 */
#include "service/web/own_site.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "testing/temp_dir.h"

namespace domivo::service::web {
namespace {

constexpr int kPort = 8778;

// The sink captures a pointer to this object, so the object must stay in place and outlive any
// filter that holds the sink.
struct Reported {
  std::vector<std::string> lines;
  FailureSink sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

// IPv6 addresses are added bare, while a Host value has to put them in brackets.
OwnNames homeNames() {
  OwnNames names;
  for (const char* name : {"localhost", "127.0.0.1", "::1", "home.example", "192.168.1.20", "fe80::1"}) {
    EXPECT_TRUE(names.add(name)) << name;
  }
  return names;
}

TEST(OwnSiteTest, HostNamesTheServiceOrNot) {
  const OwnNames names = homeNames();
  // Letter case, a closing dot, outer blanks and a valid port make no difference. Addresses match
  // by value: [0:0:0:0:0:0:0:1] is ::1, and the zone in [fe80::1%25eth0] is ignored.
  const char* const named[] = {
      "localhost",
      "LocalHost:8778",
      "localhost.",
      "127.0.0.1:1",
      "[::1]:8778",
      "[::1]",
      "[0:0:0:0:0:0:0:1]",
      "Home.Example",
      "home.example.:80",
      "192.168.1.20",
      "[fe80::1%25eth0]:8778",
      " localhost:8778 ",
  };
  for (const char* host : named) EXPECT_TRUE(names.namesHost(host)) << host;
  // A name must match as a whole, so localhost.evil.example fails. Ports 0 and 99999 lie outside 1
  // to 65535, brackets are for IPv6 alone, and the short form 127.1 is not read as 127.0.0.1.
  const char* const foreign[] = {
      "evil.example",
      "evil.example:8778",
      "localhost.evil.example",
      "home.example.evil",
      "",
      "::1",
      "127.0.0.1:",
      "127.0.0.1:99999",
      "127.0.0.1:0",
      "localhost:8778:1",
      "localhost:87a8",
      "127.1",
      "[::1",
      "[127.0.0.1]",
      "[::1]x",
      "home example",
      "evil.example@localhost",
      "localhost/",
      "192.168.1.21",
      "[fe80::2]",
  };
  for (const char* host : foreign) EXPECT_FALSE(names.namesHost(host)) << host;
}

TEST(OwnSiteTest, OriginIsTheServicesOwnOnlyWithItsNameSchemeAndPort) {
  const OwnNames names = homeNames();
  const char* const own[] = {"http://localhost:8778", "HTTP://Home.Example:8778", "http://[::1]:8778",
                             "http://192.168.1.20:8778"};
  for (const char* origin : own) EXPECT_TRUE(names.isOwnOrigin(origin, kPort)) << origin;
  const char* const other[] = {"null",
                               "",
                               "http://localhost:9000",
                               "http://localhost",
                               "https://localhost:8778",
                               "http://evil.example:8778",
                               "http://localhost:8778/",
                               "http://",
                               "file://",
                               "localhost:8778",
                               "http://localhost.evil.example:8778"};
  for (const char* origin : other) EXPECT_FALSE(names.isOwnOrigin(origin, kPort)) << origin;
  EXPECT_TRUE(names.isOwnOrigin("http://localhost", 80));
}

TEST(OwnSiteTest, SettingEntriesThatAreNoNamesAreReportedAndLeftOut) {
  OwnNames names;
  Reported reported;
  // Of the eight pieces between commas, four are kept after trimming, two are empty and skipped
  // silently, and two are reported: one for its inner blank, one for its port. IPv6 is accepted
  // with or without brackets.
  names.addSetting(" Domivo.lan , , 10.0.0.9,bad name,host:8778,[fd00::2],fd00::3,", reported.sink());
  for (const char* host : {"domivo.lan", "DOMIVO.LAN:8778", "10.0.0.9", "[fd00::2]", "[fd00::3]:1"}) {
    EXPECT_TRUE(names.namesHost(host)) << host;
  }
  EXPECT_FALSE(names.namesHost("host"));
  ASSERT_EQ(reported.lines.size(), 2u);
  EXPECT_NE(reported.lines[0].find("serverNames: the entry \"bad name\""), std::string::npos)
      << reported.lines[0];
  EXPECT_NE(reported.lines[1].find("\"host:8778\""), std::string::npos) << reported.lines[1];
}

TEST(OwnSiteTest, MachineNamesAreLoopbackTheHostNameItsHostsFileNamesAndInterfaces) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  testsupport::TempDir dir;
  const std::string hosts = dir.file("hosts");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // machineNames reads it.
  std::ofstream(hosts) << "# a comment naming " << host << ".commented.test\n"
                       << "127.0.0.1 localhost\n"
                       << "127.0.1.1\t" << host << ".example.test " << host << " # and more\n"
                       << "10.9.9.9 unrelated.test\n";
  const OwnNames names = machineNames(hosts);
  for (std::string name : {std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]"),
                           std::string(host), std::string(host) + ".example.test"}) {
    EXPECT_TRUE(names.namesHost(name)) << name;
  }
  EXPECT_FALSE(names.namesHost("unrelated.test"));
  EXPECT_FALSE(names.namesHost(std::string(host) + ".commented.test"));
}

// The version is 10 or 11, for HTTP/1.0 and HTTP/1.1. The filter is built without a port, so
// localPort supplies the one an Origin must carry.
rpc::HttpRequest request(std::string method, std::string target, int version,
                         std::vector<std::pair<std::string, std::string>> headers) {
  rpc::HttpRequest out{std::move(method), std::move(target), "", std::move(headers), "10.0.0.5"};
  out.version = version;
  out.localPort = kPort;
  return out;
}

TEST(OwnSiteTest, FilterAdmitsTheSitesOwnRequestsAndLogsEachRefusal) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const Headers xml = {{"Host", "127.0.0.1:8778"}, {"Content-Type", "text/xml"}};
  // Works on a copy and appends, so xml stays unchanged and a header it already has appears twice,
  // as the case with two Hosts needs.
  auto with = [](Headers headers, std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return headers;
  };
  struct Case {
    rpc::HttpRequest request;
    bool admitted;
    const char* logged;  // a part of the refusal's line
  };
  const Case cases[] = {
      {request("GET", "/userImg/a.gif", 10, {}), true, ""},
      {request("GET", "/app/", 11, {{"Host", "localhost:8778"}}), true, ""},
      {request("GET", "/app/", 11, {{"host", "localhost:8778"}, {"Origin", "http://evil.example:1"}}), true,
       ""},
      {request("POST", "/RPC2", 10, xml), true, ""},
      {request("POST", "/RPC2", 11, with(xml, "Origin", "http://127.0.0.1:8778")), true, ""},
      {request("POST", "/app/upload", 11, {{"Host", "localhost"}, {"Content-Type", "text/csv"}}), true, ""},
      {request("POST", "/RPC2", 10, {{"Content-Type", "text/xml"}}), true, ""},
      {request("GET", "/app/", 11, {}), false, "refused GET from 10.0.0.5: an HTTP/1.1 request without Host"},
      {request("GET", "/app/", 11, {{"Host", "evil.example:8778"}}), false,
       "refused GET from 10.0.0.5: the Host \"evil.example:8778\" is not one of the service's names"},
      {request("GET", "/", 10, {{"Host", ""}}), false, "the Host \"\""},
      {request("POST", "/RPC2", 11, {{"Host", "localhost"}, {"Content-Type", "text/plain"}}), false,
       "refused POST from 10.0.0.5: an XML-RPC call of the type \"text/plain\""},
      {request("POST", "/", 11, {{"Host", "localhost"}}), false, "an XML-RPC call without Content-Type"},
      {request("POST", "/RPC2?x", 11,
               {{"Host", "localhost"}, {"Content-Type", "application/x-www-form-urlencoded"}}),
       false, "of the type \"application/x-www-form-urlencoded\""},
      {request("POST", "/RPC2", 11, with(xml, "Origin", "null")), false,
       "the Origin \"null\" is not the service's own"},
      {request("POST", "/RPC2", 11, with(xml, "Origin", "http://evil.example:8778")), false,
       "\"http://evil.example:8778\""},
      {request("POST", "/RPC2", 11, with(xml, "Origin", "http://localhost:9999")), false,
       "\"http://localhost:9999\""},
      {request("POST", "/app/upload", 11, {{"Host", "localhost"}, {"Origin", "http://evil.example:1"}}),
       false, "the Origin"},
      {request("OPTIONS", "/RPC2", 11, {{"Host", "localhost"}, {"Origin", "http://evil.example:1"}}), false,
       "refused OPTIONS"},
      {request("POST", "/RPC2", 10, with(xml, "Host", "localhost")), false, "more than one Host"},
      {request("GET", "/", 10, {{"Host", "evil\x01\"\\x"}}), false, "the Host \"evil???x\""},
  };
  for (const Case& c : cases) {
    Reported logged;
    // A new filter for each case keeps an earlier refusal from holding back this one's line.
    auto filter = ownSiteFilter(homeNames(), logged.sink());
    const std::string shown = c.request.method + " " + c.request.target + " " +
                              (c.request.headers.empty() ? "" : c.request.headers.front().second);
    EXPECT_EQ(filter(c.request), c.admitted) << shown;
    if (c.admitted) {
      EXPECT_TRUE(logged.lines.empty()) << shown;
    } else {
      ASSERT_EQ(logged.lines.size(), 1u) << shown;
      EXPECT_EQ(logged.lines[0].rfind("info :   refused ", 0), 0u) << logged.lines[0];
      EXPECT_NE(logged.lines[0].find(c.logged), std::string::npos) << logged.lines[0];
    }
  }
}

TEST(OwnSiteTest, TheSameRefusalIsLoggedOncePerMinuteAndAFailingLogChangesNothing) {
  double now = 1000;
  clock::setForTesting([&] { return now; });
  Reported logged;
  auto filter = ownSiteFilter(homeNames(), logged.sink());
  auto copy = filter;  // copies share the record of recent lines
  const rpc::HttpRequest foreign = request("GET", "/", 11, {{"Host", "evil.example"}});
  EXPECT_FALSE(filter(foreign));
  // 59 seconds after the first line the same refusal stays silent, even through the copy, while
  // another Host is logged at once.
  now = 1059;
  EXPECT_FALSE(copy(foreign));
  EXPECT_FALSE(filter(request("GET", "/", 11, {{"Host", "other.example"}})));
  // 61 seconds after the first line it is logged again. The silent repeat at 1059 must not restart
  // the minute, or only 2 seconds would have passed.
  now = 1061;
  EXPECT_FALSE(filter(foreign));
  // The clock function refers to the local variable now, so it is removed before an ASSERT can
  // leave the test early.
  clock::setForTesting({});
  ASSERT_EQ(logged.lines.size(), 3u);
  EXPECT_NE(logged.lines[1].find("other.example"), std::string::npos);

  // The sink's exception must not escape the filter or alter its answer in either direction.
  auto failing =
      ownSiteFilter(homeNames(), [](const std::string&) { throw std::runtime_error("disk full"); });
  EXPECT_FALSE(failing(foreign));
  EXPECT_TRUE(failing(request("GET", "/", 11, {{"Host", "localhost"}})));
}

}  // namespace
}  // namespace domivo::service::web
