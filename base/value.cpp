/*
 * Gives a dynamically typed value, and the list and map it can hold, their conversions, text
 * forms, comparison and hashing, with type names and messages in Python's style. The kinds share
 * one storage, so kind_ decides which member may be touched; the as...() accessors insist on a
 * kind, the to...() ones convert. A map is a vector of entries in insertion order, with a hash
 * index of positions beside it once it grows past a limit, and every change must keep the two in
 * step. Lookups rely on operator== and hash() together. Insertions, removals and overwrites are
 * reported to changes_ with the size before the change.
 */
#include "base/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "base/errors.h"
#include "base/record.h"
#include "base/text.h"

namespace domivo {

// An empty string is held as a null s_, which needs no allocation; asString() turns it back into
// emptyText(), so code that reads s_ directly must check for null.
Value::Value(std::string s) : kind_(Kind::String), s_(s.empty() ? nullptr : new Text(std::move(s))) {}
Value::Value(std::string_view s) : kind_(Kind::String), s_(s.empty() ? nullptr : new Text(std::string(s))) {}

// l_ shares its storage with i_, so the pointer is built there with placement new; plain
// assignment would treat raw bytes as a live ListPtr. A null argument builds nothing and leaves
// kind_ at its initial value. The map and record constructors work alike.
Value::Value(ListPtr l) : i_(0) {
  if (l) {
    new (&l_) ListPtr(std::move(l));
    kind_ = Kind::List;
  }
}
Value::Value(MapPtr m) : i_(0) {
  if (m) {
    new (&m_) MapPtr(std::move(m));
    kind_ = Kind::Map;
  }
}
Value::Value(RecordPtr r) : i_(0) {
  if (r) {
    new (&r_) RecordPtr(std::move(r));
    kind_ = Kind::Record;
  }
}

const std::string& Value::emptyText() {
  static const std::string empty;
  return empty;
}

// Gives up the payload but leaves kind_ and the member as they were, so the caller must end the
// object's life or store a new payload next; a second call would drop the same holder twice.
void Value::release() {
  switch (kind_) {
    case Kind::String:
      // The holder that drops the count to zero saw every other holder's last use.
      if (s_ != nullptr && s_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s_;
      return;
    case Kind::List:
      l_.~ListPtr();
      return;
    case Kind::Map:
      m_.~MapPtr();
      return;
    case Kind::Record:
      r_.~RecordPtr();
      return;
    default:
      return;
  }
}

// Writes over the storage without releasing what it held, so an owning payload must go through
// release() first. Lists, maps and records are shared, not cloned: a change made to a list through
// one copy shows in the other.
void Value::copyFrom(const Value& other) {
  switch (other.kind_) {
    case Kind::None:
      break;
    case Kind::Bool:
      b_ = other.b_;
      break;
    case Kind::Int:
      i_ = other.i_;
      break;
    case Kind::Double:
      d_ = other.d_;
      break;
    case Kind::String:
      s_ = other.s_;
      if (s_ != nullptr) s_->holders.fetch_add(1, std::memory_order_relaxed);
      break;
    case Kind::List:
      new (&l_) ListPtr(other.l_);
      break;
    case Kind::Map:
      new (&m_) MapPtr(other.m_);
      break;
    case Kind::Record:
      new (&r_) RecordPtr(other.r_);
      break;
  }
  kind_ = other.kind_;
}

Value Value::newList(std::initializer_list<Value> items) {
  return Value(std::make_shared<ValueList>(std::vector<Value>(items)));
}

// Goes through set(), so a key given twice keeps its first place with the last value, and a list
// or map as key throws TypeError.
Value Value::newMap(std::initializer_list<std::pair<Value, Value>> items) {
  auto m = std::make_shared<ValueMap>();
  for (const auto& [k, v] : items) m->set(k, v);
  return Value(m);
}

const char* Value::kindName() const {
  switch (kind()) {
    case Kind::None:
      return "NoneType";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Double:
      return "float";
    case Kind::String:
      return "str";
    case Kind::List:
      return "list";
    case Kind::Map:
      return "dict";
    case Kind::Record:
      return "instance";
  }
  return "?";
}

void Value::throwWrongKind(const char* wanted) const {
  throw TypeError(std::string("expected ") + wanted + ", got " + kindName());
}

void Value::throwWrongRecord() const {
  throw TypeError("record of another class: " +
                  (isRecord() ? asRecord()->className() : std::string(kindName())));
}

bool Value::asBool() const {
  if (!isBool()) throwWrongKind("bool");
  return b_;
}

int64_t Value::asInt() const {
  if (isInt()) return i_;
  if (isBool()) return b_ ? 1 : 0;
  throwWrongKind("int");
}

double Value::asDouble() const {
  if (isDouble()) return d_;
  if (isInt()) return static_cast<double>(i_);
  if (isBool()) return b_ ? 1.0 : 0.0;
  throwWrongKind("float");
}

const std::string& Value::asString() const {
  if (!isString()) throwWrongKind("str");
  return s_ != nullptr ? s_->text : emptyText();
}

const ListPtr& Value::asList() const {
  if (!isList()) throwWrongKind("list");
  return l_;
}

const MapPtr& Value::asMap() const {
  if (!isMap()) throwWrongKind("dict");
  return m_;
}

const RecordPtr& Value::asRecord() const {
  if (!isRecord()) throwWrongKind("instance");
  return r_;
}

int64_t Value::toInt() const {
  switch (kind()) {
    case Kind::Bool:
    case Kind::Int:
      return asInt();
    case Kind::Double: {
      double d = d_;
      if (!std::isfinite(d)) throw ValueError("cannot convert float " + str() + " to integer");
      return static_cast<int64_t>(d);  // truncates toward zero
    }
    case Kind::String: {
      std::string_view t = trim(asString());
      // std::from_chars accepts a minus sign but no plus, so the plus is dropped by hand: " +42 "
      // gives 42. Text left over after the digits, as in "4.5", or a number beyond int64_t throws
      // ValueError.
      if (!t.empty() && t.front() == '+') t.remove_prefix(1);
      int64_t out = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
      if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        throw ValueError("invalid literal for int(): " + asString());
      return out;
    }
    default:
      throw TypeError(std::string("int() argument must be a string or a number, not ") + kindName());
  }
}

// Judges by toInt(), so " 1 " and 1.9 count as one, unlike in isFlagSet(). None is tested first,
// which spares it the throw and catch.
bool Value::flagIsOne() const {
  try {
    return !isNone() && toInt() == 1;
  } catch (const Error&) {
    return false;  // toInt() throws only ValueError and TypeError
  }
}

double Value::toDouble() const {
  switch (kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Double:
      return asDouble();
    case Kind::String: {
      // Copied because std::strtod needs a terminated string. The parse must stop exactly at the
      // end, so "1.5x" is refused.
      std::string t(trim(asString()));
      char* end = nullptr;
      double d = std::strtod(t.c_str(), &end);
      if (t.empty() || end != t.c_str() + t.size())
        throw ValueError("invalid literal for float(): " + asString());
      return d;
    }
    default:
      throw TypeError(std::string("float() argument must be a string or a number, not ") + kindName());
  }
}

bool Value::truthy() const {
  switch (kind()) {
    case Kind::None:
      return false;
    case Kind::Bool:
      return b_;
    case Kind::Int:
      return i_ != 0;
    case Kind::Double:
      return d_ != 0.0;
    case Kind::String:
      return !asString().empty();
    case Kind::List:
      return !l_->empty();
    case Kind::Map:
      return !m_->empty();
    case Kind::Record:
      return true;
  }
  return false;
}

// Text must be exactly "1", with no trimming, and a double does not count, not even 1.0.
bool Value::isFlagSet() const {
  if (isString()) return asString() == "1";
  return isIntOne();
}

bool Value::isIntOne() const { return (isInt() && i_ == 1) || (isBool() && b_); }

std::string formatDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12g", d);
  std::string s(buf);
  // Keeps a whole double apart from an integer in text: 3 becomes "3.0", while "1e+20" already
  // shows its kind.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string reprDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision std::to_chars writes the shortest text that reads back as the same double:
  // 0.1 + 0.2 gives "0.30000000000000004", where formatDouble() rounds to twelve digits and gives
  // "0.3".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, p);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

namespace {

std::string quote(const std::string& s) {
  bool hasSingle = s.find('\'') != std::string::npos;
  bool hasDouble = s.find('"') != std::string::npos;
  // Double quotes are used only when they save escaping: text with just an apostrophe is put in
  // double quotes, but text with both kinds goes in single quotes and has its single ones escaped.
  char q = (hasSingle && !hasDouble) ? '"' : '\'';
  std::string out(1, q);
  for (unsigned char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c == static_cast<unsigned char>(q)) {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += q;
  return out;
}

}  // namespace

std::string Value::str() const {
  switch (kind()) {
    case Kind::None:
      return "None";
    case Kind::Bool:
      return b_ ? "True" : "False";
    case Kind::Int:
      return std::to_string(i_);
    case Kind::Double:
      return formatDouble(d_);
    case Kind::String:
      return asString();
    // Lists, maps and records go to repr(), which sends None, bools and ints back here; a kind
    // handled in neither function would make the two call each other without end. Strings inside a
    // list come out quoted, as in ['a'].
    default:
      return repr();
  }
}

std::string Value::repr() const {
  switch (kind()) {
    case Kind::Double:
      return reprDouble(d_);
    case Kind::String:
      return quote(asString());
    case Kind::List: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : std::as_const(*l_)) {
        if (!first) out += ", ";
        first = false;
        out += item.repr();
      }
      return out + "]";
    }
    case Kind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : *m_) {
        if (!first) out += ", ";
        first = false;
        out += k.repr() + ": " + v.repr();
      }
      return out + "}";
    }
    case Kind::Record:
      return "<" + r_->className() + " instance>";
    default:
      return str();
  }
}

