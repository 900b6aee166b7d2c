#include "base/value.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/record.h"

namespace domivo {
namespace {

TEST(ValueTest, ListsAndMapsShareIdentity) {
  Value a = Value::newMap();
  Value b = a;  // a second holder of the same map
  b.asMap()->set("CompletedFlag", Value::newMap({{"12/1/2026", 1}}));
  ASSERT_TRUE(a.asMap()->has("CompletedFlag"));
  a.asMap()->get("CompletedFlag").asMap()->set("12/2/2026", 1);
  EXPECT_EQ(b.asMap()->get("CompletedFlag").asMap()->size(), 2u);

  Value copy(a.asMap()->copy());
  copy.asMap()->set("other", 1);
  EXPECT_FALSE(a.asMap()->has("other"));
}

TEST(ValueTest, DeepEqualityAndNumericRules) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value(true), Value(1));
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_EQ(Value::newList({1, "a", Value::newMap({{"k", 2.0}})}),
            Value::newList({1, "a", Value::newMap({{"k", 2}})}));
  EXPECT_NE(Value::newList({1, 2}), Value::newList({2, 1}));
  EXPECT_EQ(Value(), Value(nullptr));
}

TEST(ValueTest, FlagsAndTheNumberOne) {
  struct Case { Value v; bool flag; bool one; } cases[] = {
      {1, true, true}, {"1", true, false}, {true, true, true}, {0, false, false},
      {"0", false, false}, {1.0, false, false}, {"", false, false}, {Value(), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.isFlagSet(), c.flag) << c.v.repr();
    EXPECT_EQ(c.v.isIntOne(), c.one) << c.v.repr();
  }
}

TEST(ValueTest, NumbersPrintWithAFractionAndTwelveDigits) {
  EXPECT_EQ(Value(1071234567.89).str(), "1071234567.89");
  EXPECT_EQ(Value(3.0).str(), "3.0");
  EXPECT_EQ(Value(42).str(), "42");
  EXPECT_EQ(Value(0.1).repr(), "0.1");
  // Identifiers handed out 0.01 apart within a batch must not drift in their text form.
  double id = 1071234567.89;
  for (int i = 1; i <= 1000; ++i) {
    id += 0.01;
    char want[32];
    std::snprintf(want, sizeof want, "%lld.%02d", 1071234567LL + (89 + i) / 100, (89 + i) % 100);
    std::string expected = want;
    if (expected.size() > 3 && expected.substr(expected.size() - 3) == ".00") expected.resize(expected.size() - 1);
    else if (expected.back() == '0') expected.pop_back();
    ASSERT_EQ(formatDouble(id), expected) << i;
  }
}

TEST(ValueTest, TextForms) {
  EXPECT_EQ(Value().str(), "None");
  EXPECT_EQ(Value(true).str(), "True");
  EXPECT_EQ(Value::newList({1, "a'b", Value()}).str(), "[1, \"a'b\", None]");
  EXPECT_EQ(Value::newMap({{"k", "v"}, {2, 1.5}}).str(), "{'k': 'v', 2: 1.5}");
}

TEST(ValueTest, ConversionsAndErrors) {
  EXPECT_EQ(Value(" 12 ").toInt(), 12);
  EXPECT_EQ(Value(3.9).toInt(), 3);
  EXPECT_DOUBLE_EQ(Value("2.5").toDouble(), 2.5);
  EXPECT_THROW(Value("abc").toInt(), ValueError);
  EXPECT_THROW(Value("1").asInt(), TypeError);
  EXPECT_THROW(Value::newList().asList()->at(0), IndexError);
  try {
    Value::newMap().asMap()->get("missing");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(describe(e), "KeyError ==> missing");
  }
}

TEST(ValueTest, MapsKeepInsertionOrderWithMixedKeys) {
  ValueMap m;
  m.set("b", 1);
  m.set(1071234567.89, "journal");
  m.set("a", 2);
  m.set(1, "one");
  m.set(1.0, "uno");  // the same key as 1
  m.set("b", 3);      // replaced in place
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m.keys()[0], Value("b"));
  EXPECT_EQ(m.get("b"), Value(3));
  EXPECT_EQ(m.get(1), Value("uno"));
  EXPECT_EQ(m.get(1071234567.89), Value("journal"));
  EXPECT_TRUE(m.erase("b"));
  EXPECT_FALSE(m.erase("b"));
  EXPECT_EQ(m.keys()[0], Value(1071234567.89));
  EXPECT_EQ(m.get("a"), Value(2));
}

class Sample : public Record {
 public:
  Sample() : Record("Sample") { define("name", ""); define("items", Value::newList()); }
};

TEST(RecordTest, SetMarksAndUnknownFieldsFail) {
  auto r = std::make_shared<Sample>();
  EXPECT_FALSE(r->changed());
  r->get("items").asList()->append(1);  // in place: nothing marked
  EXPECT_FALSE(r->changed());
  r->set("name", "x");
  EXPECT_TRUE(r->changed());
  EXPECT_THROW(r->get("nope"), AttributeError);
  Value v(r);
  EXPECT_EQ(v.as<Sample>(), r);
  EXPECT_THROW(v.as<PersistentMap>(), TypeError);
}

}  // namespace
}  // namespace domivo
