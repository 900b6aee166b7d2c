// Large lists and maps held by record fields, stored in chunks: exact round trips through every kind
// of change, writes limited to the changed chunks, pack, damaged chunks, and files of the previous
// format.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "odb/store.h"
#include "odb/store_codec.h"
#include "odb/store_file.h"
#include "odb/store_sqlite.h"
#include "testing/test_records.h"

namespace domivo::odb {
namespace {

using testsupport::Counter;

// A text that shows kind and content, so that 1, 1.0 and true differ and records show their class
// and "n".
std::string shape(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::List: {
      std::string out = "[";
      for (const Value& item : *v.asList()) out += shape(item) + ",";
      return out + "]";
    }
    case Value::Kind::Map: {
      std::string out = "{";
      for (const auto& [key, item] : *v.asMap()) out += shape(key) + ":" + shape(item) + ",";
      return out + "}";
    }
    // Records end the recursion: the text gives the class and "n" but none of the other fields.
    // Two separate record objects with the same class and "n" therefore have the same shape.
    case Value::Kind::Record:
      return "<" + v.asRecord()->className() + " " + v.asRecord()->get("n").repr() + ">";
    default:
      return std::string(v.kindName()) + ":" + v.repr();
  }
}

std::set<int64_t> chunkIdsIn(const std::string& path) {
  SqliteDb db(path, false);
  SqliteStmt select(db, "SELECT id FROM chunks");
  std::set<int64_t> ids;
  while (select.step()) ids.insert(select.columnInt64(0));
  return ids;
}

// Runs a query that yields one number. std::stoll throws on text that does not start with a
// number, so a query without such a result ends the test instead of counting as zero.
int64_t queryInt(const std::string& path, const std::string& sql) {
  SqliteDb db(path, false);
  return std::stoll(db.queryText(sql));
}

std::string text(const char* prefix, int64_t n) { return testsupport::numbered(prefix, n); }

// Each call makes a new record object. Calling mixed(5) for the stored list and again for the
// expected one gives two distinct records, which is why the tests compare shapes.
RecordPtr counter(int64_t n) {
  auto c = std::make_shared<Counter>();
  c->set("n", n);
  return c;
}

// The i-th entry of the mixed test list: every kind a chunk may hold.
Value mixed(int i) {
  // The kinds repeat every six entries, so long lists mix them within each stretch. From i = 1 on:
  // the integer 1, 2.5, true, null, a Counter with n = 5, then a text again.
  switch (i % 6) {
    case 0:
      return Value(text("t", i));
    case 1:
      return Value(i);
    case 2:
      return Value(i + 0.5);
    case 3:
      // i rises by six between visits here, so both truth values occur in turn: 3 gives true, 9
      // gives false, 15 gives true.
      return Value(i % 4 == 3);
    case 4:
      return Value();
    default:
      return Value(counter(i));
  }
}

class StoreChunksTest : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, so the registration has to bear being repeated within
  // one process.
  void SetUp() override { testsupport::registerTestRecords(); }
};

// A change to the root's "list" and "map" fields, applied to the stored collections and to the
// expected ones alike.
struct Step {
  const char* name;
  // Called twice per step, first on the stored collections and then on the expected ones. It must
  // depend on nothing but its two arguments, or the two sides drift apart.
  std::function<void(ValueList&, ValueMap&)> change;
};