bool operator==(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    if (a.isDouble() || b.isDouble()) return a.asDouble() == b.asDouble();
    return a.asInt() == b.asInt();
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::None:
      return true;
    case Value::Kind::String:
      return a.asString() == b.asString();
    case Value::Kind::List: {
      const auto& x = *a.asList();
      const auto& y = *b.asList();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (x.items()[i] != y.items()[i]) return false;
      return true;
    }
    case Value::Kind::Map: {
      const auto& x = *a.asMap();
      const auto& y = *b.asMap();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (const auto& [k, v] : x) {
        // Order does not matter: with equal sizes, finding each key of x in y with an equal value
        // is enough. y is const, so this find() leaves changes_ alone.
        const Value* other = y.find(k);
        if (!other || *other != v) return false;
      }
      return true;
    }
    case Value::Kind::Record:
      return a.asRecord() == b.asRecord();  // records compare by identity
    default:
      return false;
  }
}

bool operator<(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    if (a.isDouble() || b.isDouble()) return a.asDouble() < b.asDouble();
    return a.asInt() < b.asInt();
  }
  if (a.kind() != b.kind()) {
    // Numbers sort before everything else, then by kind.
    if (a.isNumber()) return true;
    if (b.isNumber()) return false;
    return a.kind() < b.kind();
  }
  if (a.isString()) return a.asString() < b.asString();
  if (a.isList()) {
    const auto& x = std::as_const(*a.asList()).items();
    const auto& y = std::as_const(*b.asList()).items();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
  }
  // None, maps and records are unordered among their own kind: neither is less than the other, so
  // a sort treats them as equivalent.
  return false;
}

