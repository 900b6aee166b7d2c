// The object store on real files: identity, stored values, field defaults, refused files, exclusive
// use, getConn/getDB/packDB, commit failures, pack, root keys.
#include "odb/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "base/errors.h"
#include "conf/config.h"
#include "odb/root_keys.h"
#include "odb/store_codec.h"
#include "odb/store_sqlite.h"
#include "testing/test_records.h"

namespace domivo::odb {
namespace {

namespace fs = std::filesystem;
using testsupport::Counter;
using testsupport::Entry;

// A record class whose fields change between "program versions".
class Evolving : public Record {
 public:
  static constexpr char kClassName[] = "TestEvolving";
  // Version 1 defines "a" and "dropped", version 2 "a" and "added". Storing under one and loading
  // under the other shows what happens to a field that is new and to one that is gone.
  explicit Evolving(int version) : Record(kClassName) {
    define("a", 1);
    if (version == 1) define("dropped", "old");
    if (version == 2) define("added", "default b");
  }
};

// status is the exit code, or -1 when the pipe could not be opened or the shell did not exit
// normally.
struct ProgramRun {
  int status;
  std::string output;  // standard output and standard error
};

// The command line goes through the shell, which splits it at spaces, so paths in it must hold
// none. Output is read to its end before pclose, so a talkative child cannot block on a full pipe
// while it is being waited for.
ProgramRun runProgram(const std::string& command) {
  ProgramRun run{-1, ""};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  int status = ::pclose(pipe);
  // pclose gives a wait status, not an exit code: a helper that exits with 3 yields 3 only after
  // WEXITSTATUS.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A missing file gives -1 rather than an error, so sizes taken before and after can be compared
// even when there is no WAL file.
int64_t fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Rows in a store file that is not open.
int64_t countRows(const std::string& path) {
  // The root has a row too, so a store whose root reaches no other record counts 1 once it is
  // packed.
  SqliteDb db(path, false);
  return std::stoll(db.queryText("SELECT count(*) FROM records"));
}

// Copies the current configuration and changes just the store path. Nothing puts the old path
// back, so a test that goes through getConn sets its own first.
void useDatabaseFile(const std::string& path) {
  conf::Config config = conf::current();
  config.databaseFile = path;
  conf::replace(config);
}

// The store mutex is a member, so it is taken before SetUp and released after TearDown. Test
// bodies and both connection resets therefore run with it held.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::registerTestRecords();
    // Registered again for each test because one of them replaces this maker with version 2, which
    // would otherwise leak into the tests after it.
    registerRecordClass(Evolving::kClassName, [] { return std::make_shared<Evolving>(1); });
    resetConnectionForTesting();
  }
  // The connection behind getConn outlives a test body, so it is dropped here, or the next test
  // would start with the previous one's store.
  void TearDown() override { resetConnectionForTesting(); }