TEST_F(StoreChunksTest, BigListAndMapRoundTripExactlyThroughEveryKindOfChange) {
  // The order matters, since each step works on what the one before it left. The list goes from
  // 1000 entries to 1005, 703, 704, 703, 100, 700 and finally 3700.
  const std::vector<Step> steps = {
      {"first write",
       [](ValueList& l, ValueMap& m) {
         for (int i = 0; i < 1000; ++i) l.append(mixed(i));
         for (int i = 0; i < 1000; ++i) m.set(text("k", i), mixed(i));
       }},
      {"insert in the middle",
       [](ValueList& l, ValueMap& m) {
         // Each insertion goes to index 500 and pushes the earlier ones back, so the fifth text
         // ends up at 500 and the first at 504.
         for (int i = 0; i < 5; ++i) l.insert(500, Value(text("new", i)));
         m.set("k500", Value("replaced"));
         m.set("added", counter(-1));
       }},
      {"same value, other kind",  // 1 == true as values, but they are stored differently
       [](ValueList& l, ValueMap& m) {
         l.at(1) = Value(true);
         l.at(2) = Value(3);  // was 2.5
         m.set("k1", Value(1.0));
       }},
      {"delete a stretch and the ends",
       [](ValueList& l, ValueMap& m) {
         // The stretch is erased through items(), the mutable reference after which the change
         // window claims nothing. The two pops use the list's own operations.
         l.items().erase(l.items().begin() + 100, l.items().begin() + 400);
         l.pop(0);
         l.pop(-1);
         for (int i = 200; i < 500; ++i) m.erase(text("k", i));
       }},
      {"a nested list makes the list inline",
       [](ValueList& l, ValueMap&) {
         // The next step pops index 10 again, so the nested list is present for exactly one commit
         // and the list is otherwise the same before and after it.
         l.insert(10, Value::newList({1, 2}));
       }},
      {"and chunked again without it", [](ValueList& l, ValueMap&) { l.pop(10); }},
      {"shrink below the threshold",
       [](ValueList& l, ValueMap& m) {
         l.items().resize(100);
         while (m.size() > 50) m.erase(m.entries().back().first);
       }},
      {"grow above it again",
       [](ValueList& l, ValueMap& m) {
         // i + 7 shifts the kinds against the first write: index 100 receives mixed(7), the
         // integer 7, where that position would have started with mixed(100).
         for (int i = 0; i < 600; ++i) l.append(mixed(i + 7));
         for (int i = 0; i < 600; ++i) m.set(text("g", i), mixed(i + 7));
       }},
      {"append many", [](ValueList& l, ValueMap&) {
         for (int i = 0; i < 3000; ++i) l.append(Value(text("z", i)));
       }}};

  // Reopening makes each step start from what was read back from the file. A single session makes
  // each commit build on what the connection kept from the commit before. Both paths must end with
  // the same content.
  for (bool reopenEachStep : {true, false}) {
    SCOPED_TRACE(reopenEachStep ? "reopened after each step" : "one session");
    const std::string path = testsupport::freshStorePath("roundtrip.db");
    ValueList expectedList;
    ValueMap expectedMap;
    std::unique_ptr<Connection> conn;
    MutexLock lock(storeMutex());
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      if (!conn) conn = openStore(path);
      auto root = conn->root();
      // True only for the first step. Later steps, also after a reopen, find the collections in
      // the root and edit those.
      if (!root->has_key("list")) {
        Value list = Value::newList();
        root->setItem("list", list);
        root->setItem("same list", list);  // shared within the record: one object after a reload
        root->setItem("map", Value::newMap());
      }
      step.change(*root->getItem("list").asList(), *root->getItem("map").asMap());
      // Expected values: the records are the stored objects themselves, so compare by shape.
      step.change(expectedList, expectedMap);
      // The collections were edited in place, without a setItem on the root, so the root is marked
      // by hand before the commit.
      root->markChanged();
      conn->commit();
      if (reopenEachStep) conn.reset();
    }
    // The final comparison must read the file. Without this reset, the single session run would
    // compare the objects it still holds in memory.
    conn.reset();
    conn = openStore(path);
    auto root = conn->root();
    EXPECT_EQ(shape(root->getItem("list")), shape(Value(std::make_shared<ValueList>(expectedList))));
    EXPECT_EQ(shape(root->getItem("map")), shape(Value(expectedMap.copy())));
    // Compares pointers, not contents: two equal but separate lists would fail here.
    EXPECT_EQ(root->getItem("list").asList(), root->getItem("same list").asList());
    conn.reset();
    // Shows that chunks were in use at all. Had both collections been stored inline, the
    // comparisons above would pass without testing any chunk. The connection is closed first
    // because the helper opens the file itself.
    EXPECT_GT(chunkIdsIn(path).size(), 0u);
  }
}

