#include "odb/store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "conf/config.h"
#include "odb/store_chunks.h"
#include "odb/store_codec.h"
#include "odb/store_file.h"
#include "odb/store_sqlite.h"

namespace domivo::odb {
namespace {

constexpr char kCreating[] = "Creating ...";
constexpr char kGetConnFailed[] = "Inside getConn() Method of DBConn...";
constexpr char kPacked[] = "DB File Packed....";

constexpr char kSelectAll[] = "SELECT oid, class, data FROM records ORDER BY oid";  // the table's own order
constexpr char kSelectData[] = "SELECT oid, data FROM records";
constexpr char kUpsert[] =
    "INSERT INTO records(oid, class, data) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(oid) DO UPDATE SET class = excluded.class, data = excluded.data";
constexpr char kDelete[] = "DELETE FROM records WHERE oid = ?1";
constexpr char kSelectChunks[] = "SELECT id, data FROM chunks";
constexpr char kPutChunk[] =
    "INSERT INTO chunks(id, data) VALUES(?1, ?2) ON CONFLICT(id) DO UPDATE SET data = excluded.data";
constexpr char kDeleteChunk[] = "DELETE FROM chunks WHERE id = ?1";
constexpr char kSelectRow[] = "SELECT class, data FROM records WHERE oid = ?1";
constexpr char kSelectChunk[] = "SELECT data FROM chunks WHERE id = ?1";

class StoreImpl;

// The objects of a store by oid. Oids are given in increasing order and garbage is packed away, so
// they are mostly dense: then the table is a slot per oid up to the largest (sixteen bytes each),
// found by position. When most slots would be empty it keeps (oid, object) pairs in increasing oid
// order instead, found by binary search; new oids are larger than every oid already given, so a new
// record is appended either way. Deques, so growing never copies the table (and never holds twice
// its size).
class LiveTable {
 public:
  using Entry = std::pair<uint64_t, std::weak_ptr<Record>>;

  // The object of oid, or nullptr when none is alive.
  RecordPtr find(uint64_t oid) const {
    if (dense_) return oid < slots_.size() ? slots_[oid].lock() : nullptr;
    auto it = lower(oid);
    return it != entries_.end() && it->first == oid ? it->second.lock() : nullptr;
  }
  // Whether the table has an entry for oid (its object may be gone until prune()).
  bool has(uint64_t oid) const {
    if (dense_) return oid < slots_.size() && isSet(slots_[oid]);
    auto it = lower(oid);
    return it != entries_.end() && it->first == oid;
  }
  // Whether record is the object of its oid.
  bool holds(const Record& record) const { return find(record.oid()).get() == &record; }
  void put(uint64_t oid, const RecordPtr& record) {
    if (dense_) {
      if (oid >= slots_.size() && oid <= 2 * count_ + kSlack) slots_.resize(oid + 1);
      if (oid < slots_.size()) {
        if (!isSet(slots_[oid])) ++count_;
        slots_[oid] = record;
        return;
      }
      toPairs();
    }
    if (entries_.empty() || entries_.back().first < oid) {
      entries_.emplace_back(oid, record);
      return;
    }
    auto it = lower(oid);
    if (it != entries_.end() && it->first == oid) {
      it->second = record;
    } else {
      entries_.emplace(it, oid, record);
    }
  }
  void erase(uint64_t oid) {
    if (dense_) {
      if (oid < slots_.size() && isSet(slots_[oid])) {
        slots_[oid].reset();
        --count_;
      }
      return;
    }
    auto it = lower(oid);
    if (it != entries_.end() && it->first == oid) entries_.erase(it);
  }
  // Drops the entries whose objects are gone.
  void prune() {
    if (dense_) {
      for (auto& slot : slots_) {
        if (isSet(slot) && slot.expired()) {
          slot.reset();
          --count_;
        }
      }
      if (slots_.size() > 2 * count_ + kSlack) toPairs();
      return;
    }
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.second.expired(); }),
        entries_.end());
  }
  void clear() {
    std::deque<std::weak_ptr<Record>>().swap(slots_);
    entries_.clear();
    count_ = 0;
    dense_ = true;
  }
  // Calls f(oid, weak object) for each entry in increasing oid order.
  template <class F>
  void forEach(F f) const {
    if (dense_) {
      for (size_t oid = 0; oid < slots_.size(); ++oid)
        if (isSet(slots_[oid])) f(static_cast<uint64_t>(oid), slots_[oid]);
      return;
    }
    for (const auto& [oid, weak] : entries_) f(oid, weak);
  }

 private:
  // How many empty slots a dense table may have beyond as many as it has entries.
  static constexpr uint64_t kSlack = 1024;

  // Whether a slot holds an entry: an empty weak pointer orders before every one that has an owner.
  static bool isSet(const std::weak_ptr<Record>& slot) { return std::weak_ptr<Record>().owner_before(slot); }
  void toPairs() {
    for (size_t oid = 0; oid < slots_.size(); ++oid)
      if (isSet(slots_[oid])) entries_.emplace_back(oid, std::move(slots_[oid]));
    std::deque<std::weak_ptr<Record>>().swap(slots_);
    dense_ = false;
  }
  std::deque<Entry>::const_iterator lower(uint64_t oid) const {
    return std::lower_bound(entries_.begin(), entries_.end(), oid,
                            [](const Entry& e, uint64_t o) { return e.first < o; });
  }
  std::deque<Entry>::iterator lower(uint64_t oid) {
    return std::lower_bound(entries_.begin(), entries_.end(), oid,
                            [](const Entry& e, uint64_t o) { return e.first < o; });
  }

  bool dense_ = true;
  std::deque<std::weak_ptr<Record>> slots_;  // while dense: the object of each oid, by oid
  uint64_t count_ = 0;                       // while dense: how many slots are set
  std::deque<Entry> entries_;                // while not dense
};

