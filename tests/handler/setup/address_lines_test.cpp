/*
 * Checks how a list of address lines becomes a map with Street, City and State. One test runs a
 * table of accepted inputs and expects an empty string, not None, for a missing part; the other
 * expects a throw.
 */
#include "handler/setup/address_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"

namespace domivo::handler::setup {
namespace {

Value lines(const std::vector<std::string>& texts) {
  Value out = Value::newList();
  for (const auto& t : texts) out.asList()->append(t);
  return out;
}

TEST(SplitAddressLines, TableOfCases) {
  struct Case {
    std::vector<std::string> lines;
    std::string street, city, state;
  };
  // The city ends at the comma and is trimmed, and the state is the word after it: "  Salem ,   MA
  // 01970  " gives Salem and MA.
  const std::vector<Case> cases = {
      {{}, "", "", ""},
      {{"12 Elm St"}, "12 Elm St", "", ""},
      {{"12 Elm St", "Springfield, IL 62704"}, "12 Elm St", "Springfield", "IL"},
      {{"1 Main", "  Salem ,   MA 01970  ", "ignored"}, "1 Main", "Salem", "MA"},
      {{"1 Main", "Salem, MA, USA"}, "1 Main", "Salem", "MA"},
      {{"1 Main", "Salem,"}, "1 Main", "Salem", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.size() > 1 ? c.lines[1] : "(short)");
    Value out = splitAddressLines(lines(c.lines));
    EXPECT_EQ(out.asMap()->get("Street"), Value(c.street));
    EXPECT_EQ(out.asMap()->get("City"), Value(c.city));
    EXPECT_EQ(out.asMap()->get("State"), Value(c.state));
  }
}

TEST(SplitAddressLines, SecondLineWithoutCommaFails) {
  // Without a comma there is no second part to read, unlike "Salem,", whose state is just empty.
  EXPECT_THROW(splitAddressLines(lines({"1 Main", "Salem MA 01970"})), IndexError);
  EXPECT_THROW(splitAddressLines(Value("1 Main")), TypeError);
}

}  // namespace
}  // namespace domivo::handler::setup