TEST_F(StoreChunksTest, RandomSmallEditsRoundTripExactly) {
  // Small edits at random places meet every position relative to the chunk boundaries: the first and
  // last entry of a chunk, both ends of the collection, runs crossing a boundary.
  const std::string path = testsupport::freshStorePath("random.db");
  // With a fixed seed the standard defines the exact sequence of this generator, so a failing op
  // number comes back on the next run. The plain remainder in below() keeps that true on every
  // platform, but needs n above zero.
  std::mt19937 rng(7);
  auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  ValueList expectedList;
  ValueMap expectedMap;
  // Declared before the connection, so it is destroyed after it: the connection is closed while
  // the store lock is still held.
  MutexLock lock(storeMutex());
  auto conn = openStore(path);
  conn->root()->setItem("list", Value::newList());
  conn->root()->setItem("map", Value::newMap());
  for (int i = 0; i < 600; ++i) {
    for (ValueList* l : {conn->root()->getItem("list").asList().get(), &expectedList}) l->append(mixed(i));
    for (ValueMap* m : {conn->root()->getItem("map").asMap().get(), &expectedMap})
      m->set(text("k", i), mixed(i));
  }
  conn->commit();
  for (int op = 0; op < 200; ++op) {
    // Fetched anew in each round, because the connection is closed and reopened at the end of the
    // loop and the old objects no longer belong to it.
    ValueList& list = *conn->root()->getItem("list").asList();
    ValueMap& map = *conn->root()->getItem("map").asMap();
    // The list cannot be empty here: one operation adds an entry, another removes at most count
    // entries and appends count, and the rest keep the size. It never falls below 600.
    const size_t at = below(list.size());
    const size_t count = 1 + below(40);
    switch (op % 4) {
      case 0:
        for (ValueList* l : {&list, &expectedList}) l->insert(static_cast<int64_t>(at), mixed(op));
        break;
      case 1: {
        // Cut off at the end of the list. With 600 entries, at = 590 and count = 30, ten entries
        // are removed and thirty appended, which leaves 620.
        const auto removed = static_cast<std::ptrdiff_t>(std::min(count, list.size() - at));
        for (ValueList* l : {&list, &expectedList}) {
          auto first = l->items().begin() + static_cast<std::ptrdiff_t>(at);
          l->items().erase(first, first + removed);
        }
        for (ValueList* l : {&list, &expectedList})
          for (size_t i = 0; i < count; ++i) l->append(mixed(op + static_cast<int>(i)));
        break;
      }
      case 2:  // a run replaced in place
        // The run is zero to seven entries long and stops at the end of the list. A length of zero
        // changes nothing, yet the root is still marked and committed.
        for (ValueList* l : {&list, &expectedList})
          for (size_t i = at; i < std::min(at + count % 8, list.size()); ++i)
            l->at(static_cast<int64_t>(i)) = mixed(op + 1);
        break;
      default: {
        // The key is copied out, since erasing its entry ends the life of the original. Both maps
        // hold the same keys in the same order, so an index names the same entry in either.
        const Value key = map.entries()[below(map.size())].first;
        for (ValueMap* m : {&map, &expectedMap}) {
          m->erase(key);
          m->set(text("n", op), mixed(op));
          // at was drawn for the list, which may be longer than the map, hence the remainder. This
          // replaces the value of an existing key, while the line before adds a key at the end.
          m->set(m->entries()[at % m->size()].first, mixed(op + 3));
        }
      }
    }
    conn->root()->markChanged();
    conn->commit();
    // Checked at once: a later commit would mend a chunk this one left stale, unseen.
    {
      SCOPED_TRACE(op);
      // The old connection is closed before the file is opened again, so the comparison sees only
      // what the commit wrote. The assertions stop at the first difference, because later rounds
      // build on this state.
      conn.reset();
      conn = openStore(path);
      ASSERT_EQ(shape(conn->root()->getItem("list")),
                shape(Value(std::make_shared<ValueList>(expectedList))));
      ASSERT_EQ(shape(conn->root()->getItem("map")), shape(Value(expectedMap.copy())));
    }
  }
}