// The stores open in this process, so the change observer can tell which store a marked record
// belongs to. Each has a serial number that is never reused, so enrolments of a closed store are never
// mistaken for those of a later one.
struct OpenStores {
  std::mutex mu;
  std::vector<StoreImpl*> stores;  // guarded by mu
  uint64_t nextSerial = 1;         // guarded by mu
};

OpenStores& openStores() {
  // Never destroyed: a thread still marking records during exit must find it intact.
  static OpenStores& open = *new OpenStores;
  return open;
}

// The calling thread's transactions: store serial -> enrolled records (by address, holding them).
// Touched only by its own thread.
using Enrolment = std::unordered_map<Record*, RecordPtr>;
thread_local std::unordered_map<uint64_t, Enrolment> tEnrolled;

// The calling thread's open WriteScope: how deeply scopes are nested, the stores (by serial) whose
// commit is due, and the actions to run once the scope's commit is on disk. Touched only by its thread.
struct ScopeState {
  int depth = 0;
  std::vector<uint64_t> due;
  std::vector<std::function<void()>> after;
};
thread_local ScopeState tScope;

// Set while the store puts records back to their committed state: their marking only tells caches
// that the record changed, it enrols nothing.
thread_local bool tRestoring = false;

// Record::markChanged() calls it through the change observer, which the compiler cannot follow; a
// stored record is marked only with storeMutex() held.
void onRecordMarked(Record& record) REQUIRES(storeMutex());

class StoreImpl final : public Connection, public Database {
 public:
  explicit StoreImpl(const std::string& path);
  ~StoreImpl() override;

  std::shared_ptr<PersistentMap> root() REQUIRES(storeMutex()) override { return root_; }
  void commit() REQUIRES(storeMutex()) override;
  Database& database() override { return *this; }
  void pack() REQUIRES(storeMutex()) override;
  SqliteDb& sqlite() REQUIRES(storeMutex()) override { return *db_; }

  uint64_t serial() const { return serial_; }
  // The commit itself, also inside a WriteScope (whose finish() calls it).
  void commitNow() REQUIRES(storeMutex());
  bool readOnly() const REQUIRES(storeMutex()) { return db_->readOnly(); }
  // Whether record is this store's object for its oid.
  bool owns(const Record& record) const REQUIRES(storeMutex());
  // The holder of record when it is this store's object for its oid, else nullptr.
  RecordPtr objectOf(const Record& record) const REQUIRES(storeMutex());

 private:
  // Reads every row and builds the object graph. Throws IOError for any damage.
  void load() REQUIRES(storeMutex());
  // The oid to store for a reference met while encoding; gives new records an oid and queues them.
  //
  uint64_t oidForReference(const RecordPtr& record, std::vector<RecordPtr>& queue,
                           std::vector<RecordPtr>& assigned) REQUIRES(storeMutex());
  // Encodes one record's fields, planning the chunks of its large collections into writes; returns
  // the row (its chunk references apart) and the plans of its chunked fields.
  codec::EncodedRow encodeRecord(const Record& record, const codec::OidFor& oidFor, ChunkWrites& writes,
                                 ChunkPlans& plans) REQUIRES(storeMutex());
  // Whether the row and plans encodeRecord made for record are what its committed row holds.
  bool sameAsCommitted(const Record& record, const codec::EncodedRow& row, const ChunkPlans& plans) const
      REQUIRES(storeMutex());
  // Replaces the committed chunk layout of record by what plans made of it (the commit is on disk).
  void applyPlans(const Record& record, codec::EncodedRow&& row, ChunkPlans&& plans) REQUIRES(storeMutex());
  // Writes the rows of records whose write[i] is set, and the chunk writes, in one SQLite transaction.
  void writeRows(const std::vector<RecordPtr>& records, const std::vector<codec::EncodedRow>& rows,
                 const std::vector<bool>& write, const ChunkWrites& chunkWrites) REQUIRES(storeMutex());
  // Puts records back to their committed rows (invariant 9), reading back the records those rows refer
  // to that are gone from memory. Throws IOError when a row cannot be read.
  void restoreCommitted(const std::vector<RecordPtr>& records) REQUIRES(storeMutex());
  // Oids of the rows, and ids of the chunks, that no chain of stored references from the root reaches.
  std::pair<std::vector<int64_t>, std::vector<int64_t>> unreachableRows() REQUIRES(storeMutex());

