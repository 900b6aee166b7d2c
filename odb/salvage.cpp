#include "odb/salvage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <msgpack.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/errors.h"
#include "base/mutex.h"
#include "base/record.h"
#include "odb/store.h"
#include "odb/store_codec.h"
#include "odb/store_file.h"
#include "odb/store_sqlite.h"

namespace domivo::odb {
namespace {

constexpr char kSelectRecords[] = "SELECT oid, class, data FROM records WHERE oid >= ?1 ORDER BY oid";
constexpr char kSelectChunks[] = "SELECT id, data FROM chunks WHERE id >= ?1 ORDER BY id";
// The oid the stand-in of a lost chunk refers to; no row has it (SQLite keys are at most INT64_MAX).
constexpr uint64_t kLostChunkOid = UINT64_MAX;
// A field holding a chunked collection: extension type 3, its kind byte, then the chunk ids.
constexpr int8_t kExtChunked = 3;
constexpr uint8_t kChunkedList = 0;
constexpr uint8_t kChunkedMap = 1;
constexpr size_t kCopyBlock = 1 << 16;
constexpr size_t kSector = 512;

std::string errnoText() { return std::strerror(errno); }

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies src to dst; a block the disk cannot read is written as zeros, sector by sector. Returns the
// number of bytes that could not be read. Throws IOError when src cannot be opened or dst written.
uint64_t copyFile(const std::string& src, const std::string& dst) {
  Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw IOError("cannot open " + src + ": " + errnoText());
  Fd out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (out.fd < 0) throw IOError("cannot create " + dst + ": " + errnoText());
  struct stat st;
  if (::fstat(in.fd, &st) != 0) throw IOError("cannot examine " + src + ": " + errnoText());
  const auto size = static_cast<uint64_t>(st.st_size);
  std::string buffer(kCopyBlock, '\0');
  uint64_t lost = 0;
  auto readAt = [&](char* to, size_t n, uint64_t at) -> ssize_t {
    ssize_t got;
    do {
      got = ::pread(in.fd, to, n, static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    return got;
  };
  for (uint64_t at = 0; at < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, size - at));
    ssize_t got = readAt(buffer.data(), n, at);
    if (got == 0) break;  // shorter than it was a moment ago
    if (got < 0) {
      // A failing disk: read what it gives sector by sector, zeros for the rest.
      got = static_cast<ssize_t>(n);
      for (size_t s = 0; s < n; s += kSector) {
        const size_t m = std::min(kSector, n - s);
        if (readAt(buffer.data() + s, m, at + s) != static_cast<ssize_t>(m)) {
          std::memset(buffer.data() + s, 0, m);
          lost += m;
        }
      }
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw IOError("cannot write " + dst + ": " + errnoText());
      done += w;
    }
    at += static_cast<uint64_t>(got);
  }
  return lost;
}

// A range of keys SQLite could not read: [from, upTo].
struct Gap {
  int64_t from;
  int64_t upTo;
  bool holds(int64_t key) const { return key >= from && key <= upTo; }
};

// Reads the rows of one table in key order through sql (rows with key >= ?1, the key as column 0),
// and calls each for every row SQLite can read. Where a step fails (a damaged page or row), the
// smallest key from which reading works again is searched for (a seek to a key lands on the page
// that holds it, so past a damaged page the first readable key is found exactly), and the keys
// skipped are noted in gaps. Throws IOError only when the statement cannot even be prepared.
void scanRows(SqliteDb& db, const char* sql, const std::function<void(SqliteStmt&)>& each,
              std::vector<Gap>& gaps, std::vector<std::string>& reasons) {
  SqliteStmt select(db, sql);
  auto startAt = [&select](int64_t key) {
    select.reset();
    select.bindInt64(1, key);
    return select.step();
  };
  auto readable = [&startAt](int64_t key) {
    try {
      startAt(key);
      return true;
    } catch (const IOError&) {
      return false;
    }
  };
  int64_t next = 1;  // stored keys are positive
  for (;;) {
    try {
      for (bool more = startAt(next); more; more = select.step()) {
        const int64_t key = select.columnInt64(0);
        if (key < next) continue;  // out of order: damage that SQLite did not notice
        each(select);
        if (key == INT64_MAX) return;
        next = key + 1;
      }
      return;
    } catch (const IOError& e) {
      reasons.push_back(e.text());
      // Widen the step until reading works again, then narrow down to the first key that works.
      int64_t bad = next;
      std::optional<int64_t> good;
      for (int64_t step = 1;; step *= 2) {
        const int64_t at = bad > INT64_MAX - step ? INT64_MAX : bad + step;
        if (readable(at)) {
          good = at;
          break;
        }
        bad = at;
        if (at == INT64_MAX || step > INT64_MAX / 2) break;
      }
      if (!good) {
        gaps.push_back({next, INT64_MAX});
        return;
      }
      while (*good - bad > 1) {
        const int64_t mid = bad + (*good - bad) / 2;
        if (readable(mid)) {
          good = mid;
        } else {
          bad = mid;
        }
      }
      gaps.push_back({next, *good - 1});
      next = *good;
    }
  }
}

struct Row {
  std::string className;
  std::string data;
  RecordPtr record;
  bool decoded = false;
  std::string failure;  // why it did not decode
};

struct LostChunk {
  int64_t id;
  std::string field;
  std::string reason;
};

// The chunked fields of a stored row, in the order the row holds them: each one's kind and chunk
// ids. Read apart from the codec because a failed decoding does not say which field or chunk failed.
// Empty when the row itself does not parse (it then does not decode either).
struct ChunkedField {
  bool isMap;
  std::vector<int64_t> ids;
};
std::vector<ChunkedField> chunkedFields(std::string_view row) {
  std::vector<ChunkedField> out;
  const size_t n = row.size();
  msgpack::unpack_limit limit(n, n, n, n, n, codec::kMaxDepth + 1);
  msgpack::object_handle handle;
  try {
    size_t offset = 0;
    handle = msgpack::unpack(row.data(), n, offset, nullptr, nullptr, limit);
  } catch (const std::exception&) {
    return out;
  }
  const msgpack::object& fields = handle.get();
  if (fields.type != msgpack::type::MAP) return out;
  for (uint32_t i = 0; i < fields.via.map.size; ++i) {
    const msgpack::object& v = fields.via.map.ptr[i].val;
    if (v.type != msgpack::type::EXT || v.via.ext.type() != kExtChunked) continue;
    const std::string_view body(v.via.ext.data(), v.via.ext.size);
    // A malformed reference fails the decoding before any chunk of it is asked for.
    if (body.size() < 9 || (body.size() - 1) % 8 != 0) continue;
    ChunkedField f{body[0] == kChunkedMap, {}};
    for (size_t at = 1; at < body.size(); at += 8) {
      uint64_t id = 0;
      for (size_t b = 0; b < 8; ++b) id = (id << 8) | static_cast<unsigned char>(body[at + b]);
      f.ids.push_back(static_cast<int64_t>(id));
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Serves the chunks of the record being decoded: the readable ones as they are, and for a chunk that
// is missing, damaged or named twice a stand-in of one entry that refers to kLostChunkOid, of the kind
// its field's chunk reference names, so that the record decodes with the chunk's entries left out.
// Which chunk is damaged is learnt by decoding: a failure while a field's chunks are being served lies
// in one of them. The codec may ask for all of a field's chunks before it decodes any, so the one to
// blame is found apart: the first chunk such that the chunks served up to it, and no fewer, fail to
// decode as a field of that kind (a chunk may fail only together with those before it, by repeating
// their keys). It is then replaced and the record decoded again.
class SalvageChunks final : public codec::ChunkSource {
 public:
  explicit SalvageChunks(const std::unordered_map<int64_t, std::string>& data) : data_(data) {}

  // Starts the decoding of a new record, whose stored row is row.
  void beginRecord(std::string_view row) {
    replaced_.clear();
    fields_ = chunkedFields(row);
  }
  // Starts one attempt at decoding the current record.
  void beginAttempt() {
    used_.clear();
    pending_.clear();
    lost_.clear();
    served_.clear();
    unknown_ = false;
    fieldsLoaded_ = 0;
    standIns_.clear();  // the previous attempt's decoding is over
  }
  // After a failed attempt: replaces the chunk that failed. False when the failure is not a chunk's:
  // the record is lost.
  bool blameChunk(const std::string& reason) {
    const ChunkedField* f = fieldsLoaded_ < fields_.size() ? &fields_[fieldsLoaded_] : nullptr;
    if (served_.empty() || f == nullptr || unknown_) return false;
    // decodes(n): the first n chunks served decode together. False for all of them, true for none.
    size_t good = 0;
    size_t bad = served_.size();
    if (decodes(f->isMap, bad)) return false;
    while (bad - good > 1) {
      const size_t mid = good + (bad - good) / 2;
      if (decodes(f->isMap, mid)) {
        good = mid;
      } else {
        bad = mid;
      }
    }
    return replaced_.emplace(f->ids[bad - 1], reason).second;
  }
  // The current record decoded: its chunks count as used, and its lost chunks are returned.
  std::vector<LostChunk> finishRecord() {
    usedBefore_.insert(used_.begin(), used_.end());
    return std::move(lost_);
  }

  std::optional<std::string_view> chunk(int64_t id) override {
    const ChunkedField* f = servedField();
    if (f == nullptr || f->ids[served_.size()] != id) unknown_ = true;
    std::string_view data = serve(id, !unknown_ && f->isMap);
    served_.push_back(data);
    return data;
  }
  void loaded(std::string_view field, const Value&, const std::vector<Placed>&, std::string_view) override {
    for (auto& [id, reason] : pending_) lost_.push_back({id, std::string(field), std::move(reason)});
    pending_.clear();
    served_.clear();
    unknown_ = false;
    ++fieldsLoaded_;
  }

 private:
  // Serves the chunks of a synthetic one-field row, by the order they are asked for.
  class Prefix final : public codec::ChunkSource {
   public:
    explicit Prefix(const std::vector<std::string_view>& served) : served_(served) {}
    std::optional<std::string_view> chunk(int64_t) override {
      if (next_ >= served_.size()) return std::nullopt;
      return served_[next_++];
    }
    void loaded(std::string_view, const Value&, const std::vector<Placed>&, std::string_view) override {}

   private:
    const std::vector<std::string_view>& served_;
    size_t next_ = 0;
  };

  // The field whose next chunk is asked for, as the row names it; nullptr when the row names no more.
  const ChunkedField* servedField() const {
    if (fieldsLoaded_ >= fields_.size()) return nullptr;
    const ChunkedField& f = fields_[fieldsLoaded_];
    return served_.size() < f.ids.size() ? &f : nullptr;
  }

  std::string_view serve(int64_t id, bool isMap) {
    auto replaced = replaced_.find(id);
    if (replaced != replaced_.end()) return standIn(id, replaced->second, isMap);
    if (!used_.insert(id).second) return standIn(id, "named by another field too", isMap);
    const char* reason = nullptr;
    auto it = data_.find(id);
    if (usedBefore_.count(id) != 0) {
      reason = "named by another record too";
    } else if (it == data_.end()) {
      reason = "no row of the chunk could be read";
    }
    if (reason != nullptr) {
      // Kept for the later attempts at this record.
      replaced_.emplace(id, reason);
      return standIn(id, reason, isMap);
    }
    return it->second;
  }

  // Whether the first n chunks served for the current field decode together as a field of the kind.
  bool decodes(bool isMap, size_t n) const {
    std::string body(1, static_cast<char>(isMap ? kChunkedMap : kChunkedList));
    for (size_t k = 0; k < n; ++k)
      for (int shift = 56; shift >= 0; shift -= 8) body += static_cast<char>(((k + 1) >> shift) & 0xff);
    msgpack::sbuffer row;
    msgpack::packer<msgpack::sbuffer> pk(row);
    pk.pack_map(1);
    pk.pack_str(1);
    pk.pack_str_body("f", 1);
    pk.pack_ext(body.size(), kExtChunked);
    pk.pack_ext_body(body.data(), body.size());
    Prefix chunks(served_);
    Record scratch("(chunk check)");
    static const RecordPtr anyRecord = std::make_shared<Record>("(any)");
    const codec::RecordFor recordFor = [](uint64_t) { return anyRecord; };
    try {
      codec::decodeFields(std::string_view(row.data(), row.size()), scratch, recordFor, &chunks);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  std::string_view standIn(int64_t id, const std::string& reason, bool isMap) {
    pending_.emplace_back(id, reason);
    std::string body = isMap ? "\x81" : "\x91";
    if (isMap) {
      // A key of its own, so that it repeats no key of the other chunks nor of another stand-in.
      const std::string key = "\x01lost chunk " + std::to_string(id) + " " + std::to_string(standIns_.size());
      body += static_cast<char>(0xd9);
      body += static_cast<char>(key.size());
      body += key;
    }
    body += "\xd7\x01";
    for (int shift = 56; shift >= 0; shift -= 8) body += static_cast<char>((kLostChunkOid >> shift) & 0xff);
    standIns_.push_back(std::move(body));
    return standIns_.back();
  }

  const std::unordered_map<int64_t, std::string>& data_;
  std::vector<ChunkedField> fields_;                      // of the current record's row
  std::unordered_set<int64_t> usedBefore_;                // by records decoded before
  std::unordered_set<int64_t> used_;                      // in this attempt
  std::unordered_map<int64_t, std::string> replaced_;     // chunk id -> why it is replaced (this record)
  std::vector<std::pair<int64_t, std::string>> pending_;  // replaced in the field being decoded
  std::vector<LostChunk> lost_;
  std::vector<std::string_view> served_;  // to the field being decoded, in order (this attempt)
  size_t fieldsLoaded_ = 0;               // chunked fields decoded whole in this attempt
  bool unknown_ = false;                  // the chunks asked for are not those the row names
  std::deque<std::string> standIns_;      // of this attempt; stay put until its decoding is over
};

// Empties every list and map reachable from the records, and the fields of every record reachable
// from them, so that cycles among them (which damaged data may make, and which stored records may
// hold) are freed.
void release(std::vector<RecordPtr> records) {
  std::unordered_set<const void*> seen;
  for (const RecordPtr& r : records) seen.insert(r.get());
  std::vector<Value> containers;
  std::function<void(const Value&)> collect = [&](const Value& v) {
    if (v.isRecord()) {
      if (seen.insert(v.asRecord().get()).second) records.push_back(v.asRecord());
    } else if (v.isList()) {
      if (!seen.insert(v.asList().get()).second) return;
      containers.push_back(v);
      for (const Value& item : std::as_const(*v.asList())) collect(item);
    } else if (v.isMap()) {
      if (!seen.insert(v.asMap().get()).second) return;
      containers.push_back(v);
      for (const auto& [key, item] : *v.asMap()) collect(item);
    }
  };
  for (size_t i = 0; i < records.size(); ++i)
    for (const auto& field : records[i]->fields()) collect(field.second);
  for (Value& c : containers) {
    if (c.isList()) c.asList()->clear();
    if (c.isMap()) c.asMap()->clear();
  }
  for (const RecordPtr& r : records) r->replaceFields({});
}

std::string describeRecord(uint64_t oid, const std::string& className) {
  return "record " + std::to_string(oid) + (className.empty() ? "" : " (" + className + ")");
}

// The salvage of one file, from reading to the report.
class Salvage {
 public:
  Salvage(std::string damagedPath, std::string newPath)
      : damagedPath_(std::move(damagedPath)), newPath_(std::move(newPath)) {}

  SalvageReport run();

 private:
  void readRows(const std::string& copy);
  // A text about the work copy, naming the damaged file instead.
  std::string named(std::string text) const;
  void decodeRows();
  // Walks from the root through kept records, dropping what refers to lost ones (see salvage.h).
  std::vector<Record::Field> keepReachable();
  void sanitizeRecord(Record& record, size_t key);
  void sanitize(const Value& v, size_t key, const Record& holder, const std::string& field);
  bool isLost(const Value& v) const { return v.isRecord() && lost_.count(v.asRecord().get()) != 0; }
  void reportLost(const Record* lost, size_t key, const Record* holder, const std::string& field);
  void reportUnreached();
  void write(const std::vector<Record::Field>& rootFields, const std::string& workDir) REQUIRES(storeMutex());

  std::string className(uint64_t oid) const {
    auto it = rows_.find(static_cast<int64_t>(oid));
    return it == rows_.end() ? "" : it->second.className;
  }
  uint64_t oidOf(const Record& r) const { return oids_.at(&r); }

  const std::string damagedPath_;
  const std::string newPath_;
  std::string copy_;  // the damaged file's copy in the work folder
  SalvageReport report_;
  std::map<int64_t, Row> rows_;  // oid -> what its row holds
  std::unordered_map<int64_t, std::string> chunks_;
  std::vector<Gap> recordGaps_;
  std::vector<Gap> chunkGaps_;
  std::unordered_map<uint64_t, RecordPtr> missing_;  // referred to, no row: stand-ins
  RecordPtr lostChunk_ = std::make_shared<Record>("(lost chunk)");
  std::unordered_map<const Record*, uint64_t> oids_;  // every row's record and stand-in
  std::unordered_map<uint64_t, std::vector<LostChunk>> lostChunks_;
  std::unordered_set<const Record*> lost_;     // lost records and stand-ins
  std::unordered_set<const Record*> reached_;  // kept records reached from the root
  std::unordered_set<uint64_t> reported_;      // lost oids in the report
  std::unordered_set<const void*> seenContainers_;
  std::deque<std::pair<Record*, size_t>> queue_;  // kept records to walk, with their root key
};

std::string Salvage::named(std::string text) const {
  for (size_t at = text.find(copy_); !copy_.empty() && at != std::string::npos; at = text.find(copy_, at))
    text.replace(at, copy_.size(), damagedPath_);
  return text;
}

void Salvage::readRows(const std::string& copy) {
  SqliteDb db(copy, /*create=*/false);
  // The copy is ours alone: nothing to share, nothing to write back on close.
  db.setCheckpointOnClose(false);
  // writable_schema: SQLite then reads a file shorter than its header says up to where it ends,
  // instead of refusing it whole. Nothing is ever written through this connection.
  try {
    db.exec("PRAGMA locking_mode=EXCLUSIVE; PRAGMA writable_schema=ON;");
  } catch (const IOError& e) {
    report_.warnings.push_back(named(e.text()));
  }
  std::vector<std::string> reasons;
  try {
    scanRows(
        db, kSelectRecords,
        [this](SqliteStmt& s) {
          Row& row = rows_[s.columnInt64(0)];
          row.className = s.columnText(1);
          row.data = s.columnBlob(2);
        },
        recordGaps_, reasons);
  } catch (const IOError& e) {
    throw IOError("cannot read the records of " + damagedPath_ + ": " + named(e.text()));
  }
  for (size_t i = 0; i < recordGaps_.size(); ++i) {
    const Gap& g = recordGaps_[i];
    report_.unreadable.push_back("records " + std::to_string(g.from) + " to " +
                                 (g.upTo == INT64_MAX ? std::string("the end") : std::to_string(g.upTo)) +
                                 ": " + named(reasons[i]));
  }
  reasons.clear();
  try {
    scanRows(
        db, kSelectChunks,
        [this](SqliteStmt& s) { chunks_[s.columnInt64(0)] = std::string(s.columnBlob(1)); }, chunkGaps_,
        reasons);
  } catch (const IOError& e) {
    // A store of the first format has no chunks table; its rows name no chunks either.
    report_.warnings.push_back("no chunks could be read: " + named(e.text()));
  }
  for (size_t i = 0; i < chunkGaps_.size(); ++i) {
    const Gap& g = chunkGaps_[i];
    report_.unreadable.push_back("chunks " + std::to_string(g.from) + " to " +
                                 (g.upTo == INT64_MAX ? std::string("the end") : std::to_string(g.upTo)) +
                                 ": " + named(reasons[i]));
  }
}

void Salvage::decodeRows() {
  for (auto& [oid, row] : rows_) {
    row.record = oid == kRootOid && row.className == PersistentMap::kClassName
                     ? std::make_shared<PersistentMap>()
                     : std::make_shared<Record>(row.className);
    oids_[row.record.get()] = static_cast<uint64_t>(oid);
  }
  codec::RecordFor recordFor = [this](uint64_t oid) -> RecordPtr {
    if (oid == kLostChunkOid) return lostChunk_;
    if (oid <= static_cast<uint64_t>(INT64_MAX)) {
      auto it = rows_.find(static_cast<int64_t>(oid));
      if (it != rows_.end()) return it->second.record;
    }
    RecordPtr& standIn = missing_[oid];
    if (!standIn) {
      standIn = std::make_shared<Record>("(missing)");
      oids_[standIn.get()] = oid;
      lost_.insert(standIn.get());
    }
    return standIn;
  };
  lost_.insert(lostChunk_.get());
  SalvageChunks chunks(chunks_);
  for (auto& [oid, row] : rows_) {
    chunks.beginRecord(row.data);
    for (;;) {
      chunks.beginAttempt();
      row.record->replaceFields({});
      try {
        codec::decodeFields(row.data, *row.record, recordFor, &chunks);
        row.decoded = true;
        break;
      } catch (const std::exception& e) {
        // IOError for damage; whatever else the decoding of damaged bytes throws is damage too.
        if (!chunks.blameChunk(e.what())) {
          row.failure = e.what();
          break;
        }
      }
    }
    if (row.decoded) {
      std::vector<LostChunk> lost = chunks.finishRecord();
      if (!lost.empty()) lostChunks_[static_cast<uint64_t>(oid)] = std::move(lost);
    } else {
      row.record->replaceFields({});
      lost_.insert(row.record.get());
    }
    row.data = std::string();
  }
}

void Salvage::reportLost(const Record* lost, size_t key, const Record* holder, const std::string& field) {
  if (lost == lostChunk_.get()) return;  // reported with its record
  const uint64_t oid = oidOf(*lost);
  if (!reported_.insert(oid).second) return;
  SalvageReport::Loss loss;
  loss.rootKey = report_.byRootKey[key].rootKey;
  loss.oid = oid;
  loss.className = className(oid);
  loss.field = field;
  loss.holder = describeRecord(oidOf(*holder), holder->className());
  auto row = rows_.find(static_cast<int64_t>(oid));
  if (row != rows_.end()) {
    loss.reason = row->second.failure;
  } else {
    const bool inGap = std::any_of(recordGaps_.begin(), recordGaps_.end(),
                                   [oid](const Gap& g) { return g.holds(static_cast<int64_t>(oid)); });
    loss.reason = inGap ? "its row could not be read" : "it has no row";
  }
  report_.losses.push_back(std::move(loss));
  ++report_.byRootKey[key].lost;
}

void Salvage::sanitize(const Value& v, size_t key, const Record& holder, const std::string& field) {
  if (v.isRecord()) {
    Record* r = v.asRecord().get();
    if (reached_.insert(r).second) {
      ++report_.byRootKey[key].kept;
      queue_.emplace_back(r, key);
    }
  } else if (v.isList()) {
    if (!seenContainers_.insert(v.asList().get()).second) return;
    // A mutable view stops the list tracking its changes: right for a list that is new to any store.
    std::vector<Value>& items = v.asList()->items();
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (isLost(items[i])) {
        reportLost(items[i].asRecord().get(), key, &holder, field);
        continue;
      }
      sanitize(items[i], key, holder, field);
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.resize(kept);
  } else if (v.isMap()) {
    ValueMap& map = *v.asMap();
    if (!seenContainers_.insert(&map).second) return;
    std::vector<ValueMap::Entry> kept;
    bool dropped = false;
    for (const auto& [k, item] : map) {
      if (isLost(item)) {
        reportLost(item.asRecord().get(), key, &holder, field);
        dropped = true;
        continue;
      }
      sanitize(item, key, holder, field);
      kept.emplace_back(k, item);
    }
    if (dropped) {
      map.clear();
      for (auto& [k, item] : kept) map.set(k, std::move(item));
    }
  }
}

void Salvage::sanitizeRecord(Record& record, size_t key) {
  auto chunks = lostChunks_.find(oidOf(record));
  if (chunks != lostChunks_.end()) {
    for (const LostChunk& c : chunks->second) {
      SalvageReport::Loss loss;
      loss.rootKey = report_.byRootKey[key].rootKey;
      loss.oid = oidOf(record);
      loss.className = record.className();
      loss.chunk = c.id;
      loss.field = c.field;
      loss.reason = c.reason;
      report_.losses.push_back(std::move(loss));
      ++report_.byRootKey[key].chunksLost;
      ++report_.chunksLost;
    }
  }
  std::vector<Record::Field> fields;
  fields.reserve(record.fields().size());
  for (const auto& [name, value] : record.fields()) {
    if (isLost(value)) {
      reportLost(value.asRecord().get(), key, &record, name);
      continue;
    }
    sanitize(value, key, record, name);
    fields.emplace_back(name, value);
  }
  record.replaceFields(std::move(fields));
}

std::vector<Record::Field> Salvage::keepReachable() {
  Record& root = *rows_.at(kRootOid).record;
  reached_.insert(&root);
  std::vector<Record::Field> kept;
  // The root's chunk losses go with the key of the field that held them.
  auto rootChunks = lostChunks_.find(kRootOid);
  std::vector<LostChunk> rootLost;
  if (rootChunks != lostChunks_.end()) {
    rootLost = std::move(rootChunks->second);
    lostChunks_.erase(rootChunks);
  }
  for (const auto& [name, value] : root.fields()) {
    const size_t key = report_.byRootKey.size();
    report_.byRootKey.push_back({name});
    for (const LostChunk& c : rootLost) {
      if (c.field != name) continue;
      report_.losses.push_back({name, kRootOid, root.className(), c.id, c.field, "", c.reason});
      ++report_.byRootKey[key].chunksLost;
      ++report_.chunksLost;
    }
    if (isLost(value)) {
      reportLost(value.asRecord().get(), key, &root, name);
      continue;
    }
    sanitize(value, key, root, name);
    kept.emplace_back(name, value);
    while (!queue_.empty()) {
      auto [record, recordKey] = queue_.front();
      queue_.pop_front();
      sanitizeRecord(*record, recordKey);
    }
  }
  return kept;
}

void Salvage::reportUnreached() {
  for (auto& [oid, row] : rows_) {
    if (row.decoded) {
      if (reached_.count(row.record.get()) == 0) ++report_.leftOut;
      continue;
    }
    if (reported_.count(static_cast<uint64_t>(oid)) != 0) continue;
    report_.losses.push_back({"", static_cast<uint64_t>(oid), row.className, 0, "", "", row.failure});
  }
  report_.recordsLost = 0;
  for (const auto& loss : report_.losses)
    if (loss.chunk == 0) ++report_.recordsLost;
}

void Salvage::write(const std::vector<Record::Field>& rootFields, const std::string& workDir) {
  const std::string built = workDir + "/new.db";
  {
    auto conn = openStore(built);
    auto root = conn->root();
    for (const auto& [name, value] : rootFields) root->setItem(name, value);
    conn->commit();
    report_.keptOids.emplace_back(kRootOid, kRootOid);
    for (const auto& [oid, row] : rows_)
      if (oid != kRootOid && reached_.count(row.record.get()) != 0)
        report_.keptOids.emplace_back(static_cast<uint64_t>(oid), row.record->oid());
  }
  report_.recordsKept = report_.keptOids.size();
  // The service's own open checks, on the closed file as the service would find it.
  {
    auto check = openStore(built);
    release({check->root()});
  }
  for (const char* suffix : {"-wal", "-shm"})
    if (storeFileExists(built + suffix))
      throw IOError("the new store " + built + " was left with a " + suffix);
  // link() refuses an existing name: a file made meanwhile under the new name is never replaced.
  if (::link(built.c_str(), newPath_.c_str()) != 0)
    throw IOError("cannot create " + newPath_ + ": " + errnoText());
  const std::string dir = std::filesystem::path(newPath_).parent_path().string();
  Fd d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0 || ::fsync(d.fd) != 0)
    throw IOError("cannot sync the folder of " + newPath_ + ": " + errnoText());
}

SalvageReport Salvage::run() {
  if (storeFileExists(newPath_)) throw IOError(newPath_ + " exists already; name a new file");
  if (!storeFileExists(damagedPath_)) throw IOError("no store file " + damagedPath_);
  // Held to the end, so that the service cannot start on the damaged file meanwhile.
  StoreFileLock damagedLock(damagedPath_);

  std::string pattern = newPath_ + ".salvage-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw IOError("cannot make a work folder beside " + newPath_ + ": " + errnoText());
  const std::string workDir = pattern;
  struct RemoveDir {
    std::string path;
    ~RemoveDir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeWork{workDir};

  copy_ = workDir + "/damaged.db";
  const std::string& copy = copy_;
  uint64_t unreadableBytes = copyFile(damagedPath_, copy);
  // Commits still in the write-ahead log are part of the store.
  if (storeFileExists(damagedPath_ + "-wal"))
    unreadableBytes += copyFile(damagedPath_ + "-wal", copy + "-wal");
  if (unreadableBytes != 0)
    report_.warnings.push_back(std::to_string(unreadableBytes) + " bytes could not be read from the disk");
  try {
    checkStoreFileHeader(copy);
  } catch (const IOError& e) {
    report_.warnings.push_back(named(e.text()));
  }

  std::vector<RecordPtr> records;
  MutexLock lock(storeMutex());
  try {
    readRows(copy);
    auto root = rows_.find(kRootOid);
    if (root == rows_.end())
      throw IOError("the root map of " + damagedPath_ + " could not be read: nothing to salvage");
    decodeRows();
    for (const auto& [oid, row] : rows_) records.push_back(row.record);
    for (const auto& [oid, r] : missing_) records.push_back(r);
    if (!root->second.decoded)
      throw IOError("the root map of " + damagedPath_ + " does not decode (" + root->second.failure +
                    "): nothing to salvage");
    std::vector<Record::Field> rootFields = keepReachable();
    reportUnreached();
    write(rootFields, workDir);
  } catch (...) {
    release(records);
    throw;
  }
  release(records);
  return std::move(report_);
}

}  // namespace

SalvageReport salvageStore(const std::string& damagedPath, const std::string& newPath) {
  return Salvage(damagedPath, newPath).run();
}

void printSalvageReport(std::ostream& out, const SalvageReport& report) {
  for (const std::string& w : report.warnings) out << "warning: " << w << "\n";
  for (const std::string& u : report.unreadable) out << "unreadable: " << u << "\n";
  for (const SalvageReport::Loss& loss : report.losses) {
    out << "lost: ";
    out << (loss.rootKey.empty() ? std::string("no kept record reaches it")
                                 : "root key \"" + loss.rootKey + "\"");
    if (loss.chunk != 0) {
      out << ": chunk " << loss.chunk << " of " << describeRecord(loss.oid, loss.className) << ", field \""
          << loss.field << "\"";
    } else {
      out << ": " << describeRecord(loss.oid, loss.className);
      if (!loss.holder.empty()) out << ", field \"" << loss.field << "\" of " << loss.holder;
    }
    out << ": " << loss.reason << "\n";
  }
  for (const auto& k : report.byRootKey) {
    out << "root key \"" << k.rootKey << "\": " << k.kept << " records kept, " << k.lost << " lost";
    if (k.chunksLost != 0) out << ", " << k.chunksLost << " chunks lost";
    out << "\n";
  }
  out << "kept " << report.recordsKept << " records (the root map included), lost " << report.recordsLost
      << " records and " << report.chunksLost << " chunks; " << report.leftOut
      << " readable records left out (no kept record reaches them)\n";
}

}  // namespace domivo::odb