// The change window of a list or map never claims an entry unchanged that changed: after random
// edits through every tracked operation, the claimed head and tail match the entries of the mark.
TEST_F(StoreChunksTest, ChangeWindowNeverClaimsAChangedEntryUnchanged) {
  // Works on collections in memory alone, without a store, so the window's claims are checked
  // directly instead of through what a commit writes.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ValueList list;
    ValueMap map;
    for (int i = 0; i < 40; ++i) {
      list.append(i);
      map.set(i, i);
    }
    // The mark is an arbitrary number other than 0, which is what mark() returns once the window
    // claims nothing. Edits from here on must shrink the claimed head and tail.
    list.markUnchanged(7);
    map.markUnchanged(7);
    // Goes through the const overload, because asking for the mutable reference would void the
    // window before any edit was made. The entries are copied, so later edits leave them alone.
    const std::vector<Value> listBefore = std::as_const(list).items();
    const std::vector<ValueMap::Entry> mapBefore = map.entries();
    // The bound is drawn again at each check. The first edit always runs and a fifth never does,
    // so a round has between one and four edits.
    for (int edit = 0; edit < 1 + static_cast<int>(rng() % 4); ++edit) {
      // Ranges from 0 up to and including the size, so an insertion can land behind the last
      // entry, and an emptied list still gives a valid divisor.
      const auto at = static_cast<int64_t>(rng() % (list.size() + 1));
      switch (rng() % 8) {
        case 0:
          list.append(1000 + round);
          break;
        case 1:
          list.insert(at, 2000 + round);
          break;
        case 2:
          if (!list.empty()) list.pop(at % static_cast<int64_t>(list.size()));
          break;
        case 3:
          if (list.contains(Value(at))) list.remove(Value(at));
          break;
        case 4:
          map.set(at, 3000 + round);  // replaces, or adds at the end
          break;
        case 5:
          map.erase(at);
          break;
        case 6:
          // For at = 1 an untouched entry holds the integer 1, which equals true as a value. The
          // window must still count it as changed, as the shapes differ.
          map.set(Value(at + 0.0), Value(true));  // 3.0 is the key 3
          break;
        default:
          // Rare on purpose, about one edit in eighty, because after a clear there is little left
          // for the other operations to work on.
          if (rng() % 10 == 0) {
            list.clear();
            map.clear();
          }
      }
    }
    const ChangeWindow& lw = list.changes();
    ASSERT_EQ(lw.mark(), 7u);
    const auto& now = std::as_const(list).items();
    // Checks only that the window does not claim too much; a smaller claim passes. After inserting
    // 9 at index 1 of [0, 1, 2, 3], a head of up to 1 and a tail of up to 3 are right. The claims
    // are clamped to both lengths to keep the indexes in range.
    for (size_t i = 0; i < std::min({lw.head(), now.size(), listBefore.size()}); ++i)
      ASSERT_EQ(shape(now[i]), shape(listBefore[i])) << i;
    for (size_t i = 0; i < std::min({lw.tail(), now.size(), listBefore.size()}); ++i)
      ASSERT_EQ(shape(now[now.size() - 1 - i]), shape(listBefore[listBefore.size() - 1 - i])) << i;
    const ChangeWindow& mw = map.changes();
    const auto& entries = map.entries();
    for (size_t i = 0; i < std::min({mw.head(), entries.size(), mapBefore.size()}); ++i)
      ASSERT_EQ(shape(entries[i].first) + shape(entries[i].second),
                shape(mapBefore[i].first) + shape(mapBefore[i].second));
    // Counted from the end, so that entries which merely moved because of an insertion or removal
    // further forward are compared with their old selves.
    for (size_t i = 0; i < std::min({mw.tail(), entries.size(), mapBefore.size()}); ++i) {
      const auto& a = entries[entries.size() - 1 - i];
      const auto& b = mapBefore[mapBefore.size() - 1 - i];
      ASSERT_EQ(shape(a.first) + shape(a.second), shape(b.first) + shape(b.second));
    }
  }
  // A mutable reference handed out may be written at any later time: from then on nothing is claimed.
  ValueList list{std::vector<Value>{1, 2, 3}};
  list.markUnchanged(9);
  std::vector<Value>& items = list.items();
  // A new mark does not bring the claims back: the reference is still out, and the write below
  // goes past the list's own methods, where the window cannot see it.
  list.markUnchanged(10);
  items[0] = 5;
  EXPECT_EQ(list.changes().head(), 0u);
  EXPECT_EQ(list.changes().tail(), 0u);
  EXPECT_EQ(list.changes().mark(), 0u);  // so the store compares entries instead
}