size_t Value::hash() const {
  switch (kind()) {
    case Kind::None:
      return 0x9e3779b9;
    case Kind::Bool:
    case Kind::Int:
      return std::hash<int64_t>()(asInt());
    case Kind::Double: {
      double d = d_;
      double ip;
      // A whole double must hash like the integer it equals, or the key 2.0 would miss an entry
      // stored under 2. The bound keeps the cast within int64_t, whose limit is about 9.22e18.
      if (std::modf(d, &ip) == 0.0 && std::fabs(d) < 9.2e18)
        return std::hash<int64_t>()(static_cast<int64_t>(d));
      return std::hash<double>()(d);
    }
    case Kind::String:
      return std::hash<std::string>()(asString());
    case Kind::List:
      return std::hash<const void*>()(l_.get());
    case Kind::Map:
      return std::hash<const void*>()(m_.get());
    case Kind::Record:
      return std::hash<const void*>()(r_.get());
  }
  return 0;
}

// ---- ValueList ----

namespace {
size_t normalizedIndex(int64_t index, size_t size) {
  // A negative index counts from the end: with three items -1 becomes 2, while -4 becomes -1 and
  // throws.
  int64_t i = index < 0 ? index + static_cast<int64_t>(size) : index;
  if (i < 0 || i >= static_cast<int64_t>(size)) throw IndexError("list index out of range");
  return static_cast<size_t>(i);
}
}  // namespace