  MutexLock lock_{storeMutex()};
};

TEST_F(StoreTest, OneRecordReachableFromTwoPlacesStaysOneObjectAfterReload) {
  const std::string path = testsupport::freshStorePath("identity.db");
  {
    auto conn = openStore(path);
    auto shared = std::make_shared<Counter>();
    shared->set("n", 7);
    auto holder = std::make_shared<Entry>();
    holder->set("next", shared);
    conn->root()->setItem("direct", shared);
    conn->root()->setItem("holder", holder);
    // With this list the counter is referred to four times: "direct", the holder's "next" and
    // twice here. It must still be written as one row.
    conn->root()->setItem("inList", Value::newList({shared, shared}));
    conn->commit();
  }
  EXPECT_EQ(countRows(path), 3);  // root, holder, the shared record
  auto conn = openStore(path);
  auto direct = conn->root()->getItem("direct").as<Counter>();
  auto viaHolder = conn->root()->getItem("holder").as<Entry>()->get("next").as<Counter>();
  ListPtr list = conn->root()->getItem("inList").asList();
  // Compares addresses, not contents: two equal copies of the counter would pass a value check and
  // still break identity.
  EXPECT_EQ(direct.get(), viaHolder.get());
  EXPECT_EQ(direct.get(), list->at(0).asRecord().get());
  EXPECT_EQ(direct.get(), list->at(1).asRecord().get());
  EXPECT_EQ(direct->get("n"), Value(7));
}

TEST_F(StoreTest, ValuesKeepKindAndOrderThroughReload) {
  // Text, integer and double keys are mixed, and inserted in an order that is not sorted, so a
  // reload that sorted or regrouped them would give a different repr.
  auto map = std::make_shared<ValueMap>();
  map->set("z", 1);
  map->set(3, "three");
  map->set(2.5, Value::newList({true, Value()}));
  map->set("a", Value());
  const std::vector<std::pair<std::string, Value>> cases = {
      {"nothing", Value()},
      {"true", true},
      {"false", false},
      {"zero", 0},
      {"int min", std::numeric_limits<int64_t>::min()},
      {"int max", std::numeric_limits<int64_t>::max()},
      {"double with fraction", 1071234567.89},
      {"whole double", 3.0},
      {"tiny double", 5e-324},
      {"empty text", ""},
      {"bytes", std::string("a\0b\xff\xe9", 5)},
      {"nested list", Value::newList({1, Value::newList({"x", 2.0}), Value::newMap({{"k", "v"}})})},
      {"mixed keys in order", Value(map)},
  };
  const std::string path = testsupport::freshStorePath("values.db");
  {
    auto conn = openStore(path);
    for (const auto& [name, v] : cases) conn->root()->setItem(name, v);
    conn->commit();
  }
  auto conn = openStore(path);
  for (const auto& [name, v] : cases) {
    const Value& loaded = conn->root()->getItem(name);
    EXPECT_EQ(loaded.repr(), v.repr()) << name;
    // The kind is checked apart from the text, so that 3.0 coming back as an integer, for example,
    // is caught whatever repr prints.
    EXPECT_STREQ(loaded.kindName(), v.kindName()) << name;
  }
  EXPECT_EQ(conn->root()->keys().size(), cases.size());
}

TEST_F(StoreTest, ListsAndMapsSharedWithinOneRecordStayShared) {
  const std::string path = testsupport::freshStorePath("sharing.db");
  {
    auto conn = openStore(path);
    auto entry = std::make_shared<Entry>();
    Value members = Value::newList({"Ann"});
    entry->set("members", members);
    entry->set("done", Value::newMap({{"again", members}}));
    // The list now holds "Ann" and itself. The same list also sits in the map under "done", so the
    // encoder meets it three times and must write it out once.
    members.asList()->append(members);  // a cycle through the list itself
    conn->root()->setItem("e", entry);
    conn->commit();
    // Breaks the cycle, since a reference-counted list that holds itself would never be freed. The
    // commit is already done and no other follows, so the file keeps both items.
    members.asList()->clear();
  }
  auto conn = openStore(path);
  auto entry = conn->root()->getItem("e").as<Entry>();
  ListPtr members = entry->get("members").asList();
  EXPECT_EQ(members.get(), entry->get("done").asMap()->get("again").asList().get());
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ(members->at(1).asList().get(), members.get());
  // The reloaded list holds itself as well and needs the same untying before its last outside
  // reference goes.
  members->clear();
}

TEST_F(StoreTest, RecordStoredBeforeAFieldExistedGetsItsDefault) {
  const std::string path = testsupport::freshStorePath("evolve.db");
  {
    auto conn = openStore(path);
    auto old = std::make_shared<Evolving>(1);
    old->set("a", 5);
    conn->root()->setItem("x", old);
    conn->commit();
  }
  // Stands for an upgraded program: the file was written with version 1, and from here on the
  // class name makes version 2 objects.
  registerRecordClass(Evolving::kClassName, [] { return std::make_shared<Evolving>(2); });
  auto conn = openStore(path);
  auto loaded = conn->root()->getItem("x").as<Evolving>();
  // The stored 5 must win over the default 1 that the constructor has just set.
  EXPECT_EQ(loaded->get("a"), Value(5));
  EXPECT_EQ(loaded->get("added"), Value("default b"));
  EXPECT_EQ(loaded->get("dropped"), Value("old"));  // stored data is never thrown away on load
}

TEST_F(StoreTest, RecordOfAnUnknownClassIsKeptWithItsFields) {
  const std::string path = testsupport::freshStorePath("unknown.db");
  {
    auto conn = openStore(path);
    // No maker is registered for this name, so loading has to fall back to something that still
    // carries the class name and the fields.
    auto stranger = std::make_shared<Record>("NeverRegisteredClass");
    stranger->set("x", 5);
    conn->root()->setItem("s", stranger);
    conn->commit();
  }
  {
    auto conn = openStore(path);
    RecordPtr stranger = conn->root()->getItem("s").asRecord();
    EXPECT_EQ(stranger->className(), "NeverRegisteredClass");
    EXPECT_EQ(stranger->get("x"), Value(5));
    // Changing the record forces it to be written again, which shows that the class name survives
    // a rewrite and not just a load.
    stranger->set("y", 6);
    conn->commit();
  }
  auto conn = openStore(path);
  RecordPtr stranger = conn->root()->getItem("s").asRecord();
  EXPECT_EQ(stranger->className(), "NeverRegisteredClass");
  EXPECT_EQ(stranger->get("y"), Value(6));
}

TEST_F(StoreTest, UncommittedChangeIsLostAndEmptyCommitWritesNothing) {
  const std::string path = testsupport::freshStorePath("nocommit.db");
  {
    auto conn = openStore(path);
    conn->root()->setItem("k", "committed");
    conn->commit();
  }
  {
    auto conn = openStore(path);
    conn->root()->setItem("k", "not committed");
  }
  // The connection above was closed without a commit, so its change existed in memory alone.
  auto conn = openStore(path);
  EXPECT_EQ(conn->root()->getItem("k"), Value("committed"));
  const std::string before = testsupport::readFileBytes(path);
  // The main file's bytes are not enough to prove that nothing was written, because a commit may
  // go to the WAL first. Its size is compared too, and -1 on both sides means it was never there.
  const int64_t walBefore = fileSize(path + "-wal");
  conn->commit();
  EXPECT_EQ(testsupport::readFileBytes(path), before);
  EXPECT_EQ(fileSize(path + "-wal"), walBefore);
}

TEST_F(StoreTest, NewRecordsReachedFromACommittedRecordAreWrittenWithIt) {
  const std::string path = testsupport::freshStorePath("chain.db");
  {
    auto conn = openStore(path);
    auto first = std::make_shared<Entry>();
    auto second = std::make_shared<Entry>();
    auto third = std::make_shared<Counter>();
    third->set("n", 3);
    // The counter is hidden inside a list inside a map with a double as key, two records away from
    // the root. Commit has to search nested containers of new records to find it.
    second->set("done", Value::newMap({{1.5, Value::newList({third})}}));
    first->set("next", second);
    conn->root()->setItem("first", first);
    conn->commit();
    // An oid of 0 marks a record without a row, so a nonzero one shows that the commit stored it.
    EXPECT_NE(third->oid(), 0u);
  }
  auto conn = openStore(path);
  auto second = conn->root()->getItem("first").as<Entry>()->get("next").as<Entry>();
  auto third = second->get("done").asMap()->get(1.5).asList()->at(0).as<Counter>();
  EXPECT_EQ(third->get("n"), Value(3));
}

// Wraps from the inside out: depth 0 is the bare text "core", depth 2 is [["core"]].
Value nestedLists(int depth) {
  Value v = "core";
  for (int i = 0; i < depth; ++i) v = Value::newList({v});
  return v;
}

TEST_F(StoreTest, DeepestStorableValueReloadsAndDeeperIsRefused) {
  const std::string path = testsupport::freshStorePath("deep.db");
  {
    auto conn = openStore(path);
    // One level past the limit. The commit must throw, yet leave the connection usable, as the
    // next commit on it stores a value exactly at the limit.
    conn->root()->setItem("deep", nestedLists(codec::kMaxDepth + 1));
    EXPECT_THROW(conn->commit(), ValueError);
    conn->root()->setItem("deep", nestedLists(codec::kMaxDepth));
    conn->commit();
  }
  auto conn = openStore(path);
  EXPECT_EQ(conn->root()->getItem("deep").repr(), nestedLists(codec::kMaxDepth).repr());
}

TEST_F(StoreTest, RecordOfAnotherStoreIsRefused) {
  auto one = openStore(testsupport::freshStorePath("one.db"));
  auto other = openStore(testsupport::freshStorePath("other.db"));
  auto record = std::make_shared<Counter>();
  one->root()->setItem("r", record);
  one->commit();
  // The record belongs to the first store since its commit. Hooking it into the other root raises
  // nothing; the refusal comes when that store tries to commit.
  other->root()->setItem("r", record);
  EXPECT_THROW(other->commit(), ValueError);
  other->root()->setItem("r", Value());
  other->commit();  // still enrolled after the failure, now with a storable value
}

// What a foreign or damaged file looks like, built into path.
struct RefusedCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get all they
  // need from the path.
  void (*make)(const std::string& path);
};