TEST_F(StoreChunksTest, ListWrittenThroughAReferenceTakenBeforeAnEarlierCommitIsStoredWhole) {
  const std::string path = testsupport::freshStorePath("reference.db");
  MutexLock lock(storeMutex());
  {
    auto conn = openStore(path);
    auto list = std::make_shared<ValueList>();
    for (int i = 0; i < 1000; ++i) list->append(i);
    conn->root()->setItem("list", list);
    conn->commit();
  }
  {
    auto conn = openStore(path);
    // The reference stays valid throughout the session, since the root's field keeps the list
    // alive and nothing here replaces it.
    std::vector<Value>& items = conn->root()->getItem("list").asList()->items();
    items[500] = Value("first");
    conn->root()->markChanged();
    conn->commit();
    // The first commit has already stored entry 10. If it had started a new window that trusted
    // the list to report its changes, the second commit would take this entry as unchanged and
    // leave the old value in the file.
    items[10] = Value("second");  // after the commit, through the same reference
    conn->root()->markChanged();
    conn->commit();
  }
  auto conn = openStore(path);
  const ValueList& list = *conn->root()->getItem("list").asList();
  EXPECT_EQ(list.at(500), Value("first"));
  EXPECT_EQ(list.at(10), Value("second"));
  EXPECT_EQ(list.at(11), Value(11));
}

TEST_F(StoreChunksTest, CommitWritesOnlyTheChunksThatChanged) {
  const std::string path = testsupport::freshStorePath("changed.db");
  MutexLock lock(storeMutex());
  std::vector<std::string> names;
  // Only even numbers are used, which leaves a gap between neighbours: 110001 fits between the
  // 110000 at index 5000 and the 110002 at index 5001.
  for (int i = 0; i < 10000; ++i) names.push_back(text("name", 100000 + 2 * i));
  {
    auto conn = openStore(path);
    auto list = std::make_shared<ValueList>();
    auto map = std::make_shared<ValueMap>();
    for (const auto& name : names) {
      list->append(name);
      map->set(name, counter(1));
    }
    conn->root()->setItem("names", list);
    conn->root()->setItem("book", map);
    conn->root()->setItem("small", 0);
    conn->commit();
  }
  const std::set<int64_t> before = chunkIdsIn(path);
  // The limits below say something only if the collections are spread over far more chunks than a
  // change may replace.
  ASSERT_GT(before.size(), 200u);

  struct Case {
    const char* name;
    std::function<void(PersistentMap&)> change;
    size_t maxReplaced;  // chunks deleted, and at most this many written, over two commits
  };
  const std::vector<Case> cases = {
      {"another field only", [](PersistentMap& root) { root.setItem("small", 1); }, 0},
      {"a name in the middle and an added contact",
       [](PersistentMap& root) {
         // Applied twice, this puts the same text at 5001 two times, while "zz" is added by the
         // first commit and only given a new record by the second.
         ValueList& list = *root.getItem("names").asList();
         list.insert(5001, Value(text("name", 100000 + 2 * 5000 + 1)));
         root.getItem("book").asMap()->set("zz", counter(2));
         root.markChanged();
       },
       6},
      {"a name removed near the front and a value replaced near the end",
       [](PersistentMap& root) {
         root.getItem("names").asList()->pop(20);
         root.getItem("book").asMap()->set(Value(text("name", 100000 + 2 * 9000)), counter(3));
         root.markChanged();
       },
       6},
  };
  std::set<int64_t> last = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Two commits in one session: the second one must start from the layout the first one wrote.
      auto conn = openStore(path);
      c.change(*conn->root());
      conn->commit();
      c.change(*conn->root());
      conn->commit();
    }
    const std::set<int64_t> now = chunkIdsIn(path);
    size_t added = 0;
    size_t removed = 0;
    // Compares ids alone, so a chunk rewritten under its old id counts as neither added nor
    // removed. The next test compares the row data as well.
    for (int64_t id : now) added += last.count(id) == 0;
    for (int64_t id : last) removed += now.count(id) == 0;
    EXPECT_LE(added, 2 * c.maxReplaced);
    EXPECT_LE(removed, 2 * c.maxReplaced);
    // The record's own row holds chunk ids, not the collections.
    EXPECT_LT(queryInt(path, "SELECT length(data) FROM records WHERE oid = 1"), 8 * 1024);
    // Each case is measured against the file the case before it left, not against the first
    // commit.
    last = now;
  }
  auto conn = openStore(path);
  ValueList& list = *conn->root()->getItem("names").asList();
  // Two insertions at 5001, then two removals before them.
  EXPECT_EQ(list.size(), 10000u);
  // The insertions stood at 5001 and 5002. The two pops at index 20 moved them down to 4999 and
  // 5000, and the old entry 5001 back from 5003 to its own index.
  EXPECT_EQ(list.at(4999), Value(text("name", 100000 + 2 * 5000 + 1)));
  EXPECT_EQ(list.at(5000), Value(text("name", 100000 + 2 * 5000 + 1)));
  EXPECT_EQ(list.at(5001), Value(names[5001]));
  EXPECT_EQ(conn->root()->getItem("book").asMap()->size(), 10001u);
}

