#include "odb/store_chunks.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>

namespace domivo::odb {
namespace {

// The entries of a list (one value each) or a map (a key and its value each) by position.
class Entries {
 public:
  explicit Entries(const Value& collection) {
    if (collection.isMap()) {
      map_ = &collection.asMap()->entries();
      changes_ = &collection.asMap()->changes();
    } else {
      // A const view: a mutable one would stop the list tracking its changes.
      list_ = &std::as_const(*collection.asList()).items();
      changes_ = &collection.asList()->changes();
    }
  }
  const ChangeWindow& changes() const { return *changes_; }
  bool isMap() const { return map_ != nullptr; }
  size_t size() const { return map_ ? map_->size() : list_->size(); }
  size_t stride() const { return map_ ? 2 : 1; }
  // Part k (0: the element or key, 1: the map value) of entry i.
  const Value& part(size_t i, size_t k) const {
    if (map_) return k == 0 ? (*map_)[i].first : (*map_)[i].second;
    return (*list_)[i];
  }

 private:
  const std::vector<Value>* list_ = nullptr;
  const std::vector<ValueMap::Entry>* map_ = nullptr;
  const ChangeWindow* changes_ = nullptr;
};

// Whether field was made from this very collection, which has tracked its changes since.
bool tracksSince(const ChunkedField& field, const Value& collection, const ChangeWindow& changes) {
  if (field.mark == 0 || changes.mark() != field.mark) return false;
  if (collection.isMap()) return field.map.lock() == collection.asMap();
  return field.list.lock() == collection.asList();
}

void setSource(ChunkedField& field, const Value& collection) {
  if (collection.isMap()) {
    field.map = collection.asMap();
  } else {
    field.list = collection.asList();
  }
}

// Marks are unique in the process, so a collection held by two records (or stores) is never taken as
// unchanged for one of them because of the other's mark.
uint64_t newMark() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool allFlat(const Entries& e, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    for (size_t k = 0; k < e.stride(); ++k)
      if (e.part(i, k).isList() || e.part(i, k).isMap()) return false;
  return true;
}

// FNV-1a with a final mix, so that the low bits depend on every byte. Stable across builds, so the
// same content is cut the same way after a restart.
uint64_t hashBytes(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// Where the chunks a plan writes get their ids: first the ids of the committed chunks they replace, in
// order, so that a changed chunk overwrites its own row in place; then new ids. finish() deletes the
// replaced ids left over.
class ChunkIds {
 public:
  explicit ChunkIds(int64_t& nextId) : nextId_(nextId) {}

  void replace(const StoredChunk& chunk) { reuse_.push_back(chunk.id); }
  int64_t take() { return taken_ < reuse_.size() ? reuse_[taken_++] : nextId_++; }
  void finish(ChunkWrites& writes) {
    writes.deletes.insert(writes.deletes.end(), reuse_.begin() + static_cast<std::ptrdiff_t>(taken_),
                          reuse_.end());
  }

 private:
  int64_t& nextId_;
  std::vector<int64_t> reuse_;
  size_t taken_ = 0;
};

// Whether an entry ends a chunk of count entries whatever follows it: the chunk is at its largest, or
// the entry's hash allows a cut.
bool cutsAfter(size_t count, bool hashAllows) {
  return count >= kMaxChunkEntries || (count >= kMinChunkEntries && hashAllows);
}

// Appends the stored form of entry i to body; returns whether its hash allows a cut after it. Maps are
// cut by key, so a changed value never moves a boundary.
bool encodeEntry(const Entries& e, size_t i, const codec::OidFor& oidFor, std::string& body) {
  const size_t mark = body.size();
  codec::appendFlatValue(body, e.part(i, 0), oidFor);
  const bool hashAllows = (hashBytes(std::string_view(body).substr(mark)) & kChunkCutMask) == 0;
  if (e.stride() == 2) codec::appendFlatValue(body, e.part(i, 1), oidFor);
  return hashAllows;
}

// The committed chunks of a field with the position of each one's first entry, to find the stored
// form of an entry the commit did not change.
struct Committed {
  const std::vector<StoredChunkPtr>& chunks;
  const std::vector<size_t>& starts;  // starts[c]: position of chunk c's first entry; back(): the count

  // The stored form of the committed entry at pos, and whether its hash allows a cut after it.
  std::pair<std::string_view, bool> entry(size_t pos) const {
    const size_t c =
        static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    const StoredChunk& chunk = *chunks[c];
    const size_t j = pos - starts[c];
    return {chunk.entry(j), chunk.cuts[j]};
  }
};

// Which entries of a region are unchanged: those before head, and those from n - tail on, which were
// at the committed position p + nOld - n.
struct Unchanged {
  const Committed* committed = nullptr;  // nullptr: every entry is encoded
  size_t head = 0;
  size_t tail = 0;
  size_t n = 0;
  size_t nOld = 0;

  // The committed position of entry i when it is unchanged, else nullopt.
  std::optional<size_t> committedPos(size_t i) const {
    if (committed == nullptr) return std::nullopt;
    if (i < head) return i;
    if (i >= n - tail) return i + nOld - n;
    return std::nullopt;
  }
};

// Makes chunks of entries [from, to), cut at content-defined boundaries (the last chunk ends at to),
// and appends them to out and to writes. Unchanged entries take their stored form from the committed
// chunks; the others are encoded.
void cut(const Entries& e, size_t from, size_t to, const Unchanged& unchanged, const codec::OidFor& oidFor,
         ChunkIds& ids, ChunkWrites& writes, std::vector<StoredChunkPtr>& out) {
  // The entries of the chunk being made: a view into a committed chunk, or a stretch of fresh.
  struct Piece {
    const char* committed;  // nullptr: in fresh
    size_t offset;
    size_t length;
  };
  std::vector<Piece> pieces;
  std::vector<bool> cuts;
  std::string fresh;
  size_t bytes = 0;
  size_t first = from;
  for (size_t i = from; i < to; ++i) {
    bool hashAllows;
    if (const std::optional<size_t> pos = unchanged.committedPos(i)) {
      auto [form, allows] = unchanged.committed->entry(*pos);
      pieces.push_back({form.data(), 0, form.size()});
      hashAllows = allows;
    } else {
      const size_t mark = fresh.size();
      hashAllows = encodeEntry(e, i, oidFor, fresh);
      pieces.push_back({nullptr, mark, fresh.size() - mark});
    }
    bytes += pieces.back().length;
    cuts.push_back(hashAllows);
    const size_t count = i + 1 - first;
    if (i + 1 < to && !cutsAfter(count, hashAllows)) continue;
    auto chunk = std::make_shared<StoredChunk>();
    chunk->id = ids.take();
    chunk->data = codec::chunkHeader(e.isMap(), static_cast<uint32_t>(count));
    chunk->bodyStart = static_cast<uint32_t>(chunk->data.size());
    chunk->data.reserve(chunk->data.size() + bytes);
    chunk->ends.reserve(count);
    for (const Piece& p : pieces) {
      chunk->data.append(p.committed != nullptr ? p.committed : fresh.data() + p.offset, p.length);
      chunk->ends.push_back(static_cast<uint32_t>(chunk->data.size()));
    }
    chunk->cuts = std::move(cuts);
    writes.puts.push_back(chunk);
    out.push_back(std::move(chunk));
    pieces.clear();
    cuts.clear();
    fresh.clear();
    bytes = 0;
    first = i + 1;
  }
}

// Whether cut() would end this committed chunk where it ends even if more entries followed, so that
// entries appended after it may start a chunk of their own.
bool endsAtCut(const StoredChunk& chunk) { return cutsAfter(chunk.size(), chunk.cuts.back()); }

// Whether entry i of the collection has the stored form of entry j of a committed chunk. A record
// compares by identity: storedOid gives only this store's records their oid, and a committed chunk
// names only those. scratch is working space.
bool sameEntry(const Entries& e, size_t i, const StoredChunk& chunk, size_t j, const codec::OidFor& storedOid,
               std::string& scratch) {
  for (size_t k = 0; k < e.stride(); ++k)
    if (e.part(i, k).isList() || e.part(i, k).isMap()) return false;
  scratch.clear();
  encodeEntry(e, i, storedOid, scratch);
  return chunk.entry(j) == scratch;
}

}  // namespace

std::optional<ChunkedField> planChunks(const ChunkedField* committed, const Value& collection,
                                       const codec::OidFor& oidFor, const codec::OidFor& storedOid,
                                       int64_t& nextId, ChunkWrites& writes) {
  const Entries e(collection);
  const size_t n = e.size();
  ChunkedField out;
  out.isMap = e.isMap();
  setSource(out, collection);
  if (committed == nullptr || committed->isMap != e.isMap() || committed->chunks.empty()) {
    if (!allFlat(e, 0, n)) return std::nullopt;
    ChunkIds ids(nextId);
    if (committed != nullptr)
      for (const auto& chunk : committed->chunks) ids.replace(*chunk);
    cut(e, 0, n, Unchanged{}, oidFor, ids, writes, out.chunks);
    ids.finish(writes);
    return out;
  }

  const auto& old = committed->chunks;
  std::vector<size_t> starts{0};  // starts[c]: position of chunk c's first entry; back(): the count
  for (const auto& chunk : old) starts.push_back(starts.back() + chunk->size());
  const size_t nOld = starts.back();

  size_t head = 0;
  size_t tail = 0;
  if (tracksSince(*committed, collection, e.changes())) {
    head = std::min({e.changes().head(), nOld, n});
    tail = std::min(e.changes().tail(), std::min(nOld, n) - head);
  } else {
    // The common head: entries stored as the committed ones, chunk by chunk from the front.
    std::string scratch;
    for (size_t c = 0; c < old.size() && head == starts[c]; ++c)
      for (size_t j = 0; j < old[c]->size() && head < n && sameEntry(e, head, *old[c], j, storedOid, scratch);
           ++j)
        ++head;
    // The common tail, not overlapping the head.
    const size_t limit = std::min(nOld, n) - head;
    for (size_t c = old.size(); c-- > 0 && tail < limit && nOld - tail == starts[c + 1];)
      for (size_t j = old[c]->size();
           j-- > 0 && tail < limit && sameEntry(e, n - 1 - tail, *old[c], j, storedOid, scratch);)
        ++tail;
  }
  if (head == nOld && n == nOld) {
    out.chunks = old;
    return out;
  }
  const Committed committedChunks{old, starts};
  const Unchanged unchanged{&committedChunks, head, tail, n, nOld};
  if (head == nOld) {
    // Only appended: the committed chunks stay, except a last one that the new entries continue.
    if (!allFlat(e, nOld, n)) return std::nullopt;
    out.chunks.reserve(old.size() + 1 + (n - nOld) / kMinChunkEntries);
    out.chunks = old;
    ChunkIds ids(nextId);
    size_t from = nOld;
    if (!endsAtCut(*old.back())) {
      ids.replace(*old.back());
      from = starts[old.size() - 1];
      out.chunks.pop_back();
    }
    cut(e, from, n, unchanged, oidFor, ids, writes, out.chunks);
    ids.finish(writes);
    return out;
  }

  // The committed chunks [a, b] that hold the changed entries (or, for a pure insertion, the chunk at
  // the insertion point) are replaced by new chunks over the same region of the new collection.
  const size_t lo = std::min(head, nOld - 1);
  const size_t hi = std::max<int64_t>(static_cast<int64_t>(lo), static_cast<int64_t>(nOld - tail) - 1);
  auto chunkOf = [&](size_t pos) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
  };
  size_t a = chunkOf(lo);
  size_t b = chunkOf(hi);
  // A short region takes in a neighbour, so chunks do not dwindle under deletions.
  auto regionEnd = [&] { return n - (nOld - starts[b + 1]); };
  while (regionEnd() - starts[a] < kMinChunkEntries) {
    if (b + 1 < old.size()) {
      ++b;
    } else if (a > 0) {
      --a;
    } else {
      break;
    }
  }
  if (!allFlat(e, starts[a], regionEnd())) return std::nullopt;