  // ---- constant after construction ----
  const std::string path_;
  uint64_t serial_ = 0;
  StoreFileLock lock_;  // held for the life of the connection; released after db_ closes

  // ---- guarded by storeMutex() ----
  std::unique_ptr<SqliteDb> db_ GUARDED_BY(storeMutex());
  std::unique_ptr<SqliteStmt> begin_ GUARDED_BY(storeMutex());  // a commit's statements, prepared once
  std::unique_ptr<SqliteStmt> commit_ GUARDED_BY(storeMutex());
  std::unique_ptr<SqliteStmt> upsert_ GUARDED_BY(storeMutex());
  std::unique_ptr<SqliteStmt> putChunk_ GUARDED_BY(storeMutex());
  std::unique_ptr<SqliteStmt> deleteChunk_ GUARDED_BY(storeMutex());
  std::shared_ptr<PersistentMap> root_ GUARDED_BY(storeMutex());
  LiveTable live_ GUARDED_BY(storeMutex());  // oid -> its object (invariant 1)
  uint64_t nextOid_ GUARDED_BY(storeMutex()) = kRootOid + 1;
  // oid -> the committed chunk layout of its chunked fields (invariant 8) and its committed row data
  // without the bodies of its chunk references (those are in the layouts), so that a commit that
  // changed only chunks leaves the row alone; records without any absent.
  struct Chunked {
    ChunkedFields fields;
    std::string skeleton;
  };
  std::unordered_map<uint64_t, Chunked> chunked_;
  int64_t nextChunkId_ = 1;
};

StoreImpl::StoreImpl(const std::string& path) : path_(path), lock_(path) {
  if (!storeFileExists(path_)) {
    std::string rootData = codec::encodeFields({}, [](const RecordPtr&) -> uint64_t { return 0; });
    createStoreFile(path_, PersistentMap::kClassName, rootData);
  }
  checkStoreFileHeader(path_);
  const bool walExisted = storeFileExists(path_ + "-wal");
  db_ = std::make_unique<SqliteDb>(path_, /*create=*/false);
  // Until the file has passed every check, closing must not checkpoint a WAL into it.
  db_->setCheckpointOnClose(false);
  try {
    // EXCLUSIVE before the first read: SQLite keeps the WAL index in memory (no -shm file) and holds
    // its lock until the connection closes.
    db_->exec("PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL;");
    if (db_->queryText("PRAGMA journal_mode") != "wal") throw IOError("store file " + path_ + " is damaged");
    load();
    // Loading read every page of the file once; the connection's page cache would keep up to its
    // limit of them for the life of the store. A commit reads back the few it touches.
    sqlite3_db_release_memory(db_->handle());
  } catch (...) {
    db_.reset();
    // A WAL file SQLite made only to read the refused file is removed again; one that was there stays.
    struct stat st;
    std::string wal = path_ + "-wal";
    if (!walExisted && ::stat(wal.c_str(), &st) == 0 && st.st_size == 0) ::unlink(wal.c_str());
    throw;
  }
  db_->setCheckpointOnClose(true);
  if (std::stoul(db_->queryText("PRAGMA user_version")) < kStoreFormatVersion) {
    // An older file that passed every check: add what the current format has, in one transaction.
    db_->exec("BEGIN; " + std::string(kChunksTableSchema) +
              "; PRAGMA user_version=" + std::to_string(kStoreFormatVersion) + "; COMMIT;");
  }
  begin_ = std::make_unique<SqliteStmt>(*db_, "BEGIN");
  commit_ = std::make_unique<SqliteStmt>(*db_, "COMMIT");
  upsert_ = std::make_unique<SqliteStmt>(*db_, kUpsert);
  putChunk_ = std::make_unique<SqliteStmt>(*db_, kPutChunk);
  deleteChunk_ = std::make_unique<SqliteStmt>(*db_, kDeleteChunk);
  Record::setChangeObserver(&onRecordMarked);
  OpenStores& open = openStores();
  std::lock_guard<std::mutex> lock(open.mu);
  serial_ = open.nextSerial++;
  open.stores.push_back(this);
}

StoreImpl::~StoreImpl() {
  {
    OpenStores& open = openStores();
    std::lock_guard<std::mutex> lock(open.mu);
    open.stores.erase(std::remove(open.stores.begin(), open.stores.end(), this), open.stores.end());
  }
  // Objects outlive the connection in their holders; they no longer belong to any store.
  live_.forEach([](uint64_t, const std::weak_ptr<Record>& weak) {
    if (auto record = weak.lock()) record->setOid(0);
  });
  begin_.reset();
  commit_.reset();
  upsert_.reset();
  putChunk_.reset();
  deleteChunk_.reset();
  db_.reset();
}