// Every row of a closed store file: "r<oid>" for a record row, "c<id>" for a chunk row -> its data.
std::map<std::string, std::string> rowsIn(const std::string& path) {
  SqliteDb db(path, false);
  std::map<std::string, std::string> rows;
  // The prefix keeps the two tables apart in one map, since a record and a chunk may have the same
  // number: "r1" and "c1".
  for (const auto& [prefix, sql] : {std::pair<std::string, const char*>{"r", "SELECT oid, data FROM records"},
                                    {"c", "SELECT id, data FROM chunks"}}) {
    SqliteStmt select(db, sql);
    while (select.step())
      rows.emplace(prefix + std::to_string(select.columnInt64(0)), std::string(select.columnBlob(1)));
  }
  return rows;
}

// The rows one commit wrote, by table: added, changed in place, removed.
struct Rewritten {
  // Takes record rows that were added, changed or removed together, while chunk rows are counted
  // apart by kind of change.
  int records = 0;
  int chunksAdded = 0;
  int chunksChanged = 0;
  int chunksRemoved = 0;
};

Rewritten rewritten(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  // Compares contents, so a row written again with the same bytes does not count. From r1, c1, c2
  // to a changed r1, the same c1 and a new c3, the result is one record, one chunk added and one
  // removed.
  Rewritten out;
  for (const auto& [name, data] : after) {
    auto it = before.find(name);
    const bool chunk = name[0] == 'c';
    if (it == before.end()) {
      ++(chunk ? out.chunksAdded : out.records);
    } else if (it->second != data) {
      ++(chunk ? out.chunksChanged : out.records);
    }
  }
  for (const auto& [name, data] : before)
    if (after.count(name) == 0) ++(name[0] == 'c' ? out.chunksRemoved : out.records);
  return out;
}