// Leaves a closed store with rows + 1 records, counting the root. The titles are 100 equal letters
// that run from a to z and start over, so entry 26 has the same title as entry 0.
void makeStoreWithRows(const std::string& path, int rows) {
  auto conn = openStore(path);
  auto list = std::make_shared<ValueList>();
  for (int i = 0; i < rows; ++i) {
    auto entry = std::make_shared<Entry>();
    entry->set("title", std::string(100, static_cast<char>('a' + i % 26)));
    list->append(entry);
  }
  conn->root()->setItem("list", list);
  conn->commit();
}

// Replaces bytes in place, so the file keeps its size. A range past the end fails the test and
// returns before anything is written.
void overwrite(const std::string& path, size_t offset, const std::string& bytes) {
  std::string content = testsupport::readFileBytes(path);
  ASSERT_LE(offset + bytes.size(), content.size());
  content.replace(offset, bytes.size(), bytes);
  testsupport::writeFileBytes(path, content);
}

const RefusedCase kRefusedCases[] = {
    {"text file", [](const std::string& p) { testsupport::writeFileBytes(p, "databaseFile=x\nlog=y\n"); }},
    {"empty file", [](const std::string& p) { testsupport::writeFileBytes(p, ""); }},
    {"database of another program",
     [](const std::string& p) {
       // A valid SQLite database with a table called records, so neither the file type nor that
       // table name is enough to accept a file.
       SqliteDb db(p, true);
       db.exec("CREATE TABLE records(oid INTEGER PRIMARY KEY, class TEXT, data BLOB)");
     }},
    {"truncated store",
     [](const std::string& p) {
       // 400 titles of 100 bytes make at least 40,000 bytes, so cutting the file in half removes
       // whole pages and not just a tail.
       makeStoreWithRows(p, 400);
       std::string content = testsupport::readFileBytes(p);
       testsupport::writeFileBytes(p, content.substr(0, content.size() / 2));
     }},
    {"store with a damaged page",
     [](const std::string& p) {
       makeStoreWithRows(p, 400);
       // Whole 4096-byte pages: a file of 61440 bytes has 15, so page index 7 is overwritten from
       // offset 28672 on. The file header stays intact, and the damage shows up only when later
       // pages are read.
       size_t pages = testsupport::readFileBytes(p).size() / 4096;
       overwrite(p, (pages / 2) * 4096, std::string(4096, '\xab'));
     }},
    {"store with damaged record data",
     [](const std::string& p) {
       makeStoreWithRows(p, 1);
       SqliteDb db(p, false);
       // The new data is well-formed msgpack, an array of two nils, and SQLite has no complaint
       // about it. The refusal must therefore come from decoding the records at opening.
       db.exec("UPDATE records SET data = x'92c0c0' WHERE oid != 1");
     }},
    {"store of a newer format", [](const std::string& p) {
       makeStoreWithRows(p, 1);
       // SQLite keeps user_version in its header at offset 60 as four big-endian bytes, so this
       // sets it to 9 and leaves the rest of the store as it was.
       overwrite(p, 60, std::string("\0\0\0\x09", 4));
     }}};