void StoreImpl::load() {
  struct Row {
    uint64_t oid;
    RecordPtr record;
    std::string_view data;  // in one of blocks
  };
  std::deque<Row> rows;  // in increasing oid order; a deque, so growing never copies it
  // The rows' data, one after another in blocks that are filled, never grown: rather than one buffer
  // per row, or one that is copied as it grows.
  constexpr size_t kBlockBytes = size_t{1} << 20;
  std::vector<std::string> blocks;
  {
    // Each class's factory is looked up once, not once per row.
    std::map<std::string, RecordFactory, std::less<>> factories;
    SqliteStmt select(*db_, kSelectAll);
    while (select.step()) {
      int64_t oid = select.columnInt64(0);
      std::string_view className = select.columnText(1);
      if (oid <= 0 || (!rows.empty() && static_cast<uint64_t>(oid) <= rows.back().oid))
        throw IOError("store file " + path_ + " is damaged (record number " + std::to_string(oid) + ")");
      auto factory = factories.find(className);
      if (factory == factories.end())
        factory = factories.emplace(std::string(className), recordFactory(std::string(className))).first;
      RecordPtr record = factory->second ? factory->second() : nullptr;
      // A class this program does not know keeps its fields in a plain record, written back unchanged.
      if (!record) record = std::make_shared<Record>(className);
      record->setOid(static_cast<uint64_t>(oid));
      const std::string_view data = select.columnBlob(2);
      if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < data.size()) {
        blocks.emplace_back();
        blocks.back().reserve(std::max(kBlockBytes, data.size()));
      }
      std::string& block = blocks.back();
      const size_t at = block.size();
      block.append(data);  // within its capacity, so the block's earlier rows stay where they are
      rows.push_back(Row{static_cast<uint64_t>(oid), std::move(record), std::string_view(block).substr(at)});
    }
  }
  // Oids are given in increasing order and garbage is packed away, so they are mostly dense: then a
  // table by oid finds a referenced row without a search through all of them.
  std::vector<uint32_t> rowAt;  // oid -> position in rows + 1 (0: none)
  if (!rows.empty() && rows.back().oid <= 4 * rows.size() + 1024) {
    rowAt.assign(rows.back().oid + 1, 0);
    for (size_t i = 0; i < rows.size(); ++i) rowAt[rows[i].oid] = static_cast<uint32_t>(i + 1);
  }
  auto rowOf = [&rows, &rowAt](uint64_t oid) -> Row* {
    if (!rowAt.empty()) return oid < rowAt.size() && rowAt[oid] != 0 ? &rows[rowAt[oid] - 1] : nullptr;
    auto it =
        std::lower_bound(rows.begin(), rows.end(), oid, [](const Row& r, uint64_t o) { return r.oid < o; });
    return it != rows.end() && it->oid == oid ? &*it : nullptr;
  };
  // Chunks of large collections (none before format version 2). Each may serve one field only.
  std::unordered_map<int64_t, std::string> chunkData;
  if (std::stoul(db_->queryText("PRAGMA user_version")) >= 2) {
    SqliteStmt select(*db_, kSelectChunks);
    while (select.step()) chunkData.emplace(select.columnInt64(0), std::string(select.columnBlob(1)));
  }
  struct Chunks : codec::ChunkSource {
    std::unordered_map<int64_t, std::string>& data;
    std::unordered_map<uint64_t, Chunked>& layouts;
    std::unordered_set<int64_t> used;
    uint64_t oid = 0;                          // of the record being decoded
    std::vector<std::string_view> references;  // of the record being decoded, in row order
    Chunks(std::unordered_map<int64_t, std::string>& d, std::unordered_map<uint64_t, Chunked>& l)
        : data(d), layouts(l) {}
    std::optional<std::string_view> chunk(int64_t id) override {
      auto it = data.find(id);
      if (it == data.end() || !used.insert(id).second) return std::nullopt;
      return it->second;
    }
    void loaded(std::string_view field, const Value& collection, const std::vector<Placed>& placed,
                std::string_view reference) override {
      layouts[oid].fields[std::string(field)] = loadedLayout(collection, placed, reference);
      references.push_back(reference);
    }
  } chunks(chunkData, chunked_);
  int64_t maxChunk = 0;
  for (const auto& [id, data] : chunkData) maxChunk = std::max(maxChunk, id);

  const Row* rootRow = rowOf(kRootOid);
  if (rootRow == nullptr) throw IOError("store file " + path_ + " is damaged (no root map)");
  root_ = std::dynamic_pointer_cast<PersistentMap>(rootRow->record);
  if (!root_) throw IOError("store file " + path_ + " is damaged (root is not a map)");

  codec::RecordFor recordFor = [&rowOf](uint64_t oid) -> RecordPtr {
    const Row* row = rowOf(oid);
    return row == nullptr ? nullptr : row->record;
  };
  uint64_t maxOid = kRootOid;
  codec::TextPool texts;
  try {
    for (Row& row : rows) {
      chunks.oid = row.oid;
      chunks.references.clear();
      codec::decodeFields(row.data, *row.record, recordFor, &chunks, &texts);
      if (!chunks.references.empty())
        chunked_[row.oid].skeleton = codec::rowSkeleton(row.data, chunks.references);
      row.record->clearChanged();
      live_.put(row.oid, row.record);
      maxOid = std::max(maxOid, row.oid);
    }
  } catch (const IOError& e) {
    // Drop the half-built graph (its records may refer to each other), then report.
    for (auto& row : rows) {
      std::vector<std::string> names;
      for (const auto& field : row.record->fields()) names.push_back(field.first);
      for (const auto& name : names) row.record->loadField(name, Value());
      row.record->setOid(0);
    }
    live_.clear();
    chunked_.clear();
    throw IOError("store file " + path_ + ": " + e.text());
  }
  nextOid_ = maxOid + 1;
  nextChunkId_ = maxChunk + 1;
}

