#include "base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  // flag: isFlagSet, one: isIntOne, stored: flagIsOne (whatever reads as the integer 1).
  struct Case {
    Value v;
    bool flag;
    bool one;
    bool stored;
  } cases[] = {
      {1, true, true, true},     {"1", true, false, true},       {true, true, true, true},
      {0, false, false, false},  {"0", false, false, false},     {1.0, false, false, true},
      {1.9, false, false, true}, {" 1 ", false, false, true},    {"1.0", false, false, false},
      {"", false, false, false}, {Value(), false, false, false}, {Value::newList({1}), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.isFlagSet(), c.flag) << c.v.repr();
    EXPECT_EQ(c.v.isIntOne(), c.one) << c.v.repr();
    EXPECT_EQ(c.v.flagIsOne(), c.stored) << c.v.repr();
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
    if (expected.size() > 3 && expected.substr(expected.size() - 3) == ".00")
      expected.resize(expected.size() - 1);
    else if (expected.back() == '0')
      expected.pop_back();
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

// Keys of a map, as a reference: one key when equal and hashing alike, found by scanning.
struct ModelMap {
  std::vector<ValueMap::Entry> entries;
  ptrdiff_t find(const Value& k) const {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].first == k && entries[i].first.hash() == k.hash()) return static_cast<ptrdiff_t>(i);
    return -1;
  }
  void set(const Value& k, const Value& v) {
    ptrdiff_t i = find(k);
    if (i >= 0)
      entries[static_cast<size_t>(i)].second = v;
    else
      entries.emplace_back(k, v);
  }
  bool erase(const Value& k) {
    ptrdiff_t i = find(k);
    if (i < 0) return false;
    entries.erase(entries.begin() + i);
    return true;
  }
};

// The map's entries (kind included) and every lookup agree with the model.
void expectSame(const ValueMap& m, const ModelMap& model, const std::vector<Value>& probes,
                const char* step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(m.size(), model.entries.size());
  for (size_t i = 0; i < model.entries.size(); ++i) {
    EXPECT_EQ(m.entries()[i].first.kind(), model.entries[i].first.kind()) << i;
    EXPECT_EQ(m.entries()[i].first, model.entries[i].first) << i;
    EXPECT_EQ(m.entries()[i].second, model.entries[i].second) << i;
  }
  for (const Value& k : probes) {
    ptrdiff_t i = model.find(k);
    EXPECT_EQ(m.has(k), i >= 0) << k.repr();
    const Value* found = m.find(k);
    if (i < 0)
      EXPECT_EQ(found, nullptr) << k.repr();
    else if (found)
      EXPECT_EQ(*found, model.entries[static_cast<size_t>(i)].second) << k.repr();
    else
      ADD_FAILURE() << "missing " << k.repr();
  }
}

