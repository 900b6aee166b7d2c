#include "base/pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace domivo {
namespace {

TEST(FormArray, PiecesOf4095CharactersTheLastShorter) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
  std::string euros;
  for (int i = 0; i < 5000; ++i) euros += euro;
  struct Case {
    std::string text;
    std::vector<size_t> chars;  // characters per piece
  } cases[] = {
      {"", {}},
      {"x", {1}},
      {std::string(4095, 'a'), {4095}},
      {std::string(4096, 'b'), {4095, 1}},
      {std::string(10000, 'c'), {4095, 4095, 1810}},
      {euros, {4095, 905}},
      // Characters, not bytes: the three-byte sign ends the first piece whole.
      {std::string(4094, 'd') + euro + "yz", {4095, 2}},
      // A cut inside a character reference stays where the count puts it: the client joins the pieces
      // before it reads the markup, so every piece but the last has exactly 4095 characters.
      {std::string(4093, 'e') + "&amp;tail", {4095, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const Value pieces = formArray(c.text);
    ASSERT_EQ(pieces.asList()->size(), c.chars.size());
    std::string joined;
    for (size_t i = 0; i < c.chars.size(); ++i) {
      const std::string& piece = pieces.asList()->at(static_cast<int64_t>(i)).asString();
      EXPECT_EQ(utf8Length(piece), c.chars[i]) << "piece " << i;
      EXPECT_FALSE(!piece.empty() && isUtf8Continuation(piece[0])) << "piece " << i;
      joined += piece;
    }
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
}  // namespace domivo
