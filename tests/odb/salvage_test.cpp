// Salvage of damaged store files: a store of a family's week (members with their address books, the
// calendar, the lists; the calendar's entries and an address book in chunks) is damaged as the
// store's own tests damage files and by random byte changes, and salvaged. Every record that is
// intact and reachable through intact records comes back as it was; every record such a record
// refers to that did not come back is reported; the new store opens as the service opens it; the
// damaged file is left byte for byte as it was.
#include "odb/salvage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/mutex.h"
#include "odb/store.h"
#include "odb/store_codec.h"
#include "odb/store_file.h"
#include "odb/store_sqlite.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/household/family_data_obj.h"
#include "records/household/user_data.h"
#include "records/lists/category.h"
#include "records/records.h"
#include "testing/calendar_mix.h"
#include "testing/scratch_store.h"
#include "testing/test_records.h"

namespace domivo::odb {
namespace {

namespace fs = std::filesystem;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

// A record as it is stored: data holds the encoded fields, undecoded, so that two rows can be
// compared byte for byte.
struct Row {
  std::string className;
  std::string data;
};
// A store's rows and chunks as SQLite gives them.
struct Rows {
  // Both maps are ordered by key, and the damage cases rely on it when they pick the first, third
  // or last chunk or the second member.
  std::map<uint64_t, Row> records;
  std::map<int64_t, std::string> chunks;
};

// Every row of a file that is not damaged.
Rows readAll(const std::string& path) {
  Rows out;
  SqliteDb db(path, false);
  // Class and data are copied into strings, because SQLite keeps a column's memory valid only
  // until the next step.
  SqliteStmt records(db, "SELECT oid, class, data FROM records");
  while (records.step())
    out.records[static_cast<uint64_t>(records.columnInt64(0))] =
        Row{std::string(records.columnText(1)), std::string(records.columnBlob(2))};
  SqliteStmt chunks(db, "SELECT id, data FROM chunks");
  while (chunks.step()) out.chunks[chunks.columnInt64(0)] = std::string(chunks.columnBlob(1));
  return out;
}

// The rows of a damaged file that a lookup by key still reads, for the keys of original. Reads a
// copy, so that nothing touches the damaged file.
Rows readWhatReads(const std::string& damaged, const Rows& original) {
  const std::string copy = testsupport::freshStorePath("oracle.db");
  writeFileBytes(copy, readFileBytes(damaged));
  // The log has to lie beside the copy under the copy's own name, or SQLite would not apply it and
  // the last commits would seem lost.
  if (fs::exists(damaged + "-wal")) writeFileBytes(copy + "-wal", readFileBytes(damaged + "-wal"));
  Rows out;
  try {
    SqliteDb db(copy, false);
    SqliteStmt record(db, "SELECT class, data FROM records WHERE oid = ?1");
    for (const auto& [oid, row] : original.records) {
      // Caught for each key, so a damaged page costs only the records whose lookup passes through
      // it. One scan of the whole table would end at the first bad page.
      try {
        record.bindInt64(1, static_cast<int64_t>(oid));
        if (record.step())
          out.records[oid] = Row{std::string(record.columnText(0)), std::string(record.columnBlob(1))};
      } catch (const IOError&) {
      }
      // Outside the try, so that it runs after a failed step too: SQLite refuses to bind a
      // statement that has been stepped and not reset.
      record.reset();
    }
    SqliteStmt chunk(db, "SELECT data FROM chunks WHERE id = ?1");
    for (const auto& [id, data] : original.chunks) {
      try {
        chunk.bindInt64(1, id);
        if (chunk.step()) out.chunks[id] = std::string(chunk.columnBlob(0));
      } catch (const IOError&) {
      }
      chunk.reset();
    }
  } catch (const IOError&) {
    // Not even the schema reads: nothing does.
  }
  return out;
}

// Feeds the decoder from chunks already read. It keeps a reference and hands out views into the
// map's strings, so the map must outlive it and every view.
struct MapChunks : codec::ChunkSource {
  const std::map<int64_t, std::string>& data;
  explicit MapChunks(const std::map<int64_t, std::string>& d) : data(d) {}
  std::optional<std::string_view> chunk(int64_t id) override {
    auto it = data.find(id);
    // An absent chunk is reported as nothing, which leaves it to the decoder to deal with the gap.
    if (it == data.end()) return std::nullopt;
    return std::string_view(it->second);
  }
  void loaded(std::string_view, const Value&, const std::vector<Placed>&, std::string_view) override {}
};

// Empties the lists and maps and the fields of every record reachable from root, so that the
// cycles damaged data may make are freed.
void releaseAll(const RecordPtr& root) {
  // Works in two passes, first collecting everything, then emptying it. Emptying while walking
  // would cut off parts not yet visited.
  std::vector<RecordPtr> records{root};
  std::set<const void*> seen{root.get()};
  std::vector<Value> containers;
  // Recurses into lists and maps but only queues records, so a long chain of records does not
  // deepen the call stack. The seen set stops the walk at cycles.
  std::function<void(const Value&)> collect = [&](const Value& v) {
    if (v.isRecord() && seen.insert(v.asRecord().get()).second) records.push_back(v.asRecord());
    if (v.isList() && seen.insert(v.asList().get()).second) {
      containers.push_back(v);
      for (const Value& item : std::as_const(*v.asList())) collect(item);
    }
    if (v.isMap() && seen.insert(v.asMap().get()).second) {
      containers.push_back(v);
      for (const auto& [key, item] : *v.asMap()) collect(item);
    }
  };
  // Goes by index because collect appends to records during the loop, which may move the vector's
  // storage and would invalidate an iterator.
  for (size_t i = 0; i < records.size(); ++i)
    for (const auto& field : records[i]->fields()) collect(field.second);
  // The vector holds a Value for each container, so none of them is freed while another is being
  // cleared.
  for (Value& c : containers) {
    if (c.isList()) c.asList()->clear();
    if (c.isMap()) c.asMap()->clear();
  }
  for (const RecordPtr& r : records) r->replaceFields({});
}

// Writes a value as text for comparison. A record becomes its oid and is not entered, so
// references in a circle do no harm. A list of the string x and record 12 gives [s'x',@12,].
void canonical(const Value& v, std::string& out, int depth) {
  if (depth > codec::kMaxDepth) {
    out += "...";
    return;
  }
  switch (v.kind()) {
    case Value::Kind::Record:
      out += "@" + std::to_string(v.asRecord()->oid());
      return;
    case Value::Kind::List:
      out += "[";
      for (const Value& item : std::as_const(*v.asList())) {
        canonical(item, out, depth + 1);
        out += ",";
      }
      out += "]";
      return;
    case Value::Kind::Map:
      out += "{";
      for (const auto& [key, item] : *v.asMap()) {
        canonical(key, out, depth + 1);
        out += ":";
        canonical(item, out, depth + 1);
        out += ",";
      }
      out += "}";
      return;
    case Value::Kind::String:
      out += "s'" + v.asString() + "'";
      return;
    default:
      // The number of the kind goes in front, so that two values of different kinds that print
      // alike still differ.
      out += std::to_string(static_cast<int>(v.kind())) + ":" + v.str();
  }
}

// A record's class and fields as text, each reference written as the original oid it stands for.
std::string canonicalRow(const Row& row, const std::map<int64_t, std::string>& chunks,
                         const std::function<uint64_t(uint64_t)>& originalOid) {
  // A plain Record takes the fields whatever the row's class is, so the comparison does not depend
  // on what the registered classes do when loaded.
  auto record = std::make_shared<Record>(row.className);
  // Each reference gets an empty record that only carries an oid, so nothing else is loaded. If
  // the salvaged store's record 5 was record 9 in the original, it is written as @9, and the two
  // texts can be equal.
  codec::RecordFor recordFor = [&](uint64_t oid) -> RecordPtr {
    auto r = std::make_shared<Record>("ref");
    r->setOid(originalOid(oid));
    return r;
  };
  MapChunks source(chunks);
  codec::decodeFields(row.data, *record, recordFor, &source);
  std::string out = row.className + "|";
  for (const auto& [name, value] : record->fields()) {
    out += name + "=";
    canonical(value, out, 0);
    out += ";";
  }
  // Must come after the text is built, since it empties the record.
  releaseAll(record);
  return out;
}

Value rec(RecordPtr r) { return Value(std::move(r)); }

// A family's week: two members with address books (Ann's large enough for chunks), the calendar of
// a busy household (its entries in chunks), and the family lists.
void buildFamilyWeek(const std::string& path) {
  MutexLock lock(storeMutex());
  auto conn = openStore(path);
  auto root = conn->root();
  auto ann = records::UserData::newMember("Ann", "Doe");
  // 320 contacts push this address book into chunks; the test of the tool later counts the same
  // 320 in the new store.
  for (int i = 0; i < 320; ++i) {
    const std::string last = testsupport::numbered("Contact", i);
    ann->addressBookObj()->addContact(last + "Ann", std::make_shared<records::Contact>(last, "Ann"));
  }
  auto bob = records::UserData::newMember("Bob", "Doe");
  // Bob's book is kept small beside Ann's, so the week holds address books of both sizes.
  for (const char* name : {"Smith", "Jones", "Baker"})
    bob->addressBookObj()->addContact(std::string(name) + "Bob",
                                      std::make_shared<records::Contact>(name, "Bob"));
  auto lists = std::make_shared<records::Category>();
  lists->addlist("Groceries", rec(std::make_shared<records::CategoryItem>("Groceries", "groc", "", "Ann", "",
                                                                          "Private", "", "No", "Yes")));
  root->setItem("Family", rec(std::make_shared<records::FamilyDataObj>(Value::newList({"Ann", "Bob"}),
                                                                       Value::newList(), Value::newList())));
  root->setItem("Ann", rec(ann));
  root->setItem("Bob", rec(bob));
  root->setItem("Events", rec(testsupport::calendarMix(400)));
  root->setItem("listEvents", rec(lists));
  // A plain text in the root map, with no record behind it. The write-ahead log test changes it to
  // see which commit came back.
  root->setItem("guid", "family-week");
  conn->commit();
}

// What salvageAndCheck hands back for a test's own checks. If the salvage was refused, the report
// keeps its default values and keptIntact is empty.
struct Checked {
  SalvageReport report;
  Rows original;
  std::set<uint64_t> keptIntact;  // intact records reached through intact ones
};

// The oids of the records of a class in a store, in increasing order.
std::vector<uint64_t> oidsOf(const Rows& rows, const std::string& className) {
  std::vector<uint64_t> out;
  for (const auto& [oid, row] : rows.records)
    if (row.className == className) out.push_back(oid);
  return out;
}

// The week is built once for the whole suite, since building it is the slow part; each test
// damages a copy and leaves week_ alone.
class SalvageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The record classes reach for the process connection: it gets a scratch store of its own.
    scratch_ = std::make_unique<testsupport::ScratchStore>("domivo-salvage");
    records::registerRecordClasses();
    week_ = testsupport::freshStorePath("week.db");
    buildFamilyWeek(week_);
  }