// Grows a map through the size past which it keeps a hash index, erases it back down below the size at
// which it drops the index, and grows it again; copies taken on the way must stay independent.
TEST(ValueTest, MapsBehaveAlikeBelowAndAboveTheIndexLimit) {
  const size_t limit = ValueMap::kIndexAbove;
  const size_t sizes[] = {0, 1, limit / 2, limit / 2 + 1, limit - 1, limit, limit + 1, limit + 2, 3 * limit};
  for (size_t n : sizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    ValueMap m;
    ModelMap model;
    std::vector<Value> probes = {"absent", Value(-1), Value(0.5), Value()};
    for (size_t i = 0; i < n; ++i) {
      // Text keys of equal length and last letter, and numbers, interleaved.
      Value k = i % 3 == 2 ? Value(static_cast<int64_t>(i)) : Value("field" + std::to_string(100 + i));
      m.set(k, static_cast<int64_t>(i));
      model.set(k, static_cast<int64_t>(i));
      probes.push_back(k);
      if (k.isInt()) probes.push_back(static_cast<double>(k.asInt()));  // the same key
    }
    expectSame(m, model, probes, "filled");

    // Replacing in place keeps the order, whichever way the key is spelled.
    for (size_t i = 0; i < n; i += 5) {
      Value k = model.entries[i].first;
      Value spelled = k.isInt() ? Value(static_cast<double>(k.asInt())) : k;
      m.set(spelled, "replaced");
      model.set(spelled, "replaced");
    }
    expectSame(m, model, probes, "replaced");

    ValueMap copied(m);
    ValueMap assigned;
    assigned.set("stale", 1);
    assigned = m;
    MapPtr shallow = m.copy();
    const ModelMap before = model;

    // Erase from the front half so later positions shift, down to a few entries.
    while (model.entries.size() > 3) {
      Value k = model.entries[model.entries.size() / 3].first;
      ASSERT_TRUE(m.erase(k));
      ASSERT_TRUE(model.erase(k));
      EXPECT_FALSE(m.erase(k));
      expectSame(m, model, probes, "erased");
      if (model.entries.size() == limit / 2 + 4) {  // a copy taken while shrinking
        ValueMap c(m);
        ModelMap own = model;
        c.set("while shrinking", 1);
        own.set("while shrinking", 1);
        expectSame(c, own, probes, "copy while shrinking");
        EXPECT_TRUE(c.has("while shrinking"));
      }
    }
    // Grow again past the limit with fresh keys.
    for (size_t i = 0; i < limit + 3; ++i) {
      Value k("again" + std::to_string(i));
      m.set(k, static_cast<int64_t>(i));
      model.set(k, static_cast<int64_t>(i));
      probes.push_back(k);
    }
    expectSame(m, model, probes, "grown again");

    // The copies still hold the entries of their time, and can be changed on their own.
    for (ValueMap* c : {&copied, &assigned, shallow.get()}) {
      expectSame(*c, before, probes, "copy");
      ModelMap own = before;
      c->set("again0", "own");
      own.set("again0", "own");
      if (!before.entries.empty()) {
        c->erase(before.entries.front().first);
        own.erase(before.entries.front().first);
      }
      expectSame(*c, own, probes, "copy changed");
    }
    expectSame(m, model, probes, "original after copies changed");

    ValueMap moved(std::move(m));
    expectSame(moved, model, probes, "moved");
    m.set("after move", 1);  // a moved-from map is empty and usable
    ModelMap one;
    one.set("after move", 1);
    expectSame(m, one, probes, "moved-from");
  }
}

// Numbers that compare equal and hash alike are one key; the first spelling stays the key.
TEST(ValueTest, NumericMapKeysAreOneKeyAcrossKindsAtEverySize) {
  const int64_t big = (int64_t{1} << 53) + 1;  // equal to 2**53 as a double, hashing differently
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<Value> keys;  // set in order, each to its position
    std::vector<Value> kept;  // the keys afterwards, in order (kind included)
  } cases[] = {
      {"int then double then bool", {1, 1.0, true}, {1}},
      {"bool then int", {true, 1}, {true}},
      {"double then int", {2.0, 2}, {2.0}},
      {"false and zero and minus zero", {false, 0, -0.0}, {false}},
      {"text is not a number", {1, "1"}, {1, "1"}},
      {"fraction", {1.5, 1, 1.5}, {1.5, 1}},
      {"beyond exact doubles", {big, 9007199254740992.0}, {big, 9007199254740992.0}},
      {"NaN equals nothing", {nan, nan}, {nan, nan}},
  };
  for (size_t padding : {size_t{0}, ValueMap::kIndexAbove + 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", padding " + std::to_string(padding));
      ValueMap m;
      for (size_t i = 0; i < padding; ++i) m.set("pad" + std::to_string(i), 0);
      for (size_t i = 0; i < c.keys.size(); ++i) m.set(c.keys[i], static_cast<int64_t>(i));
      ASSERT_EQ(m.size(), padding + c.kept.size());
      for (size_t i = 0; i < c.kept.size(); ++i) {
        const Value& k = m.entries()[padding + i].first;
        EXPECT_EQ(k.kind(), c.kept[i].kind()) << i;
        EXPECT_EQ(k.repr(), c.kept[i].repr()) << i;
      }
      // Every spelling finds what its last set stored, except NaN, which nothing finds.
      for (size_t i = 0; i < c.keys.size(); ++i) {
        const Value& k = c.keys[i];
        if (k.isDouble() && std::isnan(k.asDouble())) {
          EXPECT_FALSE(m.has(k));
          EXPECT_FALSE(m.erase(k));
          continue;
        }
        size_t last = i;
        for (size_t j = i + 1; j < c.keys.size(); ++j)
          if (c.keys[j] == k && c.keys[j].hash() == k.hash()) last = j;
        EXPECT_EQ(m.get(k), Value(static_cast<int64_t>(last))) << k.repr();
      }
      // Erasing by another spelling removes the one key.
      if (c.keys.front() == Value(1)) {
        EXPECT_TRUE(m.erase(1.0));
        EXPECT_FALSE(m.has(true));
        EXPECT_EQ(m.size(), padding + c.kept.size() - 1);
      }
    }
  }
}