TEST_F(StoreTest, ForeignOrDamagedFileIsRefusedAndLeftUntouched) {
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    const std::string path = testsupport::freshStorePath("refused.db");
    c.make(path);
    // The builder must have closed its database fully. A WAL left over from it would make the
    // check for a new one at the end meaningless.
    ASSERT_FALSE(fs::exists(path + "-wal"));
    const std::string before = testsupport::readFileBytes(path);

    // The file is tried directly first, then through getConn, which turns the same exception into
    // printed text and a null result. The byte comparison below covers both attempts.
    EXPECT_THROW(openStore(path), IOError);
    useDatabaseFile(path);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(getConn(), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(out.rfind("Inside getConn() Method of DBConn...\nIOError ==> ", 0), 0u) << out;
    EXPECT_EQ(getDB(), nullptr);

    EXPECT_EQ(testsupport::readFileBytes(path), before);
    EXPECT_FALSE(fs::exists(path + "-wal"));
  }
}

TEST_F(StoreTest, SecondOpenerIsRefusedWhileTheStoreIsOpen) {
  const std::string path = testsupport::freshStorePath("exclusive.db");
  const std::string helper = std::string(DOMIVO_STORE_TEST_HELPER) + " open " + path;
  {
    auto conn = openStore(path);
    conn->root()->setItem("k", 1);
    conn->commit();
    // A second connection in the same process is refused like one in another process. The child
    // runs after this attempt, so it also shows that the failed open did not release the first
    // connection's lock.
    EXPECT_THROW(openStore(path), IOError);
    ProgramRun child = runProgram(helper);
    EXPECT_EQ(child.status, 3);
    EXPECT_NE(child.output.find("in use"), std::string::npos) << child.output;
    // The holder must still be able to write after both refusals; the value 2 is looked for after
    // the reopen below.
    conn->root()->setItem("k", 2);
    conn->commit();
  }
  // The same helper command succeeds once the connection is gone, so the earlier status 3 came
  // from the lock and not from the file.
  EXPECT_EQ(runProgram(helper).status, 0);
  auto conn = openStore(path);
  EXPECT_EQ(conn->root()->getItem("k"), Value(2));
}

