// Persistent records: the base class of every record class the object store keeps, the registry of
// record classes by name, and the persistent map that serves as the store's root.
//
// A record is a class name plus named fields in declaration order, each a Value. Record classes
// declare their fields with defaults in their constructor (define()) and read and write them through
// get()/set(). set() marks the record changed, so an assignment can never be forgotten by a commit;
// changing a list or map held in a field in place does not, and the code calls markChanged() on the
// holder afterwards.
//
// Marking a record that the store already knows (oid() != 0) tells the store's change observer, which
// enrols the record in the calling thread's transaction. New records (oid() == 0) are written by the
// commit that first finds them reachable from an enrolled record.
//
// Thread rule: records reachable from the store are touched only while the store lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/value.h"

namespace domivo {

// A field's name: the address of the process's one copy of the text, so the records of a class share
// their names and two names compare by address. Reads like a const std::string.
class FieldName {
 public:
  explicit FieldName(std::string_view name);  // finds or makes the one copy
  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }
  size_t size() const { return text_->size(); }
  bool empty() const { return text_->empty(); }
  const char* c_str() const { return text_->c_str(); }
  const char* data() const { return text_->data(); }
  char back() const { return text_->back(); }

  friend bool operator==(const FieldName& a, const FieldName& b) { return a.text_ == b.text_; }
  friend bool operator==(const FieldName& a, std::string_view b) { return *a.text_ == b; }
  friend std::string operator+(const FieldName& a, std::string_view b) { return *a.text_ + std::string(b); }
  friend std::string operator+(std::string_view a, const FieldName& b) { return std::string(a) + *b.text_; }
  friend std::ostream& operator<<(std::ostream& out, const FieldName& name);

 private:
  friend class Record;
  explicit FieldName(const std::string* text) : text_(text) {}
  const std::string* text_;  // never freed
};

class Record : public std::enable_shared_from_this<Record> {
 public:
  using Field = std::pair<FieldName, Value>;

  explicit Record(std::string_view className);
  virtual ~Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  const std::string& className() const { return class_->name; }

  bool hasField(std::string_view name) const { return findField(name) != nullptr; }
  // The field's value; AttributeError when the record has no such field.
  const Value& get(std::string_view name) const;
  // Assigns the field (adding it when new) and marks the record changed.
  void set(std::string_view name, Value v);
  const std::vector<Field>& fields() const { return fields_; }

  // The changed flag: set by set() and markChanged(), cleared by the store after a commit.
  void markChanged();
  // Counts every markChanged() of any record in the process. Every change worth storing marks a
  // record, so a cache of data read from records stays valid while this number stays the same.
  static uint64_t changeGeneration();
  // The records marked after generation `since` (an earlier changeGeneration()), in the order they
  // were marked, as addresses to compare with the records a cache was read from: never read through
  // them, a record may be gone and its address taken by another. Nothing when the log of marks no
  // longer reaches back that far (it keeps the last kMarkLogSize), or when a mark on another thread
  // is still being written: the cache then rereads everything.
  static constexpr size_t kMarkLogSize = 4096;
  static std::optional<std::vector<const Record*>> markedSince(uint64_t since);
  bool changed() const { return changed_; }

  // ---- store bookkeeping (used by the object store only) ----
  uint64_t oid() const { return oid_; }
  void setOid(uint64_t oid) { oid_ = oid; }
  void clearChanged() { changed_ = false; }
  // Sets a field from stored data without marking (fields unknown to the class are kept as they are).
  void loadField(std::string_view name, Value v);
  // The same, for the field that is likely the position-th (stored fields come in declaration order).
  void loadField(size_t position, std::string_view name, Value v);
  // Replaces every field at once without marking: the store puts a record back to its committed state.
  void replaceFields(std::vector<Field> fields) { fields_ = std::move(fields); }
  // The store installs one observer, called with each record marked while it has an oid.
  using ChangeObserver = void (*)(Record&);
  static void setChangeObserver(ChangeObserver observer);

 protected:
  // Declares a field with its default, without marking. Call in constructors, in the field order
  // the record's field map and stored form use.
  void define(std::string_view name, Value initial);

 private:
  // What the records of one class share: the class name (one copy in the process) and how many fields
  // a record of the class has held at most, so that a new record reserves its fields once.
  struct ClassInfo {
    static constexpr size_t kKnownNames = 64;
    std::string name;
    std::atomic<size_t> fieldCount{0};
    // The name last added at each position by a record of the class; a hint, replaced freely.
    std::atomic<const std::string*> names[kKnownNames] = {};
  };
  // The name of a field added at position (the usual one for the class's stored records when it is
  // one of theirs), found without a lookup in the process's table of names when it is.
  FieldName nameAt(size_t position, std::string_view name) const;
  static const ClassInfo* classInfo(std::string_view className);

  const Value* findField(std::string_view name) const;
  Value* findField(std::string_view name);
  Value& addField(std::string_view name, Value v);
  Value& addField(FieldName name, Value v);

  const ClassInfo* class_;  // never freed
  std::vector<Field> fields_;
  bool changed_ = false;
  uint64_t oid_ = 0;
};

// Record classes by name, so the store can rebuild a record from its stored class name.
using RecordFactory = std::function<RecordPtr()>;
void registerRecordClass(const std::string& className, RecordFactory factory);
// A new record of the class with its defaults, or nullptr when the class is not registered.
RecordPtr makeRecord(const std::string& className);
// The factory of the class (the root map's included), or an empty one when the class is not registered.
RecordFactory recordFactory(const std::string& className);
bool isRecordClassRegistered(const std::string& className);

// A persistent map from text keys to values: the store's root. Its entries are its fields.
class PersistentMap : public Record {
 public:
  static constexpr const char* kClassName = "PersistentMapping";
  PersistentMap() : Record(kClassName) {}

  bool has_key(std::string_view key) const { return hasField(key); }
  // The value under key; KeyError when absent.
  const Value& getItem(std::string_view key) const;
  // Stores the value under key and marks the map changed.
  void setItem(std::string_view key, Value v) { set(key, std::move(v)); }
  std::vector<std::string> keys() const;
};

}  // namespace domivo