// The object store rewrites only the part of a map its change window names; the window must name every
// edit whether or not the map keeps an index.
TEST(ValueTest, MapChangeWindowsNameEditsAtEverySize) {
  for (size_t n : {size_t{8}, ValueMap::kIndexAbove + 8}) {
    SCOPED_TRACE("size " + std::to_string(n));
    struct Case {
      const char* name;
      std::function<void(ValueMap&)> edit;
      size_t head, tail;
    } cases[] = {
        {"replace third", [](ValueMap& m) { m.set("k2", "x"); }, 2, n - 3},
        {"append", [](ValueMap& m) { m.set("new", 1); }, n, 0},
        {"erase second", [](ValueMap& m) { m.erase("k1"); }, 1, n - 2},
        {"erase absent", [](ValueMap& m) { m.erase("nope"); }, SIZE_MAX, SIZE_MAX},
        {"read only", [](ValueMap& m) { std::as_const(m).find("k3"); }, SIZE_MAX, SIZE_MAX},
        {"mutable find", [](ValueMap& m) { m.find("k3"); }, 0, 0},
        {"mutable find of absent", [](ValueMap& m) { m.find("nope"); }, SIZE_MAX, SIZE_MAX},
        {"clear", [](ValueMap& m) { m.clear(); }, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ValueMap m;
      for (size_t i = 0; i < n; ++i) m.set("k" + std::to_string(i), static_cast<int64_t>(i));
      m.markUnchanged(7);
      c.edit(m);
      EXPECT_EQ(m.changes().head(), c.head);
      EXPECT_EQ(m.changes().tail(), c.tail);
    }
  }
}

class Sample : public Record {
 public:
  Sample() : Record("Sample") {
    define("name", "");
    define("items", Value::newList());
  }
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

TEST(RecordTest, MarkedSinceNamesTheMarkedRecordsWhileTheLogReachesBack) {
  auto a = std::make_shared<Sample>();
  auto b = std::make_shared<Sample>();
  const uint64_t since = Record::changeGeneration();
  EXPECT_EQ(Record::markedSince(since), std::vector<const Record*>{});
  a->set("name", "x");
  b->markChanged();
  a->markChanged();
  EXPECT_EQ(Record::markedSince(since), (std::vector<const Record*>{a.get(), b.get(), a.get()}));
  // Past the log's reach there is no answer, only the hint to read everything again.
  const uint64_t later = Record::changeGeneration();
  for (size_t i = 0; i < Record::kMarkLogSize; ++i) b->markChanged();
  EXPECT_EQ(Record::markedSince(later)->size(), Record::kMarkLogSize);
  EXPECT_FALSE(Record::markedSince(since).has_value());
}

}  // namespace
}  // namespace domivo