TEST_F(StoreChunksTest, CommitRewritesOneChunkRowForOneChangedEntry) {
  const std::string path = testsupport::freshStorePath("rewrites.db");
  MutexLock lock(storeMutex());
  {
    auto conn = openStore(path);
    auto list = std::make_shared<ValueList>();
    auto map = std::make_shared<ValueMap>();
    for (int i = 0; i < 10000; ++i) {
      list->append(text("name", 100000 + 2 * i));
      // The values are texts, not records. No change below adds a record row, so the record count
      // can only come from the root's own row.
      map->set(text("name", 100000 + 2 * i), Value(text("contact", i)));
    }
    conn->root()->setItem("names", list);
    conn->root()->setItem("book", map);
    conn->root()->setItem("small", 0);
    conn->commit();
  }

  struct Case {
    const char* name;
    std::function<void(PersistentMap&, int round)> change;
    bool sameCuts;  // the change cannot move a chunk boundary: exactly one chunk row is rewritten
  };
  const std::vector<Case> cases = {
      {"a map value replaced",
       [](PersistentMap& root, int round) {
         root.getItem("book").asMap()->set(text("name", 100000 + 2 * (50 * round)), text("x", round));
       },
       true},
      {"a list entry replaced",
       [](PersistentMap& root, int round) {
         // Keeps the names in order: in round 3, entry 150 goes from 100300 to 100301, still below
         // the 100302 that follows it.
         root.getItem("names").asList()->at(50 * round) = Value(text("name", 100001 + 100 * round));
       },
       false},
      {"a name inserted in the middle",
       [](PersistentMap& root, int round) {
         root.getItem("names").asList()->insert(3000 + 20 * round, Value(text("name", 106001 + 40 * round)));
       },
       false},
      {"a name removed",
       [](PersistentMap& root, int round) { root.getItem("names").asList()->pop(8000 - round); }, false},
      // One at a time, as an import adds its contacts: each commit continues the last chunk or starts
      // one of its own, and never rewrites a chunk before it.
      {"an entry appended to the map",
       [](PersistentMap& root, int round) { root.getItem("book").asMap()->set(text("added", round), "y"); },
       false},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      // Taken while no connection is open, and each round has a session with a single commit, so
      // the difference between the two snapshots is the work of that commit.
      const auto before = rowsIn(path);
      {
        auto conn = openStore(path);
        c.change(*conn->root(), round);
        conn->root()->markChanged();
        conn->commit();
      }
      const Rewritten w = rewritten(before, rowsIn(path));
      const bool sameChunks = w.chunksAdded == 0 && w.chunksRemoved == 0;
      // The chunk around the change, cut again: at most a split in two, or three with a neighbour.
      EXPECT_GE(w.chunksChanged + w.chunksAdded, 1);
      EXPECT_LE(w.chunksChanged + w.chunksAdded, 3);
      EXPECT_LE(w.chunksRemoved, 1);
      // The record's row names the chunks: rewritten only when their list changed.
      EXPECT_EQ(w.records, sameChunks ? 0 : 1);
      if (c.sameCuts) {
        EXPECT_EQ(w.chunksChanged, 1);
        EXPECT_TRUE(sameChunks);
      }
    }
  }
  {
    SCOPED_TRACE("another field only");
    const auto before = rowsIn(path);
    {
      auto conn = openStore(path);
      conn->root()->setItem("small", 1);
      conn->commit();
    }
    const Rewritten w = rewritten(before, rowsIn(path));
    EXPECT_EQ(w.records, 1);
    EXPECT_EQ(w.chunksAdded + w.chunksChanged + w.chunksRemoved, 0);
  }
  auto conn = openStore(path);
  EXPECT_EQ(conn->root()->getItem("book").asMap()->size(), 10012u);
  EXPECT_EQ(conn->root()->getItem("book").asMap()->get(text("added", 11)), Value("y"));
  // The twelve insertions and the twelve removals cancel out.
  EXPECT_EQ(conn->root()->getItem("names").asList()->size(), 10000u);
}

TEST_F(StoreChunksTest, PackKeepsRecordsReachedThroughChunksAndDropsChunksOfUnreachableRecords) {
  const std::string path = testsupport::freshStorePath("pack.db");
  {
    MutexLock lock(storeMutex());
    auto conn = openStore(path);
    auto holder = std::make_shared<testsupport::Entry>();
    auto dropped = std::make_shared<testsupport::Entry>();
    for (int i = 0; i < 600; ++i) {
      holder->get("members").asList()->append(counter(i));
      // Both lists get 600 records of their own, so dropping one holder leaves 600 counters that
      // nothing else refers to.
      dropped->get("members").asList()->append(counter(-i));
    }
    holder->markChanged();
    dropped->markChanged();
    conn->root()->setItem("holder", holder);
    conn->root()->setItem("dropped", dropped);
    conn->commit();
    // Only cuts the link. The rows of the dropped entry stay in the file, as the count of 1203
    // records below shows, until the pack removes them.
    conn->root()->setItem("dropped", Value());
    conn->commit();
  }
  const int64_t chunksBefore = queryInt(path, "SELECT count(*) FROM chunks");
  EXPECT_EQ(queryInt(path, "SELECT count(*) FROM records"), 1 + 2 + 1200);
  {
    MutexLock lock(storeMutex());
    auto conn = openStore(path);
    conn->database().pack();
    // The packed store goes on committing to the kept chunks.
    auto holder = conn->root()->getItem("holder").as<testsupport::Entry>();
    holder->get("members").asList()->insert(300, counter(1000));
    holder->markChanged();
    conn->commit();
  }
  // The root, the holder, its 600 counters and the one inserted after the pack.
  EXPECT_EQ(queryInt(path, "SELECT count(*) FROM records"), 1 + 1 + 601);
  // The two lists were of like size, so about half of the chunks should remain. The limit of two
  // thirds leaves room for the chunks that the later insertion adds.
  EXPECT_LT(queryInt(path, "SELECT count(*) FROM chunks"), chunksBefore * 2 / 3);
  MutexLock lock(storeMutex());
  auto conn = openStore(path);
  ListPtr members = conn->root()->getItem("holder").as<testsupport::Entry>()->get("members").asList();
  ASSERT_EQ(members->size(), 601u);
  for (int i = 0; i < 601; ++i)
    EXPECT_EQ(members->at(i).as<Counter>()->get("n"), Value(i < 300 ? i : i == 300 ? 1000 : i - 1));
}