  out.chunks.reserve(old.size() + 2);
  out.chunks.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(a));
  {
    ChunkIds ids(nextId);
    for (size_t c = a; c <= b; ++c) ids.replace(*old[c]);
    cut(e, starts[a], regionEnd(), unchanged, oidFor, ids, writes, out.chunks);
    ids.finish(writes);
  }
  out.chunks.insert(out.chunks.end(), old.begin() + static_cast<std::ptrdiff_t>(b + 1), old.end());
  return out;
}

ChunkedField loadedLayout(const Value& collection, const std::vector<codec::ChunkSource::Placed>& placed) {
  const Entries e(collection);
  ChunkedField out;
  out.isMap = e.isMap();
  setSource(out, collection);
  markCommitted(out);
  // Just loaded: every record the collection holds is this store's, with its oid.
  const codec::OidFor oidOf = [](const RecordPtr& r) { return r->oid(); };
  size_t at = 0;
  for (const auto& p : placed) {
    auto chunk = std::make_shared<StoredChunk>();
    chunk->id = p.id;
    chunk->data = codec::chunkHeader(e.isMap(), p.entries);
    chunk->bodyStart = static_cast<uint32_t>(chunk->data.size());
    chunk->ends.reserve(p.entries);
    chunk->cuts.reserve(p.entries);
    for (size_t i = at; i < at + p.entries; ++i) {
      chunk->cuts.push_back(encodeEntry(e, i, oidOf, chunk->data));
      chunk->ends.push_back(static_cast<uint32_t>(chunk->data.size()));
    }
    at += p.entries;
    out.chunks.push_back(std::move(chunk));
  }
  return out;
}

void markCommitted(ChunkedField& field) {
  field.mark = newMark();
  if (auto list = field.list.lock()) list->markUnchanged(field.mark);
  if (auto map = field.map.lock()) map->markUnchanged(field.mark);
}

std::vector<int64_t> chunkIds(const ChunkedField& field) {
  std::vector<int64_t> ids;
  ids.reserve(field.chunks.size());
  for (const auto& chunk : field.chunks) ids.push_back(chunk->id);
  return ids;
}

}  // namespace domivo::odb