bool StoreImpl::owns(const Record& record) const { return record.oid() != 0 && live_.holds(record); }

RecordPtr StoreImpl::objectOf(const Record& record) const {
  if (record.oid() == 0) return nullptr;
  RecordPtr held = live_.find(record.oid());
  return held.get() == &record ? held : nullptr;
}

uint64_t StoreImpl::oidForReference(const RecordPtr& record, std::vector<RecordPtr>& queue,
                                    std::vector<RecordPtr>& assigned) {
  if (record->oid() == 0) {
    record->setOid(nextOid_++);
    live_.put(record->oid(), record);
    assigned.push_back(record);
    queue.push_back(record);
  } else if (!owns(*record)) {
    throw ValueError("a " + record->className() + " record of another store cannot be stored here");
  }
  return record->oid();
}

void StoreImpl::commit() {
  if (tScope.depth > 0) {
    if (std::find(tScope.due.begin(), tScope.due.end(), serial_) == tScope.due.end())
      tScope.due.push_back(serial_);
    return;
  }
  commitNow();
}

void StoreImpl::commitNow() {
  auto mine = tEnrolled.find(serial_);
  if (mine == tEnrolled.end()) return;
  if (mine->second.empty()) {
    tEnrolled.erase(mine);
    return;
  }

  // Enrolled records first, then the new records they reach (appended while encoding).
  std::vector<RecordPtr> queue;
  queue.reserve(mine->second.size());
  for (const auto& [address, record] : mine->second)
    if (owns(*record)) queue.push_back(record);
  std::vector<RecordPtr> assigned;  // new records given an oid by this commit
  const uint64_t firstNewOid = nextOid_;
  const int64_t firstNewChunk = nextChunkId_;
  std::vector<codec::EncodedRow> rows;
  ChunkWrites chunkWrites;
  std::vector<ChunkPlans> plans;  // per queued record, applied once the commit is on disk
  try {
    codec::OidFor oidFor = [&](const RecordPtr& r)
                               REQUIRES(storeMutex()) { return oidForReference(r, queue, assigned); };
    for (size_t i = 0; i < queue.size(); ++i) {
      plans.emplace_back();
      rows.push_back(encodeRecord(*queue[i], oidFor, chunkWrites, plans.back()));
    }
    // A row that names the same chunks and holds the same other fields as its committed one is on
    // disk already: only its changed chunks are written, and the row is never joined.
    std::vector<bool> write(queue.size(), true);
    for (size_t i = 0; i < queue.size(); ++i) write[i] = !sameAsCommitted(*queue[i], rows[i], plans[i]);
    writeRows(queue, rows, write, chunkWrites);
  } catch (...) {
    // The new records are new again, and what the commit would have written is read back from the
    // committed rows (invariant 9): left enrolled, it would show as stored and be written by a later
    // commit of an unrelated change. The committed chunk layouts are untouched, and replaced where a
    // record is read back.
    for (const RecordPtr& r : assigned) {
      live_.erase(r->oid());
      r->setOid(0);
    }
    nextOid_ = firstNewOid;
    nextChunkId_ = firstNewChunk;
    std::vector<RecordPtr> enrolled;
    enrolled.reserve(mine->second.size());
    for (const auto& [address, record] : mine->second) enrolled.push_back(record);
    tEnrolled.erase(mine);
    try {
      restoreCommitted(enrolled);
    } catch (const std::exception&) {
      // The file cannot even be read: the records keep what is in memory, enrolled again so that a
      // later commit may still write it. The write's failure is the one reported.
      for (const RecordPtr& r : enrolled)
        if (owns(*r)) tEnrolled[serial_].try_emplace(r.get(), r);
    }
    throw;
  }
  for (size_t i = 0; i < queue.size(); ++i) applyPlans(*queue[i], std::move(rows[i]), std::move(plans[i]));
  for (const RecordPtr& r : queue) r->clearChanged();
  tEnrolled.erase(serial_);
}

