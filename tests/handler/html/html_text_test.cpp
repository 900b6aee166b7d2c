#include "handler/html/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pieces.h"
#include "base/text.h"

namespace domivo::handler::html {
namespace {

std::vector<std::string> piecesOf(const std::string& text) {
  std::vector<std::string> out;
  const Value pieces = formArray(text);
  for (const Value& piece : *pieces.asList()) out.push_back(piece.asString());
  return out;
}

// Checks the byte structure only: a lead byte followed by the right number of continuation bytes.
// It is enough to notice a piece that was cut inside a character.
bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xE2 shifted right by 4 is 14, so three
    // bytes. A continuation byte in this place, such as 0x82, matches no pattern and gives 0.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

TEST(FormArray, PieceLengthsInCharacters) {
  struct Case {
    std::string text;
    std::vector<std::size_t> chars;  // characters per piece
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
  std::string euros;
  for (int i = 0; i < 5000; ++i) euros += euro;
  const Case cases[] = {
      {"", {}},
      {"abc", {3}},
      {std::string(4095, 'x'), {4095}},
      {std::string(4096, 'x'), {4095, 1}},
      {std::string(10000, 'x'), {4095, 4095, 1810}},
      {euros, {4095, 905}},
      {std::string(4094, 'x') + euro + "yz", {4095, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> pieces = piecesOf(c.text);
    ASSERT_EQ(pieces.size(), c.chars.size()) << c.text.size();
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(utf8Length(pieces[i]), c.chars[i]) << "piece " << i;
      EXPECT_TRUE(validUtf8(pieces[i])) << "piece " << i;
      joined += pieces[i];
    }
    EXPECT_EQ(joined, c.text);
  }
}

TEST(FirstChars, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  };
  const Case cases[] = {
      {"9:30a - Soccer practice", 15, "9:30a - Soccer "},
      {"short", 15, "short"},
      {"Caf\xC3\xA9 \xC3\xA0 deux", 5, "Caf\xC3\xA9 "},
      {"\xF0\x9F\x8E\x89party", 1, "\xF0\x9F\x8E\x89"},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Prefix(c.text, c.n), c.want) << c.text;
}

TEST(SafeColour, OnlyNamesAndHexPassIntoMarkup) {
  struct Case {
    Value colour;
    std::string want;
  };
  // Three, six and eight hex digits pass, five do not. Anything with a blank, quote or bracket,
  // and any value that is not text, turns into black.
  const Case cases[] = {
      {Value("red"), "red"},
      {Value("DarkOliveGreen"), "DarkOliveGreen"},
      {Value("#1a2B3c"), "#1a2B3c"},
      {Value("#abc"), "#abc"},
      {Value("#12345678"), "#12345678"},
      {Value("#12345"), "black"},
      {Value("#ggg"), "black"},
      {Value("red>x"), "black"},
      {Value("red onmouseover=alert(1)"), "black"},
      {Value("'red'"), "black"},
      {Value(""), "black"},
      {Value(7), "black"},
      {Value(), "black"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeColour(c.colour), c.want) << c.colour.repr();
}

}  // namespace
}  // namespace domivo::handler::html