  static void TearDownTestSuite() { scratch_.reset(); }

  // A fresh copy of the family's week to damage.
  static std::string weekCopy() {
    // Copying the main file alone is enough, because the connection that built the week is closed
    // by then and SQLite has moved the log into the file.
    const std::string path = testsupport::freshStorePath("damaged.db");
    writeFileBytes(path, readFileBytes(week_));
    return path;
  }

  // Salvages damaged (made from original) into a new file and checks everything the header says.
  static Checked salvageAndCheck(const std::string& original, const std::string& damaged) {
    Checked c;
    c.original = readAll(original);
    const std::string before = readFileBytes(damaged);
    const bool walBefore = fs::exists(damaged + "-wal");
    const std::string target = fs::path(damaged).parent_path() / "salvaged.db";
    // Finds out by plain SQLite lookups what is still readable, independently of the salvage code,
    // so the checks below do not take the report's word for it.
    const Rows readable = readWhatReads(damaged, c.original);
    // Being readable is not enough: class and data must also equal the original's, since changed
    // bytes may still read without an error.
    auto intact = [&](uint64_t oid) {
      auto a = c.original.records.find(oid);
      auto b = readable.records.find(oid);
      return a != c.original.records.end() && b != readable.records.end() &&
             a->second.className == b->second.className && a->second.data == b->second.data;
    };
    auto chunkIntact = [&](int64_t id) {
      auto b = readable.chunks.find(id);
      return b != readable.chunks.end() && b->second == c.original.chunks.at(id);
    };

    try {
      c.report = salvageStore(damaged, target);
    } catch (const IOError& e) {
      // Refusing is allowed only when the root map itself is damaged. Even then no new file may be
      // left and the damaged one must be unchanged.
      EXPECT_FALSE(intact(kRootOid)) << "refused with an intact root map: " << e.text();
      EXPECT_FALSE(fs::exists(target));
      EXPECT_EQ(readFileBytes(damaged), before);
      return c;
    }
    std::ostringstream text;
    printSalvageReport(text, c.report);
    // Puts the printed report into the message of every check that fails below.
    SCOPED_TRACE(text.str());
    EXPECT_EQ(readFileBytes(damaged), before);
    EXPECT_EQ(fs::exists(damaged + "-wal"), walBefore);
    // SQLite makes this file when it opens a store in write-ahead mode, so finding it would mean
    // that the damaged file was opened in place.
    EXPECT_FALSE(fs::exists(damaged + "-shm"));
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(target).parent_path()))
      EXPECT_EQ(e.path().string().find(".salvage-"), std::string::npos) << "work folder left: " << e.path();
    {
      MutexLock lock(storeMutex());
      try {
        auto conn = openStore(target);
        // Damage can leave records that refer to each other in a circle; without this they would
        // never be freed.
        releaseAll(conn->root());
      } catch (const IOError& e) {
        ADD_FAILURE() << "the salvaged store does not open: " << e.text();
      }
    }
    const Rows salvaged = readAll(target);

    // The salvage gives records new oids, so both directions are needed: newOid tells whether an
    // original record was kept, oldOid turns a salvaged reference back into the original's.
    std::map<uint64_t, uint64_t> newOid;
    std::map<uint64_t, uint64_t> oldOid;
    for (const auto& [from, to] : c.report.keptOids) {
      newOid[from] = to;
      oldOid[to] = from;
    }
    std::set<uint64_t> reported;
    // A loss with a chunk id concerns a piece of a record and not the record, so it does not count
    // as a report of that oid.
    for (const auto& loss : c.report.losses)
      if (loss.chunk == 0) reported.insert(loss.oid);

    // The original's graph, walked through intact records and intact chunks only.
    std::deque<uint64_t> queue;
    std::set<uint64_t> seen{kRootOid};
    // If the root map is not intact, the walk finds nothing and demands nothing.
    if (intact(kRootOid)) queue.push_back(kRootOid);
    while (!queue.empty()) {
      const uint64_t oid = queue.front();
      queue.pop_front();
      c.keptIntact.insert(oid);
      // Rows are taken from the original, so the walk follows the references the family had and
      // not those the salvage wrote.
      const Row& row = c.original.records.at(oid);
      std::vector<uint64_t> refs;
      std::vector<int64_t> chunkIds;
      codec::collectReferences(row.data, refs, &chunkIds);
      // References inside a damaged chunk are not collected, so records reachable only through it
      // are neither demanded nor expected in the report.
      bool chunksIntact = true;
      for (int64_t id : chunkIds) {
        if (chunkIntact(id)) {
          codec::collectChunkReferences(c.original.chunks.at(id), refs);
        } else {
          chunksIntact = false;
        }
      }
      // Holds even if one of the record's chunks is damaged: losing a chunk must not cost the
      // record that names it.
      EXPECT_TRUE(newOid.count(oid)) << "intact record " << oid << " (" << row.className << ") not kept";
      bool refsKept = true;
      for (uint64_t ref : refs) {
        if (newOid.count(ref) == 0) {
          refsKept = false;
          // What an intact record refers to comes back or is reported.
          EXPECT_TRUE(reported.count(ref)) << "record " << ref << " neither kept nor reported";
        }
        // Stands after the check above, so a lost record is looked up in the report for each
        // record that refers to it, yet walked at most once.
        if (!seen.insert(ref).second) continue;
        // The walk ends at a damaged record. What hangs only from it cannot be found from intact
        // data.
        if (intact(ref)) queue.push_back(ref);
      }
      // Fields are compared only if nothing below the record is missing, since a record that lost
      // a reference or a chunk is bound to differ.
      if (chunksIntact && refsKept && newOid.count(oid)) {
        // An oid the report does not know becomes 0, so a reference to a record from nowhere shows
        // up as a difference.
        auto back = [&](uint64_t o) { return oldOid.count(o) ? oldOid.at(o) : 0; };
        EXPECT_EQ(canonicalRow(salvaged.records.at(newOid.at(oid)), salvaged.chunks, back),
                  canonicalRow(row, c.original.chunks, [](uint64_t o) { return o; }))
            << "record " << oid << " (" << row.className << ") changed";
      }
    }
    if (c.report.complete()) {
      EXPECT_TRUE(c.report.losses.empty());
    }
    return c;
  }

  static std::unique_ptr<testsupport::ScratchStore> scratch_;
  static std::string week_;
};

