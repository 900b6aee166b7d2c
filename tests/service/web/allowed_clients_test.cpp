/*
 * Checks which client addresses a comma-separated list of ranges lets in, and how refusals are
 * logged. ClientRanges::parse turns the setting into ranges and sends a line for each unusable
 * entry to a sink; allowedClientsFilter wraps such ranges with a second sink for refused clients.
 * Reported collects the lines of either sink so that the tests can count and search them. The two
 * range tests run tables of addresses, and the filter tests cover repeated refusals under a
 * controlled clock and a sink that throws.
 */
#include "service/web/allowed_clients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"

namespace domivo::service::web {
namespace {

constexpr const char* kHomeNetwork = "127.0.0.0/8,::1,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16,fc00::/7,fe80::/10";

struct Reported {
  std::vector<std::string> lines;
  // The sink keeps a pointer to this object, so a Reported must stay in place and outlive every
  // filter that holds its sink.
  FailureSink sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

TEST(AllowedClientsTest, HomeNetworkDefaultAdmitsLoopbackAndPrivateRangesOnly) {
  Reported reported;
  const ClientRanges ranges = ClientRanges::parse(kHomeNetwork, reported.sink());
  EXPECT_TRUE(reported.lines.empty());
  struct Case {
    const char* peer;
    bool admitted;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.255.255.254", true},   {"::1", true},
      {"10.0.0.1", true},         {"10.255.255.255", true},    {"11.0.0.1", false},
      {"172.16.0.1", true},       {"172.31.255.255", true},    {"172.15.255.255", false},
      {"172.32.0.1", false},      {"192.168.1.20", true},      {"192.169.0.1", false},
      {"8.8.8.8", false},         {"0.0.0.0", false},          {"255.255.255.255", false},
      // An IPv6 socket reports IPv4 clients mapped; they match the IPv4 ranges and nothing else.
      {"::ffff:127.0.0.1", true}, {"::ffff:192.168.0.5", true}, {"::ffff:8.8.8.8", false},
      {"::ffff:7f00:1", true},    {"::2", false},              {"::", false},
      {"fc00::1", true},          {"fd12:3456:789a::1", true}, {"fe00::1", false},
      {"fe80::1", true},          {"fe80::1%eth0", true},      {"febf:ffff::1", true},
      {"fec0::1", false},         {"2001:db8::1", false},      {"::127.0.0.1", false},
      {"", false},                {"localhost", false},        {"10.0.0.1:80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ranges.admits(c.peer), c.admitted) << c.peer;
}

TEST(AllowedClientsTest, SettingsAndTheirBadEntries) {
  struct Case {
    const char* setting;
    std::vector<std::string> badEntries;  // each must be named by one reported line, in order
    std::vector<const char*> admitted;
    std::vector<const char*> refused;
  };
  const std::vector<Case> cases = {
      {"10.0.0.0/8, 192.168.1.20", {}, {"10.1.1.1", "192.168.1.20"}, {"192.168.1.21", "127.0.0.1", "::1"}},
      // Host bits below the prefix are ignored.
      {"10.1.2.3/8", {}, {"10.9.9.9"}, {"11.1.2.3"}},
      {" 192.168.1.0/24 , ,2001:db8::/32,", {}, {"192.168.1.255", "2001:db8:1::5"}, {"192.168.2.1", "2001:db9::1"}},
      {"0.0.0.0/0", {}, {"8.8.8.8", "::ffff:1.2.3.4"}, {"2001:db8::1", "::1"}},
      {"::/0", {}, {"2001:db8::1", "8.8.8.8", "::1"}, {}},
      {"::ffff:0:0/96", {}, {"8.8.8.8"}, {"::1"}},
      // No usable entry: loopback only, never everyone.
      {"", {}, {"127.0.0.1", "::1", "::ffff:127.0.0.1"}, {"10.0.0.1", "8.8.8.8"}},
      {"everyone", {"everyone"}, {"127.0.0.1", "::1"}, {"10.0.0.1", "8.8.8.8"}},
      {"10.0.0.0/33,10.0.0.300,fe80::/129,1.2.3.4/,1.2.3.4/-1,10/8,::1%lo,0.0.0.0/0x,*,1.2.3.4/08000",
       {"10.0.0.0/33", "10.0.0.300", "fe80::/129", "1.2.3.4/", "1.2.3.4/-1", "10/8", "::1%lo", "0.0.0.0/0x", "*",
        "1.2.3.4/08000"},
       {"127.0.0.1"},
       {"10.0.0.1", "1.2.3.4", "0.0.0.1"}},
      // A bad entry beside good ones is left out; loopback is not added.
      {"bogus/99, 10.0.0.0/8", {"bogus/99"}, {"10.0.0.1"}, {"127.0.0.1"}},
  };
  for (const Case& c : cases) {
    Reported reported;
    const ClientRanges ranges = ClientRanges::parse(c.setting, reported.sink());
    // Stops the test on a mismatch, because the loop below indexes reported.lines by the expected
    // count.
    ASSERT_EQ(reported.lines.size(), c.badEntries.size()) << c.setting;
    for (size_t i = 0; i < c.badEntries.size(); ++i) {
      EXPECT_NE(reported.lines[i].find("\"" + c.badEntries[i] + "\""), std::string::npos) << reported.lines[i];
    }
    for (const char* peer : c.admitted) EXPECT_TRUE(ranges.admits(peer)) << c.setting << " / " << peer;
    for (const char* peer : c.refused) EXPECT_FALSE(ranges.admits(peer)) << c.setting << " / " << peer;
  }
}

TEST(AllowedClientsTest, RefusedClientIsLoggedOncePerAddressPerMinute) {
  double now = 1000;
  clock::setForTesting([&] { return now; });
  Reported logged;
  auto filter = allowedClientsFilter(ClientRanges::parse("10.0.0.0/8", {}), logged.sink());
  auto copy = filter;  // copies share the record of recent lines

  EXPECT_TRUE(filter("10.2.3.4"));
  EXPECT_FALSE(filter("8.8.8.8"));
  now = 1059;
  EXPECT_FALSE(copy("8.8.8.8"));
  EXPECT_FALSE(filter("::ffff:9.9.9.9"));
  now = 1061;
  EXPECT_FALSE(filter("8.8.8.8"));
  // Drops the lambda before now goes out of scope, and ahead of the ASSERT, which could leave the
  // test early.
  clock::setForTesting({});

  ASSERT_EQ(logged.lines.size(), 3u);
  EXPECT_NE(logged.lines[0].find("8.8.8.8"), std::string::npos);
  EXPECT_NE(logged.lines[1].find("::ffff:9.9.9.9"), std::string::npos);
  EXPECT_NE(logged.lines[2].find("8.8.8.8"), std::string::npos);
}

TEST(AllowedClientsTest, ALogThatFailsDoesNotChangeTheAnswer) {
  // The sink's exception must not escape the filter: the refused client still gets false, and the
  // next call still works.
  auto filter = allowedClientsFilter(ClientRanges::parse("::1", {}),
                                     [](const std::string&) { throw std::runtime_error("disk full"); });
  EXPECT_FALSE(filter("10.0.0.1"));
  EXPECT_TRUE(filter("::1"));
}

}  // namespace
}  // namespace domivo::service::web
