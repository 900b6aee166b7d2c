/*
 * Hand-built msgpack bytes go through decodeFields to check that a repeated field name or map key,
 * also inside a nested map, raises IOError, while distinct ones decode. Each table row pairs a
 * byte string with the expected outcome, and a fresh Record receives the fields.
 */
#include "odb/store_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "base/record.h"

namespace domivo::odb::codec {
namespace {

// msgpack pieces: a text of up to 31 bytes, a back reference to container n.
std::string str(const std::string& s) { return std::string(1, static_cast<char>(0xa0 + s.size())) + s; }
// The explicit length 5 keeps the zero bytes of the literal. Numbering starts at 0 and leaves out
// the outer field map: a list directly in a field is 0, a list inside a field's map is 1.
std::string backReference(char n) { return std::string("\xd6\x02\x00\x00\x00", 5) + n; }

RecordPtr noRecord(uint64_t) { return nullptr; }

TEST(StoreCodec, RepeatedFieldNamesAndMapKeysAreDamage) {
  struct Case {
    const char* name;
    std::string data;
    bool accepted;
  } cases[] = {
      {"distinct names and keys",
       "\x82" + str("a") + "\x01" + str("b") + "\x82" + str("k") + "\x01" + str("j") + "\x02", true},
      {"field name twice", "\x82" + str("a") + "\x01" + str("a") + "\x02", false},
      {"text key twice", "\x81" + str("f") + "\x82" + str("k") + "\x01" + str("k") + "\x02", false},
      {"integer key twice", "\x81" + str("f") + "\x82\x07\x01\x07\x02", false},
      {"key twice in a nested map", "\x81" + str("f") + "\x91\x82" + str("k") + "\xc0" + str("k") + "\xc0",
       false},
      // The overwritten value is a list holding itself: accepted, it would never be freed.
      {"self-referring value overwritten", "\x82" + str("f") + "\x91" + backReference(0) + str("f") + "\x01",
       false},
      {"self-referring key value overwritten",
       "\x81" + str("f") + "\x82" + str("k") + "\x91" + backReference(1) + str("k") + "\x01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record("Decoded");
    if (c.accepted) {
      EXPECT_NO_THROW(decodeFields(c.data, record, noRecord));
    } else {
      EXPECT_THROW(decodeFields(c.data, record, noRecord), IOError);
    }
  }
}

}  // namespace
}  // namespace domivo::odb::codec
