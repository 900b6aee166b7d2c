// The dynamic value of the application: what XML-RPC carries, what field maps hold, what records and
// the object store keep.
//
// Kinds: nothing, boolean, integer (64-bit), floating point, text (UTF-8 bytes), list, map, and a
// reference to a persistent record.
//
// Sharing: scalars are copied. Lists, maps and records are held through shared pointers, so copying a
// Value that holds one copies the reference: two holders of one map see each other's changes, as the
// calendar relies on (an occurrence's completion map is the record's own map). Use ValueList::copy /
// ValueMap::copy for a shallow copy.
//
// Equality (operator==) is deep and numeric across the number kinds: true == 1 == 1.0, but 1 != "1".
// Maps keep insertion order and accept text, integer, floating-point and boolean keys; numeric keys
// that compare equal (1 and 1.0) are one key.
//
// Numbers print in the one form clients and stored texts rely on: str() of a floating-point number has
// at most twelve significant digits and always shows a fraction ("1071234567.89", "3.0"); repr() gives
// the shortest text that reads back to the same number.
//
// Thread rule: a Value has no lock of its own. Lists, maps and records reachable from the object store
// are touched only while the store lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace domivo {

class Record;
class Value;
class ValueList;
class ValueMap;

using ListPtr = std::shared_ptr<ValueList>;
using MapPtr = std::shared_ptr<ValueMap>;
using RecordPtr = std::shared_ptr<Record>;

class Value {
 public:
  enum class Kind : uint8_t { None, Bool, Int, Double, String, List, Map, Record };

  Value() : i_(0) {}
  Value(std::nullptr_t) : i_(0) {}
  Value(bool b) : kind_(Kind::Bool), b_(b) {}
  Value(int i) : kind_(Kind::Int), i_(i) {}
  Value(long i) : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
  Value(long long i) : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
  Value(unsigned i) : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
  Value(unsigned long i) : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
  Value(unsigned long long i) : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
  Value(double d) : kind_(Kind::Double), d_(d) {}
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(std::string s);
  Value(std::string_view s);
  Value(ListPtr l);
  Value(MapPtr m);
  Value(RecordPtr r);
  template <class R>
  requires std::is_base_of_v<Record, R> Value(std::shared_ptr<R> r) : Value(RecordPtr(std::move(r))) {}

  Value(const Value& other) { copyFrom(other); }
  Value(Value&& other) noexcept { moveFrom(other); }
  Value& operator=(const Value& other) {
    if (this != &other) {
      Value copy(other);  // other may be held by what this value holds
      reset();
      moveFrom(copy);
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Value taken(std::move(other));  // other may be held by what this value holds
      reset();
      moveFrom(taken);
    }
    return *this;
  }
  ~Value() { reset(); }

  // A new empty list or map, or one filled from the given values / pairs.
  static Value newList(std::initializer_list<Value> items = {});
  static Value newMap(std::initializer_list<std::pair<Value, Value>> items = {});