std::unique_ptr<testsupport::ScratchStore> SalvageTest::scratch_;
std::string SalvageTest::week_;

void sql(const std::string& path, const std::string& statements) {
  SqliteDb db(path, false);
  db.exec(statements);
  // Moves the change from the log into the main file and empties the log, because callers go on to
  // read or copy the bytes of the main file alone.
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void overwrite(const std::string& path, size_t offset, const std::string& bytes) {
  std::string content = readFileBytes(path);
  // On failure this returns before anything is written. The replacement is as long as what it
  // replaces, so the file keeps its size.
  ASSERT_LE(offset + bytes.size(), content.size());
  content.replace(offset, bytes.size(), bytes);
  writeFileBytes(path, content);
}

// The oid of the n-th calendar entry record (the classes the calendar mix makes).
uint64_t entryOid(const Rows& rows, size_t n) {
  // Sorted across the classes, so neighbouring n give neighbouring oids whatever their class. n
  // wraps round at the end; rows must hold at least one entry.
  std::vector<uint64_t> entries;
  for (const char* cls : {"RepeatingEntryObj", "SimpleEntryObj", "ChoreObj", "ListMakerItem", "Journal"}) {
    std::vector<uint64_t> of = oidsOf(rows, cls);
    entries.insert(entries.end(), of.begin(), of.end());
  }
  std::sort(entries.begin(), entries.end());
  return entries.at(n % entries.size());
}

// A record holding a chunked map of two chunks or more, and the ids of its chunks.
std::pair<uint64_t, std::vector<int64_t>> chunkedMap(const Rows& rows) {
  for (const auto& [oid, row] : rows.records) {
    std::vector<uint64_t> refs;
    std::vector<int64_t> chunkIds;
    codec::collectReferences(row.data, refs, &chunkIds);
    // Judges by the first byte of the first chunk: 0x80 to 0x8f or 0xde counts as a map. Without
    // chunks it is 0, and the size test below fails anyway.
    const auto first = chunkIds.empty() ? 0 : static_cast<unsigned char>(rows.chunks.at(chunkIds[0])[0]);
    if (chunkIds.size() >= 2 && ((first & 0xf0) == 0x80 || first == 0xde)) return {oid, chunkIds};
  }
  // Nothing found gives oid 0 and no ids, so callers check the number of ids first.
  return {};
}

// Lower-case hex for an SQL blob literal: the byte 0xc0 becomes "c0". Reading the bytes as
// unsigned keeps those above 0x7f from giving a negative index.
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char ch : bytes) {
    hex += digits[ch >> 4];
    hex += digits[ch & 15];
  }
  return hex;
}

