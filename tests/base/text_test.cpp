#include "base/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace domivo {
namespace {

TEST(TextTest, TrimTable) {
  struct Case {
    std::string in;
    std::string_view blanks;
    std::string left, right, both;
  } cases[] = {
      {"", kWhiteSpace, "", "", ""},
      {" \t\r\n\v\f", kWhiteSpace, "", "", ""},
      {"\v a b\f\r\n", kWhiteSpace, "a b\f\r\n", "\v a b", "a b"},
      {"\v a b\f\r\n", kXmlWhiteSpace, "\v a b\f\r\n", "\v a b\f", "\v a b\f"},
      {" \t\r\n", kXmlWhiteSpace, "", "", ""},
      // Bytes above 0x7F are never white space (0xA0 and 0x85 are spaces in some 8-bit code pages).
      {"\xa0x\x85", kWhiteSpace, "\xa0x\x85", "\xa0x\x85", "\xa0x\x85"},
      {std::string("\0x\0", 3), kWhiteSpace, std::string("\0x\0", 3), std::string("\0x\0", 3),
       std::string("\0x\0", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(trimLeft(c.in, c.blanks), c.left);
    EXPECT_EQ(trimRight(c.in, c.blanks), c.right);
    EXPECT_EQ(trim(c.in, c.blanks), c.both);
  }
}

// kWhiteSpace is isspace() of the "C" locale and lowerAscii is its tolower(), byte for byte; the
// XML set is exactly blank, tab, carriage return and line feed.
TEST(TextTest, EveryByteAgreesWithTheCLocale) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    EXPECT_EQ(isWhiteSpace(c), std::isspace(b) != 0);
    EXPECT_EQ(isWhiteSpace(c, kXmlWhiteSpace), c == ' ' || c == '\t' || c == '\r' || c == '\n');
    EXPECT_EQ(static_cast<unsigned char>(lowerAscii(c)), std::tolower(b));
  }
}

TEST(TextTest, LowerAsciiLeavesOtherBytes) {
  EXPECT_EQ(lowerAscii("AZaz@[`{09"), "azaz@[`{09");
  EXPECT_EQ(lowerAscii("\xc3\x84rger.JPG"), "\xc3\x84rger.jpg");  // UTF-8 capitals stay
  EXPECT_EQ(lowerAscii(""), "");
}

TEST(TextTest, CompareCaselessTable) {
  struct Case {
    std::string_view a, b;
    int sign;
  } cases[] = {
      {"", "", 0},
      {"abc", "ABC", 0},
      {"a", "B", -1},
      {"B", "a", 1},
      {"ab", "abc", -1},
      {"ABC", "ab", 1},
      {"", "a", -1},
      // "_" lies between the capitals and the small letters: folding comes before comparing.
      {"_", "A", -1},
      {"Z", "_", 1},
      // Bytes are compared unsigned, so UTF-8 sorts after ASCII.
      {"\xc3\xa9", "z", 1},
  };
  for (const Case& c : cases) {
    const int got = compareCaseless(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(TextTest, HtmlEscapeTable) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"Soccer practice 9:30a", "Soccer practice 9:30a"},  // plain texts pass unchanged
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
      {"&amp;", "&amp;amp;"},  // an entity already written is escaped again, so it shows as typed
      {"caf\xc3\xa9 #ff0000", "caf\xc3\xa9 #ff0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlEscape(c.text), c.escaped) << c.text;
}

// "\xc2\xb0" is one character of two bytes (a degree sign), "\xe2\x82\xac" one of three.
TEST(TextTest, Utf8CutsTable) {
  struct Case {
    std::string text;
    size_t start, n;
    size_t advance;  // utf8Advance(text, start, n)
  } cases[] = {
      {"", 0, 3, 0},
      {"abc", 0, 0, 0},
      {"abc", 0, 2, 2},
      {"abc", 1, 5, 3},
      {"72\xc2\xb0"
       "F",
       0, 3, 4},  // the degree sign is whole
      {"\xe2\x82\xac"
       "5",
       0, 1, 3},
      {"a\xe2\x82\xac", 1, 1, 4},
      {"\x80\x80x", 0, 1, 2},  // a stray continuation byte counts as a character with those after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(utf8Advance(c.text, c.start, c.n), c.advance);
    if (c.start == 0) {
      EXPECT_EQ(utf8Prefix(c.text, c.n), c.text.substr(0, c.advance));
    }
  }
  EXPECT_EQ(utf8Length("72\xc2\xb0"
                       "F \xe2\x82\xac"),
            6u);
  EXPECT_EQ(utf8Length(""), 0u);
  EXPECT_TRUE(isUtf8Continuation('\x80') && isUtf8Continuation('\xbf'));
  EXPECT_FALSE(isUtf8Continuation('a') || isUtf8Continuation('\xc2') || isUtf8Continuation('\xc0'));
}

TEST(TextTest, Utf8CutAtMostTable) {
  struct Case {
    std::string text;
    size_t maxBytes, cut;
  } cases[] = {
      {"abc", 5, 3},  // short enough: all of it
      {"abcdef", 4, 4},
      {"ab\xe2\x82\xac"
       "d",
       3, 2},  // would split the euro sign: cut before it
      {"ab\xe2\x82\xac"
       "d",
       5, 5},                      // just after it
      {"\x80\x80\x80\x80", 2, 2},  // no character boundary at all: where the limit says
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8CutAtMost(c.text, c.maxBytes), c.cut) << ::testing::PrintToString(c.text);
}

}  // namespace
TEST(TextTest, SplitHostPortTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"mail.example.org", true, "mail.example.org", 0},
      {"mail.example.org:587", true, "mail.example.org", 587},
      {"[::1]", true, "[::1]", 0},
      {"[::1]:8778", true, "[::1]", 8778},
      {"", true, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:123456", false, "", 0},
      {"host:8a", false, "", 0},
      {"[::1", false, "", 0},
      {"[::1]x", false, "", 0},
      {"[::1]:", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto split = splitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, c.port);
  }
}

TEST(TextTest, SplitAtTable) {
  using Parts = std::vector<std::string>;
  const struct {
    const char* text;
    Parts parts;
  } cases[] = {
      {"", {""}},
      {"12/5/2026", {"12", "5", "2026"}},
      {"/", {"", ""}},
      {"a//b/", {"a", "", "b", ""}},
      {"no separator", {"no separator"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitAt(c.text, '/'), c.parts) << c.text;
}

}  // namespace domivo
