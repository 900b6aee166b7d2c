/*
 * Checks the making and reading of 40-digit identifiers built from the time, the host address and
 * a random number. The fixture fixes the clock and the address, so two identifiers can differ in
 * their random part alone. That makes duplicates easy to provoke and shows the ring of the last
 * 100 identifiers at work. Further tests cover the ring on its own, the fallback address,
 * malformed input and concurrent callers.
 */
#include "handler/ident/ident.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"

namespace domivo::handler::ident {
namespace {

constexpr double kNow = 1796443229.25;  // milliseconds 1796443229250 = 0x1a2445c4c42

class IdentTest : public ::testing::Test {
 protected:
  // The ring of issued identifiers is shared by the whole process. It is emptied before and after
  // each test, so that one test's identifiers are not refused in the next.
  void SetUp() override {
    clock::setForTesting([] { return kNow; });
    setHostAddressForTesting("192.168.0.7");
    resetIssuedForTesting();
  }
  void TearDown() override {
    setRandomForTesting(nullptr);
    setHostAddressForTesting("");
    resetIssuedForTesting();
    clock::setForTesting(nullptr);
  }
  // Feeds the given random numbers, in order, to generate().
  void feedRandoms(std::vector<double> values) {
    // Held by a shared pointer because the installed function outlives this call and must be
    // copyable; all copies draw from the same queue.
    auto queue = std::make_shared<std::deque<double>>(values.begin(), values.end());
    setRandomForTesting([queue] {
      // Fails loudly when generate() draws more numbers than the test planned, for example through
      // an unexpected retry.
      if (queue->empty()) throw RuntimeError("random values used up");
      double v = queue->front();
      queue->pop_front();
      return v;
    });
  }
};

// Sixteen hex digits of milliseconds, sixteen for the address with four per part (192 is 00c0, 168
// is 00a8), and eight for the random number.
TEST_F(IdentTest, LayoutAndExtraction) {
  feedRandoms({0.5});
  const std::string guid = generate();
  EXPECT_EQ(guid,
            "000001a2445c4c42"
            "00c000a800000007"
            "3fffffff");
  EXPECT_DOUBLE_EQ(extract_time(guid), 1796443229.25);
  EXPECT_EQ(extract_ip(guid), "192.168.0.7");
  EXPECT_EQ(extract_random(guid), 1073741823);  // int(0.5 * 2147483647)
}

TEST_F(IdentTest, ExtractTimeOfOneMillisecond) {
  EXPECT_DOUBLE_EQ(extract_time("0000000000000001"
                                "00c000a800000007"
                                "00000000"),
                   0.001);
}

TEST_F(IdentTest, ExtremesOfTheRandomPartKeepEightDigits) {
  // The upper value gives 2147483646.79, cut to 2147483646, which is 7ffffffe. Zero must still be
  // padded to eight digits.
  feedRandoms({0.0, 0.9999999999});
  EXPECT_EQ(generate().substr(32), "00000000");
  const std::string top = generate();
  EXPECT_EQ(top.size(), 40u);
  EXPECT_EQ(top.substr(32), "7ffffffe");
}

TEST_F(IdentTest, SameMillisecondDuplicateIsRetried) {
  // The second call draws 0.5 again, finds that identifier in the ring, and draws 0.25.
  feedRandoms({0.5, 0.5, 0.25});
  const std::string first = generate();
  const std::string second = generate();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(0, 32), second.substr(0, 32));
  EXPECT_EQ(extract_random(second), 536870911);  // the third random number: int(0.25 * 2147483647)
}

// The last 100 identifiers are refused, the oldest of them included; the one issued 101 earlier is
// accepted again.
TEST_F(IdentTest, RingOfTheLastHundred) {
  std::vector<double> randoms;
  for (int i = 0; i <= QUEUE_SIZE; ++i) randoms.push_back(i / 1000.0);  // 101 identifiers: r0..r100
  randoms.push_back(1 / 1000.0);  // r1: the oldest of the last 100, refused
  randoms.push_back(0 / 1000.0);  // r0: issued 101 identifiers earlier, accepted
  feedRandoms(randoms);
  std::vector<std::string> issued;
  for (int i = 0; i <= QUEUE_SIZE; ++i) issued.push_back(generate());
  // Draws r1 first, which is still held and refused, then r0, which had been pushed out by the
  // 101st identifier.
  EXPECT_EQ(generate(), issued[0]);
}

TEST_F(IdentTest, CircularSetRefusesHeldValuesAndDropsTheOldest) {
  CircularSet set;
  for (int i = 0; i < QUEUE_SIZE; ++i) set.add("v" + std::to_string(i));
  for (const std::string held : {"v0", "v50", "v99"}) {
    try {
      set.add(held);
      ADD_FAILURE() << held << " accepted twice";
    } catch (const ValueError& e) {
      EXPECT_EQ(e.text(), "This value is already in the set!");
    }
  }
  set.add("v100");  // replaces v0
  EXPECT_EQ(set.size(), static_cast<size_t>(QUEUE_SIZE));
  EXPECT_FALSE(set.contains("v0"));
  EXPECT_TRUE(set.contains("v1"));
  set.add("v0");  // replaces v1
  // After v0 was replaced, v1 was the oldest and had to make room. A refused add() leaves the set
  // as it was, so the three attempts above did not shift the order.
  EXPECT_FALSE(set.contains("v1"));
  EXPECT_THROW(set.add("v100"), ValueError);
}

TEST_F(IdentTest, FallbackAddressWhenTheHostNameDoesNotResolve) {
  EXPECT_EQ(chooseHostAddress(std::string("172.16.4.9")), "172.16.4.9");
  // Each address takes three numbers, one per part after the 10. Zero gives 1 and a number just
  // under one gives 253, so 0, 254 and 255 do not occur.
  feedRandoms({0.0, 0.0, 0.0, 0.9999999, 0.9999999, 0.9999999});
  EXPECT_EQ(chooseHostAddress(std::nullopt), "10.1.1.1");
  EXPECT_EQ(chooseHostAddress(std::nullopt), "10.253.253.253");
  setRandomForTesting(nullptr);
  const std::regex dotted(R"(10\.(\d+)\.(\d+)\.(\d+))");
  for (int i = 0; i < 200; ++i) {
    std::smatch m;
    const std::string ip = chooseHostAddress(std::nullopt);
    ASSERT_TRUE(std::regex_match(ip, m, dotted)) << ip;
    for (int part = 1; part <= 3; ++part) {
      int v = std::stoi(m[part]);
      EXPECT_TRUE(v >= 1 && v <= 253) << ip;
    }
  }
}

TEST_F(IdentTest, TheResolvedHostAddressIsADottedQuad) {
  setHostAddressForTesting("");
  // The address depends on the machine, so only its form is checked: hexOfAddress() throws on
  // anything but a dotted quad.
  const std::string ip = hostAddress();
  EXPECT_NO_THROW(hexOfAddress(ip)) << ip;
}

TEST_F(IdentTest, MalformedInputIsRefused) {
  // Covers too few and too many parts, a part above 255, letters, an empty part and a trailing
  // blank.
  for (const std::string bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "a.b.c.d", "1..2.3", "1.2.3.4 "}) {
    EXPECT_THROW(hexOfAddress(bad), ValueError) << bad;
  }
  const std::string good =
      "000001a2445c4c42"
      "00c000a800000007"
      "3fffffff";
  for (const std::string& bad : {std::string(""), good.substr(0, 20), "zz" + good.substr(2)}) {
    EXPECT_THROW(
        {
          extract_time(bad);
          extract_ip(bad);
          extract_random(bad);
        },
        ValueError)
        << bad;
  }
}

// Concurrent callers each get a distinct identifier; generation and the ring update are one step.
TEST_F(IdentTest, ConcurrentGenerationGivesDistinctIdentifiers) {
  auto counter = std::make_shared<long>(0);
  // Called under the unit's lock, so the plain counter is safe.
  setRandomForTesting([counter] { return static_cast<double>((*counter)++ % 150) / 150.0; });
  std::mutex mu;
  std::multiset<std::string> all;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        // Called before mu is taken, so that the threads really meet inside generate(); mu guards
        // only the shared result.
        std::string guid = generate();
        std::lock_guard<std::mutex> lock(mu);
        all.insert(guid);
      }
    });
  }
  for (auto& th : threads) th.join();
  // The multiset keeps duplicates, so this counts the calls. The set on the next line drops them,
  // so an equal count proves that all are distinct.
  EXPECT_EQ(all.size(), 100u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 100u);
}

}  // namespace
}  // namespace domivo::handler::ident