// Eight bytes, the highest first, as chunk ids stand in a record's data: 258 becomes six zero
// bytes, then 01 and 02.
std::string bigEndian(int64_t id) {
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i, id >>= 8) out[i] = static_cast<char>(id & 0xff);
  return out;
}

// An oid of 0 accepts any record, but the chunk has to match exactly, so the default finds only
// losses of whole records.
bool hasLoss(const SalvageReport& r, const std::string& rootKey, uint64_t oid, int64_t chunk = 0) {
  return std::any_of(r.losses.begin(), r.losses.end(), [&](const SalvageReport::Loss& l) {
    return l.rootKey == rootKey && (oid == 0 || l.oid == oid) && l.chunk == chunk;
  });
}

TEST_F(SalvageTest, IntactStoreComesBackWhole) {
  const std::string path = weekCopy();
  Checked c = salvageAndCheck(week_, path);
  EXPECT_TRUE(c.report.complete());
  EXPECT_EQ(c.report.recordsKept, c.original.records.size());
  // The walk reached as many records as the store holds, so the field by field comparison left
  // none out.
  EXPECT_EQ(c.keptIntact.size(), c.original.records.size());
  EXPECT_GT(c.original.chunks.size(), 4u);  // the calendar and Ann's address book are in chunks
}

// The damage of the store's own refusal tests, each made on a copy of the week.
struct DamageCase {
  // Damage and check are kept together, because which record or chunk is hit is known only once
  // the rows are at hand; the function given back remembers it.
  const char* name;
  // Damages path; returns what the report must then hold (checked by the function given back).
  std::function<std::function<void(const SalvageReport&)>(const std::string& path, const Rows& rows)> damage;
};