TEST_F(StoreTest, GetConnOpensOnceAndTriesAgainAfterAFailure) {
  const std::string dir = fs::path(testsupport::freshStorePath("x")).parent_path().string();
  // Asking for the database does not open it: before a successful getConn the answer is null.
  EXPECT_EQ(getDB(), nullptr);

  // A missing folder is made; one below a plain file cannot be.
  testsupport::writeFileBytes(dir + "/not-a-folder", "x");
  useDatabaseFile(dir + "/not-a-folder/domivo.db");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(getConn(), nullptr);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Inside getConn() Method of DBConn...\nIOError ==> ", 0), 0u) << out;
  EXPECT_EQ(getDB(), nullptr);

  // There is no reset between the failure and this call, so getConn must not remember that it
  // failed.
  useDatabaseFile(dir + "/domivo.db");
  ::testing::internal::CaptureStdout();
  Connection* first = getConn();
  Connection* second = getConn();
  out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Two calls, one line of output: the second call returned the open connection without creating
  // anything.
  EXPECT_EQ(out, "Creating ...\n");
  EXPECT_EQ(getDB(), &first->database());

  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(packDB());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DB File Packed....\n");
}

// Everything the root reaches, as text: records by class and fields, each record once.
std::string dump(const Value& v, std::set<const Record*>& seen) {
  // Lists and maps are not entered in seen, just records. A list that holds itself would recurse
  // without end, so dump is for stores without such cycles.
  if (v.isList()) {
    std::string out = "[";
    for (const Value& item : v.asList()->items()) out += dump(item, seen) + ",";
    return out + "]";
  }
  if (v.isMap()) {
    std::string out = "{";
    for (const auto& [key, value] : *v.asMap()) out += key.repr() + ":" + dump(value, seen) + ",";
    return out + "}";
  }
  if (!v.isRecord()) return v.repr();
  const Record* record = v.asRecord().get();
  // Ends cycles between records and makes sharing visible: a record met again is printed as a
  // mark, so two equal copies give a different text from one shared record.
  if (!seen.insert(record).second) return "<again " + record->className() + ">";
  std::string out = record->className() + "(";
  for (const auto& [name, value] : record->fields()) out += name + "=" + dump(value, seen) + ",";
  return out + ")";
}

// Starts with an empty set each time, so two dumps of the same state give the same text and can be
// compared.
std::string dumpRoot(Connection& conn) {
  std::set<const Record*> seen;
  return dump(Value(conn.root()), seen);
}

// While it lives, SQLite's writes fail for real: the file size limit is set to the size of the store
// file and its WAL, so any write past them fails with EFBIG (SIGXFSZ ignored).
class FullFile {
 public:
  explicit FullFile(const std::string& path) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    // The default action of SIGXFSZ ends the process; ignored, the write returns an error that
    // SQLite can report.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved_;
    // The limit holds for each file of the process separately, so the larger size is taken: with a
    // store of 4096 bytes and a WAL of 90000 it is 90000. A missing WAL counts as -1 and loses the
    // comparison.
    tight.rlim_cur = static_cast<rlim_t>(std::max(fileSize(path), fileSize(path + "-wal")));
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  }
  // Restoring the limit and the handler at the end of the scope lets the commits after it write
  // again.
  ~FullFile() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  struct rlimit saved_;
  sighandler_t oldHandler_;
};