Value& ValueList::at(int64_t index) {
  Value& v = items_[normalizedIndex(index, items_.size())];
  // The caller may write through the returned reference later, out of sight of this class, so no
  // single edit can be reported here. A bad index has thrown before this point.
  changes_.untrack();
  return v;
}
const Value& ValueList::at(int64_t index) const { return items_[normalizedIndex(index, items_.size())]; }

void ValueList::insert(int64_t index, Value v) {
  int64_t n = static_cast<int64_t>(items_.size());
  // Clamps instead of throwing: in a list of three, -1 inserts before the last item, -9 at the
  // front and 9 at the end.
  if (index < 0) index = std::max<int64_t>(0, index + n);
  if (index > n) index = n;
  // The last argument is how many existing items are removed or overwritten: 0 here, 1 in pop().
  changes_.edited(static_cast<size_t>(index), items_.size(), 0);
  items_.insert(items_.begin() + index, std::move(v));
}

Value ValueList::pop(int64_t index) {
  if (items_.empty()) throw IndexError("pop from empty list");
  size_t i = normalizedIndex(index, items_.size());
  Value v = std::move(items_[i]);
  changes_.edited(i, items_.size(), 1);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  return v;
}

void ValueList::remove(const Value& v) {
  int64_t i = indexOf(v);
  if (i < 0) throw ValueError("list.remove(x): x not in list");
  changes_.edited(static_cast<size_t>(i), items_.size(), 1);
  items_.erase(items_.begin() + i);
}

bool ValueList::contains(const Value& v) const { return indexOf(v) >= 0; }

int64_t ValueList::indexOf(const Value& v) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == v) return static_cast<int64_t>(i);
  return -1;
}

// ---- ValueMap ----

Value& ValueMap::get(const Value& key) {
  Value* v = find(key);
  if (!v) throw KeyError(key.str());
  return *v;
}

const Value& ValueMap::get(const Value& key) const {
  const Value* v = find(key);
  if (!v) throw KeyError(key.str());
  return *v;
}

Value ValueMap::get(const Value& key, const Value& fallback) const {
  const Value* v = find(key);
  return v ? *v : fallback;
}

namespace {

// Whether a stored key and a looked-up key are one key: equal and hashing alike, the rule a hash index
// applies. Equality alone is not enough across number kinds, because an integer beyond 2**53 equals the
// floating-point number it rounds to while hashing differently.
bool sameKey(const Value& stored, const Value& key) {
  if (stored.isString()) return key.isString() && stored.asString() == key.asString();
  if (!(stored == key)) return false;
  if (stored.isDouble() == key.isDouble()) return true;  // equal values of one kind hash alike
  return stored.hash() == key.hash();
}

}  // namespace