const std::vector<DamageCase>& damageCases() {
  static const std::vector<DamageCase> cases = {
      {"damaged record data of a member",
       [](const std::string& p, const Rows& rows) {
         // The second member by oid, which is Bob. His row stays and only its data is replaced, so
         // the root still refers to him.
         const uint64_t bob = oidsOf(rows, "UserData").at(1);
         sql(p, "UPDATE records SET data = x'92c0c0' WHERE oid = " + std::to_string(bob));
         return std::function<void(const SalvageReport&)>([bob](const SalvageReport& r) {
           EXPECT_TRUE(hasLoss(r, "Bob", bob));
           EXPECT_FALSE(r.complete());
         });
       }},
      {"missing calendar entry row",
       [](const std::string& p, const Rows& rows) {
         const uint64_t entry = entryOid(rows, 7);
         // The calendar still names this entry, so the report has to place the loss under the root
         // key "Events".
         sql(p, "DELETE FROM records WHERE oid = " + std::to_string(entry));
         return std::function<void(const SalvageReport&)>(
             [entry](const SalvageReport& r) { EXPECT_TRUE(hasLoss(r, "Events", entry)); });
       }},
      {"missing chunk",
       [](const std::string& p, const Rows& rows) {
         const int64_t id = rows.chunks.begin()->first;
         sql(p, "DELETE FROM chunks WHERE id = " + std::to_string(id));
         return std::function<void(const SalvageReport&)>([id](const SalvageReport& r) {
           // Both Ann's address book and the calendar are in chunks, and the lowest id may belong
           // to either.
           EXPECT_TRUE(hasLoss(r, "Ann", 0, id) || hasLoss(r, "Events", 0, id));
         });
       }},
      {"chunk that is not a chunk",
       [](const std::string& p, const Rows& rows) {
         // This chunk's row is still there, unlike in the case before, so it is the content that
         // must be recognised as unusable.
         const int64_t id = std::next(rows.chunks.begin(), 2)->first;
         sql(p, "UPDATE chunks SET data = x'c0' WHERE id = " + std::to_string(id));
         return std::function<void(const SalvageReport&)>([id](const SalvageReport& r) {
           EXPECT_EQ(r.chunksLost, 1u);
           EXPECT_TRUE(hasLoss(r, "Ann", 0, id) || hasLoss(r, "Events", 0, id));
         });
       }},
      {"chunk holding a nested list",
       [](const std::string& p, const Rows& rows) {
         const int64_t id = std::prev(rows.chunks.end())->first;
         sql(p, "UPDATE chunks SET data = x'9191c0' WHERE id = " + std::to_string(id));
         return std::function<void(const SalvageReport&)>(
             [](const SalvageReport& r) { EXPECT_EQ(r.chunksLost, 1u); });
       }},
      {"chunk repeating the keys of the chunk before it",
       [](const std::string& p, const Rows& rows) {
         // The first two chunks of a chunked map: each decodes alone, together they repeat keys.
         const std::vector<int64_t> ids = chunkedMap(rows).second;
         EXPECT_GE(ids.size(), 2u);
         sql(p, "UPDATE chunks SET data = (SELECT data FROM chunks WHERE id = " + std::to_string(ids.at(0)) +
                    ") WHERE id = " + std::to_string(ids.at(1)));
         return std::function<void(const SalvageReport&)>([ids](const SalvageReport& r) {
           EXPECT_EQ(r.chunksLost, 1u);
           // The loss has to be put on the second chunk. The first holds the same keys and comes
           // first, so it stays.
           EXPECT_TRUE(std::any_of(r.losses.begin(), r.losses.end(),
                                   [&](const SalvageReport::Loss& l) { return l.chunk == ids.at(1); }));
         });
       }},
      {"chunked map naming its lost chunk twice",
       [](const std::string& p, const Rows& rows) {
         // The map's second chunk id made its first, whose row is gone: two stand-ins in one field.
         const auto [oid, ids] = chunkedMap(rows);
         EXPECT_GE(ids.size(), 2u);
         std::string data = rows.records.at(oid).data;
         // Finds the place where the two ids stand side by side, 16 bytes in all. The second
         // begins at at + 8, and overwriting it leaves the length of the data unchanged.
         const size_t at = data.find(bigEndian(ids.at(0)) + bigEndian(ids.at(1)));
         EXPECT_NE(at, std::string::npos);
         data.replace(at + 8, 8, bigEndian(ids.at(0)));
         sql(p, "UPDATE records SET data = x'" + hexOf(data) + "' WHERE oid = " + std::to_string(oid) +
                    "; DELETE FROM chunks WHERE id = " + std::to_string(ids.at(0)));
         return std::function<void(const SalvageReport&)>([oid, id = ids.at(0)](const SalvageReport& r) {
           // The record survives without the entries of that chunk, and the one missing chunk
           // counts twice, once for each place that names it.
           EXPECT_EQ(r.recordsLost, 0u);
           EXPECT_EQ(r.chunksLost, 2u);
           EXPECT_EQ(
               std::count_if(r.losses.begin(), r.losses.end(),
                             [&](const SalvageReport::Loss& l) { return l.oid == oid && l.chunk == id; }),
               2);
           EXPECT_TRUE(std::any_of(r.keptOids.begin(), r.keptOids.end(),
                                   [&](const auto& kept) { return kept.first == oid; }));
         });
       }},
      {"damaged page",
       [](const std::string& p, const Rows&) {
         // Picks the page in the middle, well away from the file header: in a file of 100 pages
         // that is page index 50, at offset 204800.
         const size_t pages = readFileBytes(p).size() / 4096;
         overwrite(p, (pages / 2) * 4096, std::string(4096, '\xab'));
         return std::function<void(const SalvageReport&)>(
             [](const SalvageReport& r) { EXPECT_FALSE(r.complete()); });
       }},
      {"truncated store",
       [](const std::string& p, const Rows&) {
         const std::string content = readFileBytes(p);
         writeFileBytes(p, content.substr(0, content.size() / 2));
         return std::function<void(const SalvageReport&)>(
             [](const SalvageReport& r) { EXPECT_FALSE(r.complete()); });
       }},
      {"records that are the codec's fuzz seeds",
       [](const std::string& p, const Rows& rows) {
         std::string statements = "BEGIN;";
         size_t n = 0;
         for (const fs::directory_entry& seed : fs::directory_iterator(DOMIVO_CODEC_CORPUS)) {
           // Seeds go to entries 3, 8, 13 and so on, so each hits a record of its own as long as
           // there are enough entries. The folder gives its files in no fixed order, so the
           // pairing may vary.
           statements += "UPDATE records SET data = x'" + hexOf(readFileBytes(seed.path().string())) +
                         "' WHERE oid = " + std::to_string(entryOid(rows, 3 + 5 * n++)) + ";";
         }
         sql(p, statements + "COMMIT;");
         // At least four seeds must have been found; a wrong or empty folder would otherwise
         // damage nothing.
         return std::function<void(const SalvageReport&)>([n](const SalvageReport&) { EXPECT_GT(n, 3u); });
       }},
  };
  return cases;
}