  Kind kind() const { return kind_; }
  const char* kindName() const;  // "NoneType", "bool", "int", "float", "str", "list", "dict", "instance"
  bool isNone() const { return kind() == Kind::None; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isDouble() const { return kind() == Kind::Double; }
  bool isNumber() const { return isInt() || isDouble() || isBool(); }
  bool isString() const { return kind() == Kind::String; }
  bool isList() const { return kind() == Kind::List; }
  bool isMap() const { return kind() == Kind::Map; }
  bool isRecord() const { return kind() == Kind::Record; }

  // Strict accessors: TypeError when the kind differs (asInt accepts a boolean, asDouble any number).
  bool asBool() const;
  int64_t asInt() const;
  double asDouble() const;
  const std::string& asString() const;
  const ListPtr& asList() const;
  const MapPtr& asMap() const;
  const RecordPtr& asRecord() const;
  // The record as a given class; TypeError when it is not one.
  template <class R>
  std::shared_ptr<R> as() const {
    auto r = std::dynamic_pointer_cast<R>(asRecord());
    if (!r) throwWrongRecord();
    return r;
  }

  // Conversions: int("12"), int(3.9) == 3, float("2.5"); texts may carry surrounding white space.
  // ValueError for a text that is not a number, TypeError for a kind that has no number.
  int64_t toInt() const;
  double toDouble() const;

  // Truth of a condition: nothing, false, 0, 0.0, "", empty list or map are false; all else is true.
  bool truthy() const;
  // A flag sent as 1, "1" or true.
  bool isFlagSet() const;
  // Only the integer 1 (or true), for fields whose rule is "set when it is the number 1".
  bool isIntOne() const;

  // Whether the value as a stored flag "is 1": it reads as the integer 1 (1, 1.0, "1", " 1 ", True);
  // nothing and anything unreadable are not.
  bool flagIsOne() const;

  std::string str() const;   // the text form ("None", "True", "12", "3.0", the text itself, ...)
  std::string repr() const;  // the quoted form used inside lists and maps ("'abc'", "[1, 'a']")

  friend bool operator==(const Value& a, const Value& b);
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }
  // Ordering for sorting: numbers by value, texts bytewise, other kinds by kind. Not deep.
  friend bool operator<(const Value& a, const Value& b);

  // Hash compatible with operator== for scalars (1, 1.0 and true hash alike).
  size_t hash() const;

 private:
  [[noreturn]] void throwWrongKind(const char* wanted) const;
  [[noreturn]] void throwWrongRecord() const;

  // A text's bytes, shared by the values copied from one another: texts are never changed in place.
  struct Text {
    explicit Text(std::string t) : text(std::move(t)) {}
    std::string text;
    std::atomic<uint32_t> holders{1};
  };
  static const std::string& emptyText();

  void reset() {
    if (kind_ > Kind::Double && !(kind_ == Kind::String && s_ == nullptr)) release();
    kind_ = Kind::None;
  }
  void release();  // ends the payload of a text, list, map or record
  void copyFrom(const Value& other);
  void moveFrom(Value& other) noexcept;

  // Twenty-four bytes: the kind, then an eight-byte scalar, a text's address (nullptr for the empty
  // text) or a shared pointer.
  Kind kind_ = Kind::None;
  union {
    bool b_;
    int64_t i_;
    double d_;
    Text* s_;
    ListPtr l_;
    MapPtr m_;
    RecordPtr r_;
  };
};

inline void Value::moveFrom(Value& other) noexcept {
  switch (other.kind_) {
    case Kind::List:
      new (&l_) ListPtr(std::move(other.l_));
      other.l_.~ListPtr();
      break;
    case Kind::Map:
      new (&m_) MapPtr(std::move(other.m_));
      other.m_.~MapPtr();
      break;
    case Kind::Record:
      new (&r_) RecordPtr(std::move(other.r_));
      other.r_.~RecordPtr();
      break;
    case Kind::String:
      s_ = other.s_;
      break;
    case Kind::Bool:
      b_ = other.b_;
      break;
    case Kind::Double:
      d_ = other.d_;
      break;
    default:
      i_ = other.i_;
      break;
  }
  kind_ = other.kind_;
  other.kind_ = Kind::None;
}

struct ValueHash {
  size_t operator()(const Value& v) const { return v.hash(); }
};

// The text form of a floating-point number: at most twelve significant digits, always a fraction.
std::string formatDouble(double d);
// The shortest text that reads back to d, always with a fraction or exponent.
std::string reprDouble(double d);