uint64_t ValueMap::Index::mixed(const Value& key) {
  // Fibonacci hashing: the top bits pick the slot, so hashes that differ only in their low bits (the
  // identity hash of integers) still spread.
  return static_cast<uint64_t>(key.hash()) * 0x9e3779b97f4a7c15ULL;
}

// Linear probing. position is the entry's index plus one, since 0 marks a free slot. The mask
// wraps the walk only when the size is a power of two, and the loop ends because rebuild() and
// add() keep at least a quarter of the slots free.
void ValueMap::Index::place(uint32_t position, uint64_t h) {
  const size_t mask = slots_.size() - 1;
  size_t i = home(h);
  while (slots_[i].position != 0) i = (i + 1) & mask;
  slots_[i] = Slot{position, static_cast<uint32_t>(h)};
}

void ValueMap::Index::rebuild(const std::vector<Entry>& entries, size_t n) {
  if (entries.size() >= UINT32_MAX) throw std::length_error("map too large");
  size_t capacity = 16;
  unsigned shift = 60;
  // Doubles until the entries fill at most three quarters of the slots. Each doubling takes one
  // more top bit of the hash, hence the smaller shift: for 24 entries 16 slots are too few (48 <
  // 96), and 32 just suffice (96 < 96 fails), with shift 59.
  while (3 * capacity < 4 * std::max(n, entries.size())) {
    capacity *= 2;
    --shift;
  }
  std::vector<Slot> slots(capacity);  // made aside, so a failure leaves the index as it was
  slots_.swap(slots);
  shift_ = shift;
  used_ = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) place(static_cast<uint32_t>(i + 1), mixed(entries[i].first));
}

size_t ValueMap::Index::find(const std::vector<Entry>& entries, const Value& key) const {
  const uint64_t h = mixed(key);
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(h);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == 0) return kAbsent;
    if (slot.hash == static_cast<uint32_t>(h) && sameKey(entries[slot.position - 1].first, key))
      return slot.position - 1;
  }
}

void ValueMap::Index::add(const std::vector<Entry>& entries, size_t pos) {
  // The new entry is already in entries, so rebuild() places it with the others and nothing is
  // left to do. With 16 slots the 13th entry triggers it (52 > 48), and asking for room for 26
  // gives 64 slots.
  if (4 * (used_ + 1) > 3 * slots_.size()) {
    rebuild(entries, 2 * (used_ + 1));
    return;
  }
  if (pos + 1 >= UINT32_MAX) throw std::length_error("map too large");
  place(static_cast<uint32_t>(pos + 1), mixed(entries[pos].first));
  ++used_;
}