TEST_F(SalvageTest, DamageOfTheStoresOwnTestsLosesOnlyTheDamagedRecords) {
  const Rows rows = readAll(week_);
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = weekCopy();
    // Damages the copy now and returns the check for later, since the report does not exist yet.
    auto expect = c.damage(path, rows);
    {
      MutexLock lock(storeMutex());
      // Makes sure that the case is real damage. If the store still opened, the salvage would have
      // nothing to prove.
      EXPECT_THROW(openStore(path), IOError) << "the damage was not damage";
    }
    // First the rules that hold for any damage, then what this one case has to report.
    Checked checked = salvageAndCheck(week_, path);
    expect(checked.report);
  }
}

TEST_F(SalvageTest, RandomByteChangesLoseOnlyWhatTheyHit) {
  // Each row: how many places, how many bytes each, and the bytes written there.
  struct Pattern {
    const char* name;
    int places;
    int length;
    int fill;  // -1: random bytes
  };
  const Pattern patterns[] = {
      {"single random bytes", 12, 1, -1}, {"zeroed runs", 4, 64, 0},     {"runs of 0xff", 3, 200, 0xff},
      {"random runs", 6, 24, -1},         {"one random byte", 1, 1, -1}, {"zeroed sector", 1, 512, 0},
  };
  // A fixed seed, so that a failing round can be run again with the same changes.
  const unsigned seed = 20270102;
  std::mt19937 rng(seed);
  const size_t size = readFileBytes(week_).size();
  size_t recordsLost = 0;
  size_t chunksLost = 0;
  for (int round = 0; round < 3; ++round) {
    for (const Pattern& p : patterns) {
      SCOPED_TRACE(std::string(p.name) + ", seed " + std::to_string(seed) + ", round " +
                   std::to_string(round));
      const std::string path = weekCopy();
      std::string content = readFileBytes(path);
      for (int i = 0; i < p.places; ++i) {
        // Past the file header: a damaged header is the refusal test's case.
        const size_t at = std::uniform_int_distribution<size_t>(100, size - p.length)(rng);
        for (int j = 0; j < p.length; ++j)
          content[at + j] =
              static_cast<char>(p.fill >= 0 ? p.fill : std::uniform_int_distribution<int>(0, 255)(rng));
      }
      writeFileBytes(path, content);
      // A single round may lose nothing, for instance when the change falls on unused space, so
      // only the sums over all 18 stores are checked after the loops.
      const Checked c = salvageAndCheck(week_, path);
      recordsLost += c.report.recordsLost;
      chunksLost += c.report.chunksLost;
    }
  }
  // The changes reached records and chunks, not only free space.
  EXPECT_GT(recordsLost, 0u);
  EXPECT_GT(chunksLost, 0u);
  std::cout << "random byte changes: " << recordsLost << " records and " << chunksLost << " chunks lost\n";
}