// A store with a counter "c", a list "list" of three entries, a large (chunked) list "big" and an
// entry "e".
void fillStore(Connection& conn) {
  auto counter = std::make_shared<Counter>();
  counter->set("n", 1);
  conn.root()->setItem("c", counter);
  auto list = std::make_shared<ValueList>();
  for (const char* title : {"one", "two", "three"}) {
    auto entry = std::make_shared<Entry>();
    entry->set("title", title);
    list->append(entry);
  }
  conn.root()->setItem("list", list);
  auto big = std::make_shared<ValueList>();
  for (int i = 0; i < 300; ++i) big->append(testsupport::seedName(i));
  conn.root()->setItem("big", big);
  auto entry = std::make_shared<Entry>();
  entry->set("title", "kept");
  // Reaches the counter a second time, so comparing dumps also shows whether a rollback kept it
  // one shared object.
  entry->set("next", conn.root()->getItem("c"));
  conn.root()->setItem("e", entry);
  conn.commit();
}

struct FailedChange {
  const char* name;
  // Makes the change in memory and leaves the commit to the test, which runs it under the file
  // size limit.
  void (*change)(Connection& conn);
};

const FailedChange kFailedChanges[] = {
    {"a field of a stored record", [](Connection& c) { c.root()->getItem("c").as<Counter>()->set("n", 2); }},
    {"a new root key with a new record",
     [](Connection& c) { c.root()->setItem("fresh", std::make_shared<Counter>()); }},
    {"a record taken out of a list (gone from memory)",
     [](Connection& c) {
       // Nothing else in the store refers to the entry "two", so the rollback cannot just put a
       // pointer back and has to get the record from the file again.
       c.root()->getItem("list").asList()->pop(1);
       // The list was edited in place and not through setItem, so the root is marked by hand for
       // the commit to take it up.
       c.root()->markChanged();
     }},
    {"an insertion into a chunked list",
     [](Connection& c) {
       // Position 150 of 300 lies in the middle, so the change falls inside the chunked list and
       // not at its end.
       c.root()->getItem("big").asList()->insert(150, Value("inserted"));
       c.root()->markChanged();
     }},
    {"a record replaced by a new one",
     [](Connection& c) { c.root()->setItem("e", std::make_shared<Entry>()); }},
    {"several records at once",
     [](Connection& c) {
       // Touches the counter, the entry and the root, which must all go back together.
       c.root()->getItem("c").as<Counter>()->set("label", "changed");
       c.root()->getItem("e").as<Entry>()->set("next", Value());
       c.root()->setItem("fresh", 7);
     }},
};

TEST_F(StoreTest, FailedCommitPutsTheRecordsBackToTheirCommittedState) {
  for (const FailedChange& t : kFailedChanges) {
    SCOPED_TRACE(t.name);
    const std::string path = testsupport::freshStorePath("efbig.db");
    std::string committed;
    {
      auto conn = openStore(path);
      fillStore(*conn);
      committed = dumpRoot(*conn);
      {
        // The limit is taken after fillStore has committed, so it fits the files as they are now,
        // and it ends with this block, before the commits that have to succeed.
        FullFile full(path);
        t.change(*conn);
        EXPECT_THROW(conn->commit(), IOError);
      }
      // What is in memory is what is on disk, and nothing of the failed change is left to write.
      EXPECT_EQ(dumpRoot(*conn), committed);
      conn->commit();
      // A further change after the rollback shows that the restored objects are still tied to the
      // store and that their changes get written.
      conn->root()->getItem("c").as<Counter>()->set("n", 5);
      conn->commit();
      committed = dumpRoot(*conn);
    }
    auto conn = openStore(path);
    EXPECT_EQ(dumpRoot(*conn), committed);
    EXPECT_EQ(conn->root()->getItem("c").as<Counter>()->get("n"), Value(5));
  }
}

