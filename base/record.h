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
// A record holds only its values: the names come from a table its class shares (the name at each
// position, fixed by the first record of the class to add a field there). A record whose names part
// from that table keeps its own copy of them after its values.
//
// Thread rule: records reachable from the store are touched only while the store lock is held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <iterator>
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

class Record {
 public:
  using Field = std::pair<FieldName, Value>;
  // A field as fields() gives it: its name and a reference to its value in the record.
  using FieldRef = std::pair<FieldName, const Value&>;

  // The fields of a record (or of a vector of fields) in order, read as (name, value) pairs. The view
  // and its iterators are valid while the record has no field added and is not replaced.
  class FieldsView {
    // Where the fields are: pairs, or names and values side by side.
    struct Place {
      const Field* fields = nullptr;
      const std::string* const* names = nullptr;
      const Value* values = nullptr;
      FieldRef at(size_t i) const {
        return fields != nullptr ? FieldRef(fields[i].first, fields[i].second)
                                 : FieldRef(nameOf(names[i]), values[i]);
      }
    };

   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Field;
      using difference_type = std::ptrdiff_t;
      using reference = FieldRef;
      iterator() = default;
      FieldRef operator*() const { return place_.at(at_); }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      iterator operator++(int) {
        iterator was = *this;
        ++at_;
        return was;
      }
      friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

     private:
      friend class FieldsView;
      iterator(Place place, size_t at) : place_(place), at_(at) {}
      Place place_;
      size_t at_ = 0;
    };

    FieldsView() = default;
    // Implicit, so that a vector of fields (the store's restore and salvage) reads as a record's.
    FieldsView(const std::vector<Field>& fields) : size_(fields.size()) { place_.fields = fields.data(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    FieldRef operator[](size_t i) const { return place_.at(i); }
    iterator begin() const { return iterator(place_, 0); }
    iterator end() const { return iterator(place_, size_); }

   private:
    friend class Record;
    FieldsView(const std::string* const* names, const Value* values, size_t size) : size_(size) {
      place_.names = names;
      place_.values = values;
    }
    Place place_;
    size_t size_ = 0;
  };

  explicit Record(std::string_view className);
  virtual ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  const std::string& className() const { return class_->name; }

  bool hasField(std::string_view name) const { return findField(name) != nullptr; }
  // The field's value; AttributeError when the record has no such field.
  const Value& get(std::string_view name) const;
  // Assigns the field (adding it when new) and marks the record changed.
  void set(std::string_view name, Value v);
  FieldsView fields() const { return FieldsView(names(), values_, size_); }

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
  bool changed() const { return changed_ != 0; }

  // ---- store bookkeeping (used by the object store only) ----
  uint64_t oid() const { return oid_; }
  void setOid(uint64_t oid) { oid_ = oid; }
  void clearChanged() { changed_ = 0; }
  // Sets a field from stored data without marking (fields unknown to the class are kept as they are).
  void loadField(std::string_view name, Value v);
  // The same, for the field that is likely the position-th (stored fields come in declaration order).
  void loadField(size_t position, std::string_view name, Value v);
  // Replaces every field at once without marking: the store puts a record back to its committed state.
  void replaceFields(std::vector<Field> fields);
  // The store installs one observer, called with each record marked while it has an oid.
  using ChangeObserver = void (*)(Record&);
  static void setChangeObserver(ChangeObserver observer);

 protected:
  // Declares a field with its default, without marking. Call in constructors, in the field order
  // the record's field map and stored form use.
  void define(std::string_view name, Value initial);

 private:
  // What the records of one class share: the class name (one copy in the process), how many fields a
  // record of the class has held at most (so that a new record makes room for its fields once), and
  // the names of its fields by position.
  struct ClassInfo {
    static constexpr size_t kKnownNames = 64;
    std::string name;
    std::atomic<size_t> fieldCount{0};
    // The name of the fields at each position, set once by the first record that adds a field there
    // (atomically, through std::atomic_ref) and never changed afterwards, so a record whose fields so
    // far are the table's reads its names from here.
    mutable const std::string* names[kKnownNames] = {};
  };
  static const ClassInfo* classInfo(std::string_view className);
  static FieldName nameOf(const std::string* interned) { return FieldName(interned); }

  // The record's field names: its class's table, or its own copy after its values.
  const std::string* const* names() const { return ownNames_ ? ownNames() : class_->names; }
  const std::string** ownNames() const { return reinterpret_cast<const std::string**>(values_ + capacity_); }
  // The name of a field added at position, found without a lookup in the process's table of names when
  // it is the one the class has there.
  FieldName nameAt(size_t position, std::string_view name) const;
  const Value* findField(std::string_view name) const;
  Value* findField(std::string_view name);
  Value& addField(std::string_view name, Value v);
  Value& addField(FieldName name, Value v);
  // Moves the values (and own names) to room for capacity fields; withNames makes the record keep its
  // own copy of its names from then on.
  void regrow(size_t capacity, bool withNames);
  void clearFields();

  // Forty bytes with the table of virtual functions: what a stored record costs besides its values.
  const ClassInfo* class_;  // never freed
  // capacity_ values, the first size_ of them fields; with ownNames_, capacity_ names follow them.
  Value* values_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ : 30 = 0;
  uint32_t ownNames_ : 1 = 0;
  uint32_t changed_ : 1 = 0;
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