TEST_F(StoreChunksTest, MissingOrDamagedChunkRefusesTheFileAndLeavesItUntouched) {
  const std::vector<std::pair<const char*, const char*>> damage = {
      {"missing", "DELETE FROM chunks WHERE id = (SELECT min(id) FROM chunks)"},
      {"not a chunk", "UPDATE chunks SET data = x'c0' WHERE id = (SELECT min(id) FROM chunks)"},
      {"nested list", "UPDATE chunks SET data = x'9191c0' WHERE id = (SELECT min(id) FROM chunks)"},
  };
  for (const auto& [name, sql] : damage) {
    SCOPED_TRACE(name);
    const std::string path = testsupport::freshStorePath("damaged.db");
    {
      MutexLock lock(storeMutex());
      auto conn = openStore(path);
      auto list = std::make_shared<ValueList>();
      // Must be long enough to be stored in chunks. With an empty chunks table the statements
      // above would damage nothing, and the open below would not throw.
      for (int i = 0; i < 400; ++i) list->append(i);
      conn->root()->setItem("list", list);
      conn->commit();
    }
    {
      SqliteDb db(path, false);
      db.exec(sql);
      // Moves the damage from the write-ahead log into the main file and empties the log. The
      // bytes read next then hold the damaged state, and no leftover log can change the file at
      // the next open.
      db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const std::string bytes = testsupport::readFileBytes(path);
    MutexLock lock(storeMutex());
    // The refusal comes from the open itself, before any field is read.
    EXPECT_THROW(openStore(path), IOError);
    EXPECT_EQ(testsupport::readFileBytes(path), bytes);
  }
}

TEST_F(StoreChunksTest, FileOfThePreviousFormatOpensAndIsUpgraded) {
  const std::string path = testsupport::freshStorePath("v1.db");
  // A store as the previous format wrote it: no chunks table, a big list inline in the root row.
  Value list = Value::newList();
  for (int i = 0; i < 500; ++i) list.asList()->append(text("v", i));
  {
    SqliteDb db(path, true);
    // The page size comes first because SQLite applies it only to a database that has no content
    // yet.
    db.exec("PRAGMA page_size=4096; PRAGMA application_id=" + std::to_string(kStoreApplicationId) +
            "; PRAGMA user_version=1;");
    db.exec("CREATE TABLE records(oid INTEGER PRIMARY KEY, class TEXT NOT NULL, data BLOB NOT NULL)");
    SqliteStmt insert(db, "INSERT INTO records(oid, class, data) VALUES(1, ?1, ?2)");
    insert.bindText(1, PersistentMap::kClassName);
    // The callback supplies the number for a record met while encoding. This list holds only
    // texts, so its result does not end up in the data.
    std::string data = codec::encodeFields(std::vector<Record::Field>{{FieldName("list"), list}},
                                           [](const RecordPtr&) -> uint64_t { return 0; });
    insert.bindBlob(2, data);
    insert.step();
    insert.reset();
    // SQLite answers with the mode now in force, not with an error, when it cannot switch, so the
    // answer itself has to be checked.
    ASSERT_EQ(db.queryText("PRAGMA journal_mode=WAL"), "wal");
  }
  {
    MutexLock lock(storeMutex());
    auto conn = openStore(path);
    EXPECT_EQ(conn->root()->getItem("list"), list);
    // The change gives the commit something to write. The version and the chunks are checked only
    // after it, so the test does not say whether the open or the commit upgrades the file.
    conn->root()->getItem("list").asList()->append("more");
    conn->root()->markChanged();
    conn->commit();
  }
  EXPECT_EQ(queryInt(path, "PRAGMA user_version"), 2);
  EXPECT_GT(queryInt(path, "SELECT count(*) FROM chunks"), 0);
  MutexLock lock(storeMutex());
  auto conn = openStore(path);
  // Brings the expected list level with the stored one. It was left alone until now because the
  // comparison after the first open needed the old content.
  list.asList()->append("more");
  EXPECT_EQ(conn->root()->getItem("list"), list);
}

}  // namespace
}  // namespace domivo::odb