TEST_F(SalvageTest, StoreOfAKilledServiceComesBackWithItsWriteAheadLog) {
  // The files as a kill -9 leaves them: the last commits only in the write-ahead log.
  const std::string live = testsupport::freshStorePath("live.db");
  const std::string path = testsupport::freshStorePath("killed.db");
  buildFamilyWeek(live);
  {
    MutexLock lock(storeMutex());
    auto conn = openStore(live);
    conn->root()->getItem("Bob").as<records::UserData>()->addressBookObj()->addContact(
        "LateBob", std::make_shared<records::Contact>("Late", "Bob"));
    conn->root()->setItem("guid", "after the checkpoint");
    conn->commit();
    // Without commits in the log the test would show nothing about it.
    ASSERT_GT(fs::file_size(live + "-wal"), 0u);
    // Copied while the connection is still open: closing it would move the log into the main file
    // and remove the very state that is wanted.
    writeFileBytes(path, readFileBytes(live));
    writeFileBytes(path + "-wal", readFileBytes(live + "-wal"));
  }
  // A second copy to compare with, because readAll opens its file through SQLite, which may fold
  // the log in, and the files to salvage must stay as they are.
  const std::string original = testsupport::freshStorePath("original.db");
  writeFileBytes(original, readFileBytes(path));
  writeFileBytes(original + "-wal", readFileBytes(path + "-wal"));
  Checked c = salvageAndCheck(original, path);
  EXPECT_TRUE(c.report.complete());
  MutexLock lock(storeMutex());
  auto conn = openStore(fs::path(path).parent_path() / "salvaged.db");
  // This text was committed after the week was built and was in the log, so reading it here shows
  // that the log was used.
  EXPECT_EQ(conn->root()->getItem("guid"), Value("after the checkpoint"));
}