void StoreImpl::restoreCommitted(const std::vector<RecordPtr>& records) {
  SqliteStmt selectRow(*db_, kSelectRow);
  SqliteStmt selectChunk(*db_, kSelectChunk);
  // Chunks of the record being read back; the data stays until the whole restore is done.
  struct Chunks : codec::ChunkSource {
    SqliteStmt& select;
    std::deque<std::string> held;
    ChunkedFields fields;
    std::vector<std::string_view> references;
    explicit Chunks(SqliteStmt& s) : select(s) {}
    std::optional<std::string_view> chunk(int64_t id) override {
      select.bindInt64(1, id);
      if (!select.step()) {
        select.reset();
        return std::nullopt;
      }
      held.emplace_back(select.columnBlob(0));
      select.reset();
      return held.back();
    }
    void loaded(std::string_view field, const Value& collection, const std::vector<Placed>& placed,
                std::string_view reference) override {
      fields[std::string(field)] = loadedLayout(collection, placed, reference);
      references.push_back(reference);
    }
  } chunks(selectChunk);

  std::vector<RecordPtr> pending;
  for (const RecordPtr& r : records)
    if (owns(*r)) pending.push_back(r);
  // A record a committed row refers to: the object in memory, else one read back after the others
  // (a worklist, so a long chain of references does not deepen the stack).
  codec::RecordFor recordFor = [&](uint64_t oid) REQUIRES(storeMutex()) -> RecordPtr {
    if (RecordPtr r = live_.find(oid)) return r;
    selectRow.bindInt64(1, static_cast<int64_t>(oid));
    if (!selectRow.step()) {
      selectRow.reset();
      return nullptr;
    }
    std::string className(selectRow.columnText(0));
    selectRow.reset();
    RecordPtr r = makeRecord(className);
    if (!r) r = std::make_shared<Record>(className);
    r->setOid(oid);
    live_.put(oid, r);
    pending.push_back(r);
    return r;
  };
  for (size_t i = 0; i < pending.size(); ++i) {
    const RecordPtr record = pending[i];
    selectRow.bindInt64(1, static_cast<int64_t>(record->oid()));
    if (!selectRow.step()) {
      selectRow.reset();
      throw IOError("store file " + path_ + " has no row for record " + std::to_string(record->oid()));
    }
    std::string className(selectRow.columnText(0));
    std::string data(selectRow.columnBlob(1));
    selectRow.reset();
    RecordPtr committed = makeRecord(className);
    if (!committed) committed = std::make_shared<Record>(className);
    chunks.fields.clear();
    chunks.references.clear();
    codec::decodeFields(data, *committed, recordFor, &chunks);
    std::vector<Record::Field> fields(committed->fields().begin(), committed->fields().end());
    committed.reset();  // its values now have one holder fewer
    record->replaceFields(std::move(fields));
    if (chunks.fields.empty()) {
      chunked_.erase(record->oid());
    } else {
      chunked_[record->oid()] =
          Chunked{std::move(chunks.fields), codec::rowSkeleton(data, chunks.references)};
    }
    // Marked once more, enrolling nothing, so that what was read from the record before is known stale.
    tRestoring = true;
    record->markChanged();
    tRestoring = false;
    record->clearChanged();
  }
}

codec::EncodedRow StoreImpl::encodeRecord(const Record& record, const codec::OidFor& oidFor,
                                          ChunkWrites& writes, ChunkPlans& plans) {
  auto committed = chunked_.find(record.oid());
  const ChunkedFields* before = committed == chunked_.end() ? nullptr : &committed->second.fields;
  const codec::OidFor storedOid = [this](const RecordPtr& r)
                                      REQUIRES(storeMutex()) -> uint64_t { return owns(*r) ? r->oid() : 0; };
  codec::Chunker chunker = [&](const std::string& field, const Value& collection) {
    const ChunkedField* old = nullptr;
    if (before != nullptr) {
      auto it = before->find(field);
      if (it != before->end()) old = &it->second;
    }
    std::optional<ChunkPlan> planned = planChunks(old, collection, oidFor, storedOid, nextChunkId_, writes);
    if (!planned) return std::optional<std::string_view>();
    // Held in the map's node, which does not move: the body stays valid until the row is written.
    const ChunkPlan& plan = plans[field] = std::move(*planned);
    return std::optional<std::string_view>(plan.referenceChanged ? std::string_view(plan.newReference)
                                                                 : std::string_view(old->reference));
  };
  codec::EncodedRow row = codec::encodeRow(record.fields(), oidFor, chunker);
  // Chunks of fields that are no longer chunked (now inline, shared, or gone) go with this commit.
  if (before != nullptr) {
    for (const auto& [field, chunks] : *before)
      if (plans.count(field) == 0)
        for (const auto& chunk : chunks.chunks) writes.deletes.push_back(chunk->id);
  }
  return row;
}

bool StoreImpl::sameAsCommitted(const Record& record, const codec::EncodedRow& row,
                                const ChunkPlans& plans) const {
  auto it = chunked_.find(record.oid());
  if (it == chunked_.end() || plans.size() != it->second.fields.size()) return false;
  for (const auto& [field, plan] : plans)
    if (plan.referenceChanged || it->second.fields.count(field) == 0) return false;
  return row.skeleton == it->second.skeleton;
}

void StoreImpl::applyPlans(const Record& record, codec::EncodedRow&& row, ChunkPlans&& plans) {
  if (plans.empty()) {
    chunked_.erase(record.oid());
    return;
  }
  Chunked& committed = chunked_[record.oid()];
  for (auto it = committed.fields.begin(); it != committed.fields.end();)
    it = plans.count(it->first) == 0 ? committed.fields.erase(it) : std::next(it);
  for (auto& [field, plan] : plans) applyPlan(committed.fields[field], std::move(plan));
  committed.skeleton = std::move(row.skeleton);
}