TEST_F(StoreTest, CommitsInsideAWriteScopeAreOneCommitMadeAtItsFinish) {
  const std::string path = testsupport::freshStorePath("scope.db");
  std::vector<std::string> ran;
  {
    auto conn = openStore(path);
    fillStore(*conn);
    const std::string committed = dumpRoot(*conn);
    {
      // Nothing is written before finish(): the file fills after the first commit of the scope, and
      // both changes fail together.
      WriteScope scope;
      conn->root()->getItem("c").as<Counter>()->set("n", 2);
      conn->commit();
      afterCommit([&] { ran.push_back("failed"); });
      // Comes after the first commit call of the scope. Had that call written at once, the counter
      // would be 2 on disk and the dump below would differ.
      FullFile full(path);
      conn->root()->setItem("fresh", std::make_shared<Counter>());
      conn->commit();
      std::string failure;
      // finish reports a failed write through its result and the text, while a commit outside a
      // scope throws.
      EXPECT_FALSE(scope.finish(&failure));
      EXPECT_NE(failure.find("IOError ==> "), std::string::npos) << failure;
    }
    EXPECT_EQ(dumpRoot(*conn), committed);
    EXPECT_TRUE(ran.empty());
    {
      WriteScope scope;
      conn->root()->getItem("c").as<Counter>()->set("n", 3);
      conn->commit();
      {
        // Its finish returns true although nothing is on disk yet, so the callback registered
        // inside must wait for the outer finish.
        WriteScope inner;  // joins the outer scope
        conn->root()->setItem("fresh", 8);
        conn->commit();
        afterCommit([&] { ran.push_back("stored"); });
        EXPECT_TRUE(inner.finish());
      }
      EXPECT_TRUE(ran.empty());
      EXPECT_TRUE(scope.finish());
    }
    // Holds "stored" alone: the callback of the failed scope was dropped and not carried over into
    // this one.
    EXPECT_EQ(ran, std::vector<std::string>{"stored"});
    // With no scope open there is nothing to wait for, and the callback runs before afterCommit
    // returns.
    afterCommit([&] { ran.push_back("at once"); });
    EXPECT_EQ(ran.back(), "at once");
  }
  auto conn = openStore(path);
  EXPECT_EQ(conn->root()->getItem("c").as<Counter>()->get("n"), Value(3));
  EXPECT_EQ(conn->root()->getItem("fresh"), Value(8));
}

TEST_F(StoreTest, TheServiceStoreGetsItsFolderOrSaysWhyItCannotBeUsed) {
  const std::string path = testsupport::freshStorePath("x");
  // Two levels of folders are absent, so making just the last one would not be enough.
  const std::string missing = fs::path(path).parent_path() / "state" / "data" / "domivo.db";
  useDatabaseFile(missing);
  EXPECT_NO_THROW(checkServiceStore());
  EXPECT_TRUE(fs::is_regular_file(missing));

  resetConnectionForTesting();
  testsupport::writeFileBytes(path, "a file, not a folder");
  useDatabaseFile(path + "/data/domivo.db");
  ::testing::internal::CaptureStdout();
  // Caught by hand because the message matters here too: it must name the folder that could not be
  // made.
  try {
    checkServiceStore();
    ADD_FAILURE() << "a store below a file was accepted";
  } catch (const IOError& e) {
    EXPECT_NE(e.text().find(path + "/data"), std::string::npos) << e.text();
  }
  ::testing::internal::GetCapturedStdout();
}

TEST_F(StoreTest, PackDiscardsUnreachableRecordsAndShrinksTheFile) {
  const std::string path = testsupport::freshStorePath("pack.db");
  {
    auto conn = openStore(path);
    auto keep = std::make_shared<ValueList>();
    auto drop = std::make_shared<ValueList>();
    // Every tenth entry is kept, which gives 200 kept and 1800 dropped.
    for (int i = 0; i < 2000; ++i) {
      auto entry = std::make_shared<Entry>();
      entry->set("title", std::to_string(i) + std::string(200, 'x'));
      (i % 10 == 0 ? keep : drop)->append(entry);
    }
    conn->root()->setItem("keep", keep);
    conn->root()->setItem("drop", drop);
    conn->commit();
    conn->root()->setItem("drop", Value());
    conn->commit();
  }
  const int64_t before = fileSize(path);
  // Taking a record out of reach does not delete its row: all 2000 entries and the root are still
  // there until the pack.
  EXPECT_EQ(countRows(path), 2001);
  {
    auto conn = openStore(path);
    conn->database().pack();
  }
  // About a tenth of the rows remain, 201 of 2001, so a quarter of the old size leaves ample room.
  EXPECT_LT(fileSize(path), before / 4);
  EXPECT_EQ(countRows(path), 201);
  auto conn = openStore(path);
  ListPtr keep = conn->root()->getItem("keep").asList();
  ASSERT_EQ(keep->size(), 200u);
  for (size_t i = 0; i < keep->size(); ++i)
    EXPECT_EQ(keep->at(i).as<Entry>()->get("title"), Value(std::to_string(i * 10) + std::string(200, 'x')));

  // The packed file's oids are sparse: a new record still gets an oid of its own, reached from two
  // places it is one object after a reload, and the records kept are untouched.
  auto added = std::make_shared<Entry>();
  added->set("title", "added");
  keep->append(added);
  conn->root()->setItem("added", added);
  conn->commit();
  // The store allows one opener at a time. Assigning the new connection directly would call
  // openStore while the old one still held the file.
  conn.reset();
  conn = openStore(path);
  keep = conn->root()->getItem("keep").asList();
  ASSERT_EQ(keep->size(), 201u);
  EXPECT_EQ(keep->at(200).asRecord(), conn->root()->getItem("added").asRecord());
  EXPECT_EQ(keep->at(200).as<Entry>()->get("title"), Value("added"));
  // Index 199 is the last of the original kept entries, number 199 * 10 = 1990.
  EXPECT_EQ(keep->at(199).as<Entry>()->get("title"), Value("1990" + std::string(200, 'x')));
  conn.reset();
  EXPECT_EQ(countRows(path), 202);
}