// The exit status is -1 if the program could not be started or did not end by itself, for instance
// when a signal stopped it.
struct ProgramRun {
  int status;
  std::string output;
};

ProgramRun runProgram(const std::string& command) {
  ProgramRun run{-1, ""};
  // Error output is joined to normal output, so that refusals can be searched for in the same
  // text.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  // Called only after reading to the end of the output; a program still writing could otherwise be
  // cut off.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The exit status tells the outcomes apart: 1 when the tool refuses or finds nothing to salvage, 2
// when it wrote a new store but had losses to report.
TEST_F(SalvageTest, ToolRefusesWhatItMustNotTouchAndSaysWhatItLost) {
  const std::string tool = DOMIVO_SALVAGE;
  const std::string path = weekCopy();
  const std::string dir = fs::path(path).parent_path().string();
  const Rows rows = readAll(path);
  const uint64_t bob = oidsOf(rows, "UserData").at(1);
  sql(path, "UPDATE records SET data = x'92c0c0' WHERE oid = " + std::to_string(bob));

  ProgramRun usage = runProgram(tool);
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.output.find("usage: domivo-salvage DAMAGED.db NEW.db"), std::string::npos) << usage.output;

  // A target that exists must be refused with its bytes unchanged, whatever it holds.
  writeFileBytes(dir + "/taken.db", "something of the family's");
  ProgramRun taken = runProgram(tool + " " + path + " " + dir + "/taken.db");
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.output.find("exists already"), std::string::npos) << taken.output;
  EXPECT_EQ(readFileBytes(dir + "/taken.db"), "something of the family's");

  ProgramRun missing = runProgram(tool + " " + dir + "/nothing.db " + dir + "/new.db");
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(dir + "/new.db"));
  // SQLite creates a missing file when it opens one by default, so a mistyped name must not leave
  // an empty store behind.
  EXPECT_FALSE(fs::exists(dir + "/nothing.db"));

  {
    // The service holds the store: the lock is what it holds.
    StoreFileLock held(path);
    ProgramRun busy = runProgram(tool + " " + path + " " + dir + "/new.db");
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.output.find("in use"), std::string::npos) << busy.output;
    EXPECT_FALSE(fs::exists(dir + "/new.db"));
  }

  ProgramRun run = runProgram(tool + " " + path + " " + dir + "/new.db");
  // The names "new.db" and path are used again here, which works only because the refused runs
  // above created nothing.
  EXPECT_EQ(run.status, 2) << run.output;
  // The line names the root key, the lost record with its class, and the place that referred to
  // it; record 1 is the root map.
  EXPECT_NE(run.output.find("lost: root key \"Bob\": record " + std::to_string(bob) +
                            " (UserData), field \"Bob\" of record 1"),
            std::string::npos)
      << run.output;
  // Only Bob's own record is counted. His address book is named in the data that was destroyed, so
  // nothing leads to it any more.
  EXPECT_NE(run.output.find("root key \"Bob\": 0 records kept, 1 lost"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("root key \"Events\": "), std::string::npos) << run.output;
  MutexLock lock(storeMutex());
  auto conn = openStore(dir + "/new.db");
  // The key is dropped from the root map and not left pointing at a record that is gone.
  EXPECT_FALSE(conn->root()->has_key("Bob"));
  EXPECT_TRUE(conn->root()->has_key("Ann"));
  EXPECT_EQ(
      conn->root()->getItem("Ann").as<records::UserData>()->addressBookObj()->contactNames().asList()->size(),
      320u);

  // Nothing readable: the root map itself damaged.
  const std::string rootless = weekCopy();
  // Record 1 is the root map, where every path to a record begins, so without it the other intact
  // rows cannot be reached.
  sql(rootless, "UPDATE records SET data = x'c1' WHERE oid = 1");
  ProgramRun none = runProgram(tool + " " + rootless + " " + dir + "/none.db");
  EXPECT_EQ(none.status, 1) << none.output;
  EXPECT_NE(none.output.find("nothing to salvage"), std::string::npos) << none.output;
  EXPECT_FALSE(fs::exists(dir + "/none.db"));
}

}  // namespace
}  // namespace domivo::odb