void StoreImpl::writeRows(const std::vector<RecordPtr>& records, const std::vector<codec::EncodedRow>& rows,
                          const std::vector<bool>& write, const ChunkWrites& chunkWrites) {
  try {
    begin_->step();
    begin_->reset();
    for (size_t i = 0; i < records.size(); ++i) {
      if (!write[i]) continue;
      upsert_->bindInt64(1, static_cast<int64_t>(records[i]->oid()));
      upsert_->bindText(2, records[i]->className());
      const std::string joined = rows[i].references.empty() ? std::string() : rows[i].joined();
      upsert_->bindBlob(3, rows[i].references.empty() ? std::string_view(rows[i].skeleton) : joined);
      upsert_->step();
      upsert_->reset();
    }
    for (const StoredChunkPtr& chunk : chunkWrites.puts) {
      putChunk_->bindInt64(1, chunk->id);
      putChunk_->bindBlob(2, chunk->data);
      putChunk_->step();
      putChunk_->reset();
    }
    for (int64_t id : chunkWrites.deletes) {
      deleteChunk_->bindInt64(1, id);
      deleteChunk_->step();
      deleteChunk_->reset();
    }
    commit_->step();
    commit_->reset();
  } catch (...) {
    begin_->reset();
    commit_->reset();
    upsert_->reset();
    putChunk_->reset();
    deleteChunk_->reset();
    if (db_->inTransaction()) {
      try {
        db_->exec("ROLLBACK");
      } catch (const IOError&) {
        // The failure being reported already says what went wrong.
      }
    }
    throw;
  }
}

