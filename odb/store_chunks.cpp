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

template <class Layout>
void setSource(Layout& field, const Value& collection) {
  if (collection.isMap()) {
    field.map = collection.asMap();
  } else {
    field.list = collection.asList();
  }
}

void putBigEndian(char* out, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>(v & 0xff);
    v >>= 8;
  }
}

// The body of a chunk reference: the kind, then the ids of chunks in order.
std::string referenceOf(bool isMap, const std::vector<StoredChunkPtr>& chunks) {
  std::string body(1 + 8 * chunks.size(), '\0');
  body[0] = static_cast<char>(isMap ? 1 : 0);
  for (size_t i = 0; i < chunks.size(); ++i)
    putBigEndian(&body[1 + 8 * i], static_cast<uint64_t>(chunks[i]->id));
  return body;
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

std::optional<ChunkPlan> planChunks(const ChunkedField* committed, const Value& collection,
                                    const codec::OidFor& oidFor, const codec::OidFor& storedOid,
                                    int64_t& nextId, ChunkWrites& writes) {
  const Entries e(collection);
  const size_t n = e.size();
  ChunkPlan out;
  out.isMap = e.isMap();
  setSource(out, collection);
  if (committed == nullptr || committed->isMap != e.isMap() || committed->chunks.empty()) {
    if (!allFlat(e, 0, n)) return std::nullopt;
    ChunkIds ids(nextId);
    if (committed != nullptr)
      for (const auto& chunk : committed->chunks) ids.replace(*chunk);
    out.fresh = true;
    cut(e, 0, n, Unchanged{}, oidFor, ids, writes, out.added);
    ids.finish(writes);
    out.newReference = referenceOf(out.isMap, out.added);
    return out;
  }

  const auto& old = committed->chunks;
  const std::vector<size_t>& starts = committed->starts;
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
  // Once the changed chunks are known: the reference keeps the committed ids when their number did not
  // change (the new chunks took the replaced ids in order), else the replaced ids give way to the new.
  auto finishReference = [&] {
    bool same = out.added.size() == out.removed;
    for (size_t k = 0; same && k < out.added.size(); ++k) same = out.added[k]->id == old[out.from + k]->id;
    if (same) {
      out.referenceChanged = false;
      return;
    }
    const std::string& was = committed->reference;
    out.newReference.reserve(was.size() + 8 * out.added.size());
    out.newReference.assign(was, 0, 1 + 8 * out.from);
    const size_t mark = out.newReference.size();
    out.newReference.resize(mark + 8 * out.added.size());
    for (size_t k = 0; k < out.added.size(); ++k)
      putBigEndian(&out.newReference[mark + 8 * k], static_cast<uint64_t>(out.added[k]->id));
    out.newReference.append(was, 1 + 8 * (out.from + out.removed));
  };
  if (head == nOld && n == nOld) {
    out.from = old.size();
    finishReference();
    return out;
  }
  const Committed committedChunks{old, starts};
  const Unchanged unchanged{&committedChunks, head, tail, n, nOld};
  if (head == nOld) {
    // Only appended: the committed chunks stay, except a last one that the new entries continue.
    if (!allFlat(e, nOld, n)) return std::nullopt;
    ChunkIds ids(nextId);
    size_t from = nOld;
    out.from = old.size();
    if (!endsAtCut(*old.back())) {
      ids.replace(*old.back());
      from = starts[old.size() - 1];
      out.from = old.size() - 1;
      out.removed = 1;
    }
    cut(e, from, n, unchanged, oidFor, ids, writes, out.added);
    ids.finish(writes);
    finishReference();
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

  out.from = a;
  out.removed = b + 1 - a;
  {
    ChunkIds ids(nextId);
    for (size_t c = a; c <= b; ++c) ids.replace(*old[c]);
    cut(e, starts[a], regionEnd(), unchanged, oidFor, ids, writes, out.added);
    ids.finish(writes);
  }
  finishReference();
  return out;
}

void applyPlan(ChunkedField& committed, ChunkPlan&& plan) {
  if (plan.fresh) {
    committed.chunks = std::move(plan.added);
    committed.starts.assign(1, 0);
    committed.starts.reserve(committed.chunks.size() + 1);
    for (const auto& chunk : committed.chunks)
      committed.starts.push_back(committed.starts.back() + chunk->size());
  } else {
    auto& chunks = committed.chunks;
    auto& starts = committed.starts;
    const auto from = static_cast<std::ptrdiff_t>(plan.from);
    const auto removed = static_cast<std::ptrdiff_t>(plan.removed);
    const auto added = static_cast<std::ptrdiff_t>(plan.added.size());
    // Where the entries after the region began, before the change.
    const size_t oldAfter = starts[static_cast<size_t>(from + removed)];
    // Chunks are replaced in place; only a change in their number moves the ones after them (and the
    // boundaries between them: starts[from + 1 .. from + removed] give way to from + 1 .. from + added).
    const std::ptrdiff_t common = std::min(removed, added);
    std::move(plan.added.begin(), plan.added.begin() + common, chunks.begin() + from);
    if (added > removed) {
      chunks.insert(chunks.begin() + from + common, std::make_move_iterator(plan.added.begin() + common),
                    std::make_move_iterator(plan.added.end()));
      starts.insert(starts.begin() + from + 1, static_cast<size_t>(added - removed), 0);
    } else if (removed > added) {
      chunks.erase(chunks.begin() + from + common, chunks.begin() + from + removed);
      starts.erase(starts.begin() + from + 1, starts.begin() + from + 1 + (removed - added));
    }
    const auto f = static_cast<size_t>(from);
    const auto a = static_cast<size_t>(added);
    for (size_t c = f; c < f + a; ++c) starts[c + 1] = starts[c] + chunks[c]->size();
    const size_t newAfter = starts[f + a];
    // A change in the number of entries moves every later chunk's start (none after an append).
    if (newAfter != oldAfter)
      for (size_t c = f + a + 1; c < starts.size(); ++c) starts[c] = starts[c] - oldAfter + newAfter;
  }
  if (plan.referenceChanged) committed.reference = std::move(plan.newReference);
  committed.isMap = plan.isMap;
  committed.list = std::move(plan.list);
  committed.map = std::move(plan.map);
  markCommitted(committed);
}

ChunkedField loadedLayout(const Value& collection, const std::vector<codec::ChunkSource::Placed>& placed,
                          std::string_view reference) {
  const Entries e(collection);
  ChunkedField out;
  out.isMap = e.isMap();
  setSource(out, collection);
  markCommitted(out);
  out.reference = std::string(reference);
  out.chunks.reserve(placed.size());
  out.starts.reserve(placed.size() + 1);
  for (const auto& p : placed) {
    // The chunk as stored: its data is the stored form of its entries, one after another.
    auto chunk = std::make_shared<StoredChunk>();
    chunk->id = p.id;
    chunk->data = std::string(p.data);
    chunk->bodyStart = p.bodyStart;
    chunk->ends.reserve(p.entries);
    chunk->cuts.reserve(p.entries);
    size_t at = p.bodyStart;
    for (uint32_t i = 0; i < p.entries; ++i) {
      const size_t keyEnd = at + codec::flatValueSize(p.data, at);
      chunk->cuts.push_back((hashBytes(p.data.substr(at, keyEnd - at)) & kChunkCutMask) == 0);
      at = e.isMap() ? keyEnd + codec::flatValueSize(p.data, keyEnd) : keyEnd;
      chunk->ends.push_back(static_cast<uint32_t>(at));
    }
    out.starts.push_back(out.starts.back() + p.entries);
    out.chunks.push_back(std::move(chunk));
  }
  return out;
}

void markCommitted(ChunkedField& field) {
  field.mark = newMark();
  if (auto list = field.list.lock()) list->markUnchanged(field.mark);
  if (auto map = field.map.lock()) map->markUnchanged(field.mark);
}

}  // namespace domivo::odb