TEST_F(StoreTest, PackJudgesReachabilityByCommittedData) {
  const std::string path = testsupport::freshStorePath("packmemory.db");
  {
    auto conn = openStore(path);
    auto a = std::make_shared<Counter>();
    a->set("n", 1);
    auto b = std::make_shared<Counter>();
    b->set("n", 2);
    conn->root()->setItem("a", a);
    conn->root()->setItem("b", b);
    conn->commit();

    // b: unhooked and committed, then hooked again in memory only. Pack drops its row; the next
    // commit must write it again.
    conn->root()->setItem("b", Value());
    conn->commit();
    conn->root()->setItem("b", b);
    // a: unhooked in memory only. The file still needs it, so pack keeps it.
    conn->root()->setItem("a", Value());
    conn->database().pack();
    // Pack takes the oid only from records whose row it removed. b is back to 0 and counts as new
    // for the next commit; a keeps its oid and its row.
    EXPECT_NE(a->oid(), 0u);
    EXPECT_EQ(b->oid(), 0u);
    conn->root()->setItem("a", a);
    conn->commit();
  }
  auto conn = openStore(path);
  EXPECT_EQ(conn->root()->getItem("a").as<Counter>()->get("n"), Value(1));
  EXPECT_EQ(conn->root()->getItem("b").as<Counter>()->get("n"), Value(2));
}

TEST_F(StoreTest, PackToolPacksAStoreFileAndRefusesWhatItMustNotTouch) {
  const std::string path = testsupport::freshStorePath("tool.db");
  const std::string tool = std::string(DOMIVO_PACK_DB) + " ";
  makeStoreWithRows(path, 300);
  {
    auto conn = openStore(path);
    // Puts the 300 entries out of reach in the file, so the pack further down has something to
    // remove and one row, the root, is left.
    conn->root()->setItem("list", Value());
    conn->commit();
    // Runs while this process has the store open, so the tool must give up with status 1 and say
    // why.
    ProgramRun held = runProgram(tool + path);
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.output.find("in use"), std::string::npos) << held.output;
  }
  const int64_t before = fileSize(path);
  ProgramRun packed = runProgram(tool + path);
  EXPECT_EQ(packed.status, 0) << packed.output;
  EXPECT_NE(packed.output.find("DB File Packed....\n"), std::string::npos) << packed.output;
  EXPECT_LT(fileSize(path), before);
  EXPECT_EQ(countRows(path), 1);

  const std::string missing = path + ".missing";
  EXPECT_EQ(runProgram(tool + missing).status, 1);
  // Opening a store can create its file, so the tool has to refuse a mistyped path without leaving
  // a new store behind.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(StoreTest, GetRootDataAnswersNothingForAMissingKey) {
  useDatabaseFile(testsupport::freshStorePath("rootdata.db"));
  ::testing::internal::CaptureStdout();
  Connection* conn = getConn();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(conn, nullptr);
  // Not committed: getRootData must read the root of the open connection, not the file.
  conn->root()->setItem("guid", "abc");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(getRootData("guid"), Value("abc"));
  EXPECT_TRUE(getRootData("Events").isNone());
  // One line for two lookups: the key that was found prints nothing, the missing one prints the
  // notice and gives None instead of throwing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "NO KEY FOUND\n");
}

}  // namespace
}  // namespace domivo::odb