std::pair<std::vector<int64_t>, std::vector<int64_t>> StoreImpl::unreachableRows() {
  std::unordered_map<int64_t, std::vector<uint64_t>> chunkReferences;  // chunk id -> oids it names
  {
    SqliteStmt select(*db_, kSelectChunks);
    while (select.step())
      codec::collectChunkReferences(select.columnBlob(1), chunkReferences[select.columnInt64(0)]);
  }
  std::unordered_map<uint64_t, std::vector<uint64_t>> references;
  std::unordered_map<uint64_t, std::vector<int64_t>> chunksOf;  // oid -> the chunks its row names
  {
    SqliteStmt select(*db_, kSelectData);
    while (select.step()) {
      const auto oid = static_cast<uint64_t>(select.columnInt64(0));
      auto& out = references[oid];
      auto& ids = chunksOf[oid];
      codec::collectReferences(select.columnBlob(1), out, &ids);
      for (int64_t id : ids) {
        auto it = chunkReferences.find(id);
        if (it != chunkReferences.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
    }
  }
  std::unordered_set<uint64_t> reachable{static_cast<uint64_t>(kRootOid)};
  std::vector<uint64_t> pending{static_cast<uint64_t>(kRootOid)};
  while (!pending.empty()) {
    uint64_t oid = pending.back();
    pending.pop_back();
    auto it = references.find(oid);
    if (it == references.end()) continue;
    for (uint64_t target : it->second)
      if (reachable.insert(target).second) pending.push_back(target);
  }
  std::vector<int64_t> garbage;
  for (const auto& [oid, targets] : references)
    if (reachable.count(oid) == 0) garbage.push_back(static_cast<int64_t>(oid));
  // A chunk is kept only while a reachable row names it.
  for (uint64_t oid : reachable) {
    auto it = chunksOf.find(oid);
    if (it == chunksOf.end()) continue;
    for (int64_t id : it->second) chunkReferences.erase(id);
  }
  std::vector<int64_t> garbageChunks;
  for (const auto& [id, targets] : chunkReferences) garbageChunks.push_back(id);
  return {std::move(garbage), std::move(garbageChunks)};
}

void StoreImpl::pack() {
  // Reachability is judged on the committed rows, not on the objects in memory: an uncommitted change
  // must neither keep a row alive nor let one go that the file still refers to (invariant 2).
  auto [garbage, garbageChunks] = unreachableRows();
  if (!garbage.empty() || !garbageChunks.empty()) {
    SqliteStmt remove(*db_, kDelete);
    SqliteStmt removeChunk(*db_, kDeleteChunk);
    try {
      db_->exec("BEGIN");
      for (int64_t oid : garbage) {
        remove.bindInt64(1, oid);
        remove.step();
        remove.reset();
      }
      for (int64_t id : garbageChunks) {
        removeChunk.bindInt64(1, id);
        removeChunk.step();
        removeChunk.reset();
      }
      db_->exec("COMMIT");
    } catch (...) {
      remove.reset();
      removeChunk.reset();
      if (db_->inTransaction()) db_->exec("ROLLBACK");
      throw;
    }
    for (int64_t oid : garbage) {
      chunked_.erase(static_cast<uint64_t>(oid));
      if (auto record = live_.find(static_cast<uint64_t>(oid))) record->setOid(0);  // invariant 7
      live_.erase(static_cast<uint64_t>(oid));
    }
  }
  live_.prune();
  // The chunk layouts of records that are gone from memory.
  for (auto it = chunked_.begin(); it != chunked_.end();)
    it = live_.has(it->first) ? std::next(it) : chunked_.erase(it);
  // Free pages go, and the WAL is folded into the file and emptied, so the file itself shrinks.
  db_->exec("VACUUM");
  db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void onRecordMarked(Record& record) {
  if (tRestoring) return;
  OpenStores& open = openStores();
  std::lock_guard<std::mutex> lock(open.mu);
  for (StoreImpl* store : open.stores) {
    if (RecordPtr held = store->objectOf(record)) {
      tEnrolled[store->serial()].try_emplace(&record, std::move(held));
      return;
    }
  }
}

// The process connection of getConn(). Made once and kept until the process ends: it is never
// destroyed, not even by static destruction at exit, because the pack, messaging and mail threads may
// still use it then. Every commit is already on disk; the kernel releases the file and its lock.
struct ProcessConnection {
  std::mutex mu;
  std::unique_ptr<Connection> conn;  // guarded by mu
};

ProcessConnection& processConnection() {
  static ProcessConnection& pc = *new ProcessConnection;  // never destroyed, see above
  return pc;
}

// Creates the folder of a store file when it is missing (a fresh installation has only its state
// directory). Throws IOError when it cannot.
void makeStoreFolder(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    throw IOError("cannot create the folder " + folder.string() + " of the store: " + error.message());
}

StoreImpl* openStoreOfSerial(uint64_t serial) {
  OpenStores& open = openStores();
  std::lock_guard<std::mutex> lock(open.mu);
  for (StoreImpl* store : open.stores)
    if (store->serial() == serial) return store;
  return nullptr;
}

}  // namespace

Mutex& storeMutex() {
  // Never destroyed, like the process connection: threads still running at exit may take it.
  static Mutex& mu = *new Mutex;
  return mu;
}

std::unique_ptr<Connection> openStore(const std::string& path) { return std::make_unique<StoreImpl>(path); }

namespace {

// The process connection, opened when it is not open yet. Throws what opening throws.
Connection* openProcessConnection() REQUIRES(storeMutex()) {
  ProcessConnection& pc = processConnection();
  std::lock_guard<std::mutex> lock(pc.mu);
  if (pc.conn) return pc.conn.get();
  const std::string path = conf::current().databaseFile;
  makeStoreFolder(path);
  pc.conn = openStore(path);
  std::cout << kCreating << std::endl;
  return pc.conn.get();
}

}  // namespace

Connection* getConn() {
  // Lock order: storeMutex() (held by the caller) before the connection's own lock. Checked at run
  // time too, for the callers the compiler cannot see (calls through a pointer, code built by gcc).
  storeMutex().AssertHeld();
  try {
    return openProcessConnection();
  } catch (const std::exception& e) {
    std::cout << kGetConnFailed << "\n" << describe(e) << std::endl;
    return nullptr;
  }
}

Database* getDB() {
  ProcessConnection& pc = processConnection();
  std::lock_guard<std::mutex> lock(pc.mu);
  return pc.conn ? &pc.conn->database() : nullptr;
}

bool packDB() {
  try {
    if (getConn() == nullptr) return false;
    getDB()->pack();
    std::cout << kPacked << std::endl;
    return true;
  } catch (const std::exception& e) {
    std::cout << describe(e) << std::endl;
    return false;
  }
}

WriteScope::WriteScope() { ++tScope.depth; }

WriteScope::~WriteScope() {
  if (finished_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // An action after the commit failed; the commit itself is on disk.
  }
}

bool WriteScope::finish(std::string* failure) {
  if (finished_) return ok_;
  finished_ = true;
  if (--tScope.depth > 0) return ok_;
  std::vector<uint64_t> due = std::move(tScope.due);
  std::vector<std::function<void()>> after = std::move(tScope.after);
  tScope = ScopeState{};
  {
    // Held (by the caller) across the lookup and the commits: a store being closed waits for it
    // before it goes.
    for (uint64_t serial : due) {
      StoreImpl* store = openStoreOfSerial(serial);
      if (store == nullptr) continue;
      try {
        store->commitNow();
      } catch (const std::exception& e) {
        if (ok_ && failure != nullptr) *failure = describe(e);
        ok_ = false;
      }
    }
  }
  if (ok_)
    for (auto& action : after) action();
  return ok_;
}

void afterCommit(std::function<void()> action) {
  if (tScope.depth > 0) {
    tScope.after.push_back(std::move(action));
  } else {
    action();
  }
}

void checkServiceStore() {
  const std::string path = conf::current().databaseFile;
  auto* store = dynamic_cast<StoreImpl*>(openProcessConnection());
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string folderText = folder.empty() ? std::string(".") : folder.string();
  // The folder takes the WAL file, which SQLite removes and makes again; the file itself is checked
  // by SQLite too, which opens a file it may not write read-only without saying so.
  if (::access(folderText.c_str(), W_OK) != 0)
    throw IOError("the folder " + folderText + " of the store cannot be written: " + std::strerror(errno));
  if (::access(path.c_str(), W_OK) != 0)
    throw IOError("the store file " + path + " cannot be written: " + std::strerror(errno));
  if (store != nullptr && store->readOnly())
    throw IOError("the store file " + path + " cannot be written: it opens read-only");
}

void resetConnectionForTesting() {
  ProcessConnection& pc = processConnection();
  std::lock_guard<std::mutex> lock(pc.mu);
  pc.conn.reset();
}

}  // namespace domivo::odb