// What changed in a list or map since it was last marked unchanged; the object store reads it to
// rewrite only the changed part of a large collection. It may claim more than changed, never less.
// A collection that handed out a mutable reference into its storage (items(), begin(), end(), at(),
// a map's get() and find()) can be changed unseen at any later time, so from then on it claims that
// everything changed.
class ChangeWindow {
 public:
  // The mark of the last markUnchanged() (0: never marked, or no longer tracking).
  uint64_t mark() const { return mark_ == kUntracked ? 0 : mark_; }
  // How many leading entries are as they were at the mark.
  size_t head() const { return mark_ == kUntracked ? 0 : widened(head_); }
  // How many trailing entries are the trailing entries of the mark's time.
  size_t tail() const { return mark_ == kUntracked ? 0 : widened(tail_); }
  void markUnchanged(uint64_t mark) {
    if (mark_ == kUntracked) return;  // untracked for good
    mark_ = mark;
    head_ = tail_ = kAll;
  }
  // An edit at position `at` of a collection of sizeBefore entries that removed `removed` of them
  // (a replacement in place removes one) and inserted any number there.
  void edited(size_t at, size_t sizeBefore, size_t removed) {
    if (at < widened(head_)) head_ = narrowed(at);
    if (sizeBefore - at - removed < widened(tail_)) tail_ = narrowed(sizeBefore - at - removed);
  }
  void changedAll() { head_ = tail_ = 0; }
  void untrack() { mark_ = kUntracked; }

 private:
  // Sixteen bytes, as every list and map has one: counts are kept in 32 bits, kAll standing for "all
  // of them" and larger counts taken down to kAll - 1, which claims more changed, never less.
  static constexpr uint64_t kUntracked = UINT64_MAX;
  static constexpr uint32_t kAll = UINT32_MAX;
  static uint32_t narrowed(size_t n) { return n >= kAll ? kAll - 1 : static_cast<uint32_t>(n); }
  static size_t widened(uint32_t n) { return n == kAll ? SIZE_MAX : n; }

  uint64_t mark_ = 0;
  uint32_t head_ = 0;
  uint32_t tail_ = 0;
};

