// Salvage of a damaged store file: a new store holding every record of the old one that still reads,
// and a report of what could not be read, by root key and record.
//
// Units of loss. What is read and decoded on its own, and lost on its own, is one of:
//   - the root map (its row): without it nothing is salvaged;
//   - a record (its row, class and fields): lost whole when SQLite cannot read its row, the row is
//     missing, or its data does not decode;
//   - a chunk of a large list or map: lost alone, the record that holds it keeps its other chunks.
// A range of rows SQLite cannot read (a damaged page) is skipped and the rows beyond it are read.
//
// What a loss leaves in the new store, so that the service opens it and serves what is left:
//   - a list element that is a lost record, and the entries of a lost chunk of a list, are dropped;
//   - a map entry whose value is a lost record, and the entries of a lost chunk of a map, are dropped;
//   - a field of a record (a root key included) whose value is a lost record is left out: the key is
//     gone from the root map, and a record's class gives the field its default when it is read;
//   - a readable record that no kept record reaches any more (it hung only from a lost one, or was
//     already unreachable and waiting for pack) is left out, and counted.
// The new store is written by the store's own commit (so large collections take their chunked form,
// and records get new oids), checked by opening it as the service does, and only then linked under
// its name. The damaged file is never written: it is copied (unreadable disk blocks as zeros, counted)
// into a work folder beside the new store and read there; the work folder is removed at the end.
//
// Thread rule: runs on one thread; takes storeMutex() itself, so the caller must not hold it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace domivo::odb {

struct SalvageReport {
  // One thing that could not be read.
  struct Loss {
    std::string rootKey;    // the root key that reaches it through kept records; "" when none does
    uint64_t oid = 0;       // the lost record, or the record holding the lost chunk
    std::string className;  // of that record; "" when its row could not be read at all
    int64_t chunk = 0;      // the lost chunk's id; 0 for a lost record
    std::string field;      // the field holding the lost chunk, or referring to the lost record
    std::string holder;     // "record <oid> (<class>)" that refers to the lost record; "" when none does
    std::string reason;
  };
  // Records reached first through a root key (the root map itself not counted).
  struct KeyCount {
    std::string rootKey;
    size_t kept = 0;
    size_t lost = 0;
    size_t chunksLost = 0;
  };

  std::vector<std::string> warnings;    // damage met on the way that lost nothing by itself
  std::vector<std::string> unreadable;  // ranges of rows SQLite could not read
  std::vector<Loss> losses;
  std::vector<KeyCount> byRootKey;  // in the root map's order
  size_t recordsKept = 0;           // the root map included
  size_t recordsLost = 0;
  size_t chunksLost = 0;
  size_t leftOut = 0;  // readable records no kept record reaches
  // Original oid -> oid in the new store, for every kept record, in increasing original oid.
  std::vector<std::pair<uint64_t, uint64_t>> keptOids;

  bool complete() const { return recordsLost == 0 && chunksLost == 0 && unreadable.empty(); }
};

// Writes to newPath a store with everything of damagedPath that still reads, and reports what was
// lost. Throws IOError, writing nothing, when newPath exists, damagedPath is missing or held by a
// running service (its store lock), or not even the root map can be read.
SalvageReport salvageStore(const std::string& damagedPath, const std::string& newPath);

// The report as lines for a person: each loss, then the counts by root key and the totals.
void printSalvageReport(std::ostream& out, const SalvageReport& report);

}  // namespace domivo::odb
