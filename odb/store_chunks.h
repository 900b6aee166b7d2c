// The chunks of a record's large collections: what the store remembers of the last committed chunks of
// each chunked field, and the planning of the chunk writes of a commit.
//
// A field's collection is cut into chunks of kMinChunkEntries..kMaxChunkEntries entries (the last chunk
// of a cut region may be shorter). A cut falls after an entry whose encoded bytes hash with their low
// bits zero, so the boundaries follow the content: an insertion in the middle of a sorted list
// changes the chunk around it, not every chunk after it.
//
// A commit finds the collection's unchanged head and tail, keeps every chunk that lies wholly in them,
// and encodes again only the chunks around the changed region. So the entries of unchanged chunks are
// neither encoded nor searched for new records: an unchanged entry that is a record reference names
// the same committed record as before (references compare by identity). The head and tail come from
// the collection's own ChangeWindow when it was marked by this layout's commit or load and has
// tracked every change since; otherwise from comparing the stored form of each entry with the
// committed one (records by identity: only the store's own records have a stored oid there).
//
// The chunks cut over a changed region take the ids of the committed chunks they replace, in order,
// and overwrite those rows in place; only chunks beyond their number get new ids, and only replaced ids
// left over are deleted. So a change inside one chunk rewrites that one chunk row, and the record's
// own row, which names the ids, stays byte for byte as it was. Entries appended after a last chunk that
// ends at a cut start chunks of their own; the committed chunks stay as they are.
//
// Thread rule: everything here is used with storeMutex() held, by the store only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/value.h"
#include "odb/store_codec.h"

namespace domivo::odb {

inline constexpr size_t kMinChunkEntries = 16;
inline constexpr size_t kMaxChunkEntries = 128;
// Mask of the entry hash bits that must be zero for a cut: about one cut in 32 entries past the minimum.
inline constexpr uint64_t kChunkCutMask = 31;

// One committed chunk: its id, its data as written (a header, then the entries' stored forms one after
// another), where each entry's form ends in it, and whether each entry's hash allows a cut after it. A
// commit that cuts a region again copies the forms of its unchanged entries instead of encoding them.
struct StoredChunk {
  int64_t id = 0;
  std::string data;
  uint32_t bodyStart = 0;  // where the first entry's form begins in data
  std::vector<uint32_t> ends;
  std::vector<bool> cuts;
  size_t size() const { return ends.size(); }  // entries
  std::string_view entry(size_t j) const {
    const uint32_t begin = j == 0 ? bodyStart : ends[j - 1];
    return std::string_view(data).substr(begin, ends[j] - begin);
  }
};
using StoredChunkPtr = std::shared_ptr<const StoredChunk>;

// The committed chunks of one field, in order. Chunks are shared between the committed layout and the
// plans a commit makes, so planning copies pointers to the chunks it keeps, not entries.
struct ChunkedField {
  bool isMap = false;
  std::vector<StoredChunkPtr> chunks;
  // starts[c]: position of chunk c's first entry in the collection; starts.back(): the entry count.
  std::vector<size_t> starts{0};
  // The body of the field's chunk reference as the committed row holds it (kind, then the ids).
  std::string reference;
  // The collection the chunks were made from, and the mark it was given then (0: none yet).
  std::weak_ptr<ValueList> list;
  std::weak_ptr<ValueMap> map;
  uint64_t mark = 0;
};
using ChunkedFields = std::unordered_map<std::string, ChunkedField>;

// What one commit changes in the layout of one field: the committed chunks [from, from + removed)
// give way to `added`. A plan names only what changed, so a commit that rewrites one chunk of a large
// collection costs the same whatever the collection's size.
struct ChunkPlan {
  bool isMap = false;
  bool fresh = false;  // no committed layout is kept: the field's chunks are `added` alone
  size_t from = 0;
  size_t removed = 0;
  std::vector<StoredChunkPtr> added;
  // The body of the field's chunk reference: the committed one when referenceChanged is false (the
  // ids did not change), else newReference.
  bool referenceChanged = true;
  std::string newReference;
  std::weak_ptr<ValueList> list;
  std::weak_ptr<ValueMap> map;
};
using ChunkPlans = std::unordered_map<std::string, ChunkPlan>;

// The rows one commit writes to and deletes from the chunks table.
struct ChunkWrites {
  std::vector<StoredChunkPtr> puts;  // a new row, or one overwritten under the chunk's id
  std::vector<int64_t> deletes;      // ids no chunk of the commit's layouts names
};

// Plans the chunks of collection (a list or map with more than kChunkThreshold entries) for a field
// whose committed layout is committed (nullptr: the field has none). Returns the plan and adds its new
// chunks and the committed chunks it no longer uses to writes, taking new ids from nextId. Returns
// nullopt, adding nothing, when an entry is a list or map: such a collection is stored inline. Calls
// oidFor for the record references in the chunks it encodes. Throws what oidFor throws. storedOid
// answers, without assigning anything, the oid of a record the store holds and 0 for any other (new,
// or of another store); it serves to compare entries with the committed chunks.
std::optional<ChunkPlan> planChunks(const ChunkedField* committed, const Value& collection,
                                    const codec::OidFor& oidFor, const codec::OidFor& storedOid,
                                    int64_t& nextId, ChunkWrites& writes);

// The committed layout once plan is on disk: committed (nullptr or a fresh plan: none) changed in place,
// or a new layout. The collection is marked unchanged as of now.
void applyPlan(ChunkedField& committed, ChunkPlan&& plan);

// Marks the layout's collection unchanged as of now, once what the layout describes is on disk.
void markCommitted(ChunkedField& field);

// The layout of a collection just decoded from the given chunks (marked unchanged with it);
// reference is the body of the field's chunk reference in the row.
ChunkedField loadedLayout(const Value& collection, const std::vector<codec::ChunkSource::Placed>& placed,
                          std::string_view reference);

}  // namespace domivo::odb