// Must run before the entry leaves entries: its hash, and those of later entries in the run, are
// taken from there by their old positions.
void ValueMap::Index::remove(const std::vector<Entry>& entries, size_t pos) {
  const uint64_t h = mixed(entries[pos].first);
  const size_t mask = slots_.size() - 1;
  size_t i = home(h);
  while (slots_[i].position != pos + 1) {
    if (slots_[i].position == 0) return;  // not indexed
    i = (i + 1) & mask;
  }
  // Backward-shift deletion: later slots of the run move up when the freed slot lies on their way
  // from their home slot, so no lookup meets a hole before its key.
  for (size_t j = (i + 1) & mask; slots_[j].position != 0; j = (j + 1) & mask) {
    // With slot 5 free and an entry at 6, home 5 moves it up and home 6 leaves it. Across the end
    // of 16 slots, with 15 free and j at 0, home 15 moves and home 0 stays.
    const size_t want = home(mixed(entries[slots_[j].position - 1].first));
    // Whether want lies cyclically in (i, j]: then the slot at j stays.
    const bool stays = i <= j ? (i < want && want <= j) : (i < want || want <= j);
    if (!stays) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{};
  --used_;
  // Entries after pos shift down by one when the caller erases it from the vector, so their stored
  // positions follow. This waits for the walk above, which still reads entries by the old ones.
  for (Slot& slot : slots_)
    if (slot.position > pos + 1) --slot.position;
}

size_t ValueMap::position(const Value& key) const {
  if (index_ != nullptr) return index_->find(entries_, key);
  if (key.isString()) {
    // The usual case, field names: most differ in length or last letter, so memcmp rarely runs.
    const std::string& k = key.asString();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Value& stored = entries_[i].first;
      if (!stored.isString()) continue;
      const std::string& s = stored.asString();
      if (s.size() == k.size() && (k.empty() || s.back() == k.back()) && s == k) return i;
    }
    return kAbsent;
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (sameKey(entries_[i].first, key)) return i;
  return kAbsent;
}

void ValueMap::reserve(size_t n) {
  entries_.reserve(n);
  // Sized for n entries, so add() does not rebuild until there are more; a smaller n still leaves
  // room for the present entries.
  if (index_ != nullptr) index_->rebuild(entries_, n);
}

void ValueMap::buildIndex() {
  auto index = std::make_unique<Index>();  // built aside, so a failure leaves the map as it was
  index->rebuild(entries_, std::max(entries_.size(), entries_.capacity()));
  index_ = std::move(index);
}

Value* ValueMap::find(const Value& key) {
  size_t pos = position(key);
  if (pos == kAbsent) return nullptr;
  // The caller may change the value through the pointer, so a hit untracks the map, even if the
  // caller only reads. The pointer is good until an entry is added or erased.
  changes_.untrack();
  return &entries_[pos].second;
}

const Value* ValueMap::find(const Value& key) const {
  size_t pos = position(key);
  return pos == kAbsent ? nullptr : &entries_[pos].second;
}

void ValueMap::set(const Value& key, Value v) {
  // A list or map hashes by address but compares by contents, so it cannot be a key; a record does
  // both by identity and can.
  if (key.isList() || key.isMap()) throw TypeError("unhashable type");
  size_t pos = position(key);
  if (pos != kAbsent) {
    // An existing key keeps its place in the order and its first form: setting 1.0 over 1 leaves
    // the key 1.
    changes_.edited(pos, entries_.size(), 1);
    entries_[pos].second = std::move(v);
    return;
  }
  changes_.edited(entries_.size(), entries_.size(), 0);
  if (index_ != nullptr) {
    // Added first because Index::add() reads the key from entries_; if that fails the entry is
    // taken back, so the entries and the index keep matching.
    entries_.emplace_back(key, std::move(v));
    try {
      index_->add(entries_, entries_.size() - 1);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    return;
  }
  entries_.emplace_back(key, std::move(v));
  if (entries_.size() > kIndexAbove) {
    try {
      buildIndex();
    } catch (...) {
      entries_.pop_back();  // an unindexed map past the limit would be scanned; keep the invariant
      throw;
    }
  }
}

bool ValueMap::erase(const Value& key) {
  // key may be a reference into entries_, so it is not used once entries_ has changed.
  if (index_ == nullptr) {
    size_t pos = position(key);
    if (pos == kAbsent) return false;
    changes_.edited(pos, entries_.size(), 1);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
  }
  const size_t pos = index_->find(entries_, key);
  if (pos == kAbsent) return false;
  changes_.edited(pos, entries_.size(), 1);
  index_->remove(entries_, pos);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
  // Dropped at half the limit, not at the limit itself, so a map whose size moves around
  // kIndexAbove does not build and discard its index over and over.
  if (entries_.size() <= kIndexAbove / 2) index_.reset();
  return true;
}

void ValueMap::clear() {
  entries_.clear();
  index_.reset();
  changes_.changedAll();
}

// Shallow: nested lists, maps and records are shared with the original. The state of changes_ is
// not carried over.
MapPtr ValueMap::copy() const {
  auto m = std::make_shared<ValueMap>();
  m->entries_ = entries_;
  m->index_ = copiedIndex();
  return m;
}

// A snapshot in insertion order, so the caller may change the map while walking it.
std::vector<Value> ValueMap::keys() const {
  std::vector<Value> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

std::vector<Value> ValueMap::values() const {
  std::vector<Value> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.second);
  return out;
}

}  // namespace domivo