// A list with shared identity. Index access checks bounds (IndexError); negative indexes count from
// the end (-1 is the last entry).
class ValueList {
 public:
  ValueList() = default;
  explicit ValueList(std::vector<Value> items) : items_(std::move(items)) {}
  // Copies and moves take the entries only; the target counts as wholly changed.
  ValueList(const ValueList& other) : items_(other.items_) {}
  ValueList(ValueList&& other) noexcept : items_(std::move(other.items_)) { other.changes_.changedAll(); }
  ValueList& operator=(const ValueList& other) {
    items_ = other.items_;
    changes_.changedAll();
    return *this;
  }
  ValueList& operator=(ValueList&& other) noexcept {
    items_ = std::move(other.items_);
    changes_.changedAll();
    other.changes_.changedAll();
    return *this;
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Value& at(int64_t index);
  const Value& at(int64_t index) const;
  void append(Value v) {
    changes_.edited(items_.size(), items_.size(), 0);
    items_.push_back(std::move(v));
  }
  void insert(int64_t index, Value v);  // clamps like list.insert
  Value pop(int64_t index = -1);
  // Removes the first element equal to v; ValueError when there is none.
  void remove(const Value& v);
  bool contains(const Value& v) const;
  // Index of the first element equal to v, or -1.
  int64_t indexOf(const Value& v) const;
  void clear() {
    items_.clear();
    changes_.changedAll();
  }
  void reserve(size_t n) { items_.reserve(n); }
  ListPtr copy() const { return std::make_shared<ValueList>(items_); }

  std::vector<Value>& items() {
    changes_.untrack();
    return items_;
  }
  const std::vector<Value>& items() const { return items_; }
  auto begin() {
    changes_.untrack();
    return items_.begin();
  }
  auto end() {
    changes_.untrack();
    return items_.end();
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  const ChangeWindow& changes() const { return changes_; }
  void markUnchanged(uint64_t mark) { changes_.markUnchanged(mark); }

 private:
  std::vector<Value> items_;
  ChangeWindow changes_;
};

// A map with shared identity that keeps insertion order. Keys are scalars (text, numbers, booleans).
// A small map (the usual field map) finds keys by scanning its entries, so copying it allocates only
// the entry vector; a map that grows past kIndexAbove entries also keeps a hash index. Either way two
// keys are one key exactly when they compare equal and hash alike. Erasing is linear in the number of
// entries.
class ValueMap {
 public:
  using Entry = std::pair<Value, Value>;
  // Past this many entries a map keeps a hash index; it drops the index again when erasing brings it
  // down to kIndexAbove / 2, so a map hovering around the limit does not rebuild it every time.
  static constexpr size_t kIndexAbove = 32;

  ValueMap() = default;
  // Copies and moves take the entries only; the target counts as wholly changed.
  ValueMap(const ValueMap& other) : entries_(other.entries_), index_(other.copiedIndex()) {}
  ValueMap(ValueMap&& other) noexcept : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
    other.entries_.clear();
    other.changes_.changedAll();
  }
  ValueMap& operator=(const ValueMap& other) {
    if (this != &other) {
      entries_ = other.entries_;
      index_ = other.copiedIndex();
    }
    changes_.changedAll();
    return *this;
  }
  ValueMap& operator=(ValueMap&& other) noexcept {
    if (this != &other) {
      entries_ = std::move(other.entries_);
      index_ = std::move(other.index_);
      other.entries_.clear();
    }
    changes_.changedAll();
    other.changes_.changedAll();
    return *this;
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool has(const Value& key) const { return position(key) != kAbsent; }
  // The value under key; KeyError naming the key when absent.
  Value& get(const Value& key);
  const Value& get(const Value& key) const;
  // The value under key, or fallback.
  Value get(const Value& key, const Value& fallback) const;
  // Pointer to the value under key, or nullptr.
  Value* find(const Value& key);
  const Value* find(const Value& key) const;
  // Sets key to v: replaces in place when present (order kept), appends otherwise.
  void set(const Value& key, Value v);
  // Removes key; returns whether it was there.
  bool erase(const Value& key);
  // Makes room for n entries in all, so that filling the map to n neither copies nor rehashes.
  void reserve(size_t n);
  void clear();
  MapPtr copy() const;

  std::vector<Value> keys() const;
  std::vector<Value> values() const;
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  const ChangeWindow& changes() const { return changes_; }
  void markUnchanged(uint64_t mark) { changes_.markUnchanged(mark); }

 private:
  static constexpr size_t kAbsent = SIZE_MAX;
  // key -> position in entries_, by open addressing with linear probing: eight bytes a slot (the
  // position and 32 bits of the key's hash), at most three quarters of them used.
  class Index {
   public:
    // Room for n keys; the positions are built again from entries.
    void rebuild(const std::vector<Entry>& entries, size_t n);
    size_t find(const std::vector<Entry>& entries, const Value& key) const;
    // Adds the key at position pos of entries (the last one), growing the table as needed.
    void add(const std::vector<Entry>& entries, size_t pos);
    // Forgets the key at position pos, which entries still holds, and counts the later positions down
    // by one, as erasing it from entries moves them.
    void remove(const std::vector<Entry>& entries, size_t pos);

   private:
    struct Slot {
      uint32_t position = 0;  // position in entries + 1; 0: free
      uint32_t hash = 0;
    };
    static uint64_t mixed(const Value& key);
    size_t home(uint64_t h) const { return static_cast<size_t>(h >> shift_); }
    void place(uint32_t position, uint64_t h);

    std::vector<Slot> slots_;
    unsigned shift_ = 64;
    size_t used_ = 0;
  };

  // Position of key in entries_, or kAbsent.
  size_t position(const Value& key) const;
  void buildIndex();
  // What a copy of this map keeps as its index: none for a map small enough to scan.
  std::unique_ptr<Index> copiedIndex() const {
    return index_ != nullptr && entries_.size() > kIndexAbove ? std::make_unique<Index>(*index_) : nullptr;
  }

  std::vector<Entry> entries_;
  // key -> position in entries_. None while the map is scanned (a pointer, so the many small maps do
  // not carry an empty table); otherwise it holds every key (keys equal to nothing, such as NaN, have
  // slots no lookup can reach). Present whenever entries_ has more than kIndexAbove entries.
  std::unique_ptr<Index> index_;
  ChangeWindow changes_;
};

}  // namespace domivo
