#include "base/record.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

#include "base/errors.h"

namespace domivo {
namespace {

std::atomic<Record::ChangeObserver> gObserver{nullptr};
std::atomic<uint64_t> gGeneration{0};

// The log of the last marks: the mark of generation g is in slot g % kMarkLogSize. A slot is written
// like a sequence lock (generation 0 while its record is being written), so a reader takes a slot only
// when it read the same generation before and after the record.
struct MarkSlot {
  std::atomic<uint64_t> generation{0};
  std::atomic<const Record*> record{nullptr};
};
MarkSlot gMarks[Record::kMarkLogSize];

std::mutex& registryMutex() {
  static std::mutex mu;
  return mu;
}

// Guarded by registryMutex().
std::map<std::string, RecordFactory, std::less<>>& registry() {
  static std::map<std::string, RecordFactory, std::less<>> r;
  return r;
}

// The one copy of each field name. Guarded by its mutex; the texts are never freed or moved.
struct NameTable {
  std::mutex mu;
  std::set<std::string, std::less<>> names;
};
NameTable& nameTable() {
  static auto& table = *new NameTable;  // never freed: names outlive every record
  return table;
}

const std::string* internName(std::string_view name) {
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> lock(table.mu);
  auto it = table.names.find(name);
  if (it == table.names.end()) it = table.names.emplace(name).first;
  return &*it;
}

}  // namespace

FieldName::FieldName(std::string_view name) : text_(internName(name)) {}

std::ostream& operator<<(std::ostream& out, const FieldName& name) { return out << name.str(); }

FieldName Record::nameAt(size_t position, std::string_view name) const {
  if (position < ClassInfo::kKnownNames && !ownNames_) {
    const std::string* known =
        std::atomic_ref<const std::string*>(class_->names[position]).load(std::memory_order_acquire);
    if (known != nullptr && *known == name) return FieldName(known);
  }
  return FieldName(name);
}

const Record::ClassInfo* Record::classInfo(std::string_view className) {
  // Most records are made in runs of one class (loading, building an entry and its parts).
  thread_local const ClassInfo* last = nullptr;
  if (last != nullptr && last->name == className) return last;
  static std::mutex mu;
  static auto& classes = *new std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>>;  // never freed
  std::lock_guard<std::mutex> lock(mu);
  auto it = classes.find(className);
  if (it == classes.end()) {
    auto info = std::make_unique<ClassInfo>();
    info->name = std::string(className);
    it = classes.emplace(info->name, std::move(info)).first;
  }
  last = it->second.get();
  return last;
}

Record::Record(std::string_view className) : class_(classInfo(className)) {}

// With the control block of std::make_shared, a record without members of its own fills one 64-byte
// heap chunk.
static_assert(sizeof(Record) == 40);

Record::~Record() { clearFields(); }

void Record::clearFields() {
  for (uint32_t i = 0; i < size_; ++i) values_[i].~Value();
  ::operator delete(values_);
  values_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  ownNames_ = 0;
}

void Record::regrow(size_t capacity, bool withNames) {
  const size_t bytes = capacity * (sizeof(Value) + (withNames ? sizeof(const std::string*) : 0));
  auto* values = static_cast<Value*>(::operator new(bytes));
  const std::string* const* oldNames = names();
  auto* newNames = reinterpret_cast<const std::string**>(values + capacity);
  for (uint32_t i = 0; i < size_; ++i) {
    new (values + i) Value(std::move(values_[i]));
    values_[i].~Value();
    if (withNames) newNames[i] = oldNames[i];
  }
  ::operator delete(values_);
  values_ = values;
  capacity_ = static_cast<uint32_t>(capacity) & 0x3fffffff;
  ownNames_ = withNames ? 1 : 0;
}

const Value* Record::findField(std::string_view name) const {
  const std::string* const* known = names();
  for (uint32_t i = 0; i < size_; ++i)
    if (*known[i] == name) return &values_[i];
  return nullptr;
}

Value* Record::findField(std::string_view name) {
  return const_cast<Value*>(static_cast<const Record*>(this)->findField(name));
}

const Value& Record::get(std::string_view name) const {
  const Value* v = findField(name);
  if (!v) throw AttributeError(className() + " instance has no attribute '" + std::string(name) + "'");
  return *v;
}

void Record::set(std::string_view name, Value v) {
  loadField(name, std::move(v));
  // Marking comes after the assignment, so the observer finds the new value in place.
  markChanged();
}

Value& Record::addField(std::string_view name, Value v) {
  return addField(nameAt(size_, name), std::move(v));
}

Value& Record::addField(FieldName name, Value v) {
  bool shared = false;
  if (!ownNames_ && size_ < ClassInfo::kKnownNames) {
    // The class's name at this position, set here when no record has added a field there yet.
    std::atomic_ref<const std::string*> slot(class_->names[size_]);
    const std::string* known = slot.load(std::memory_order_acquire);
    if (known == nullptr && slot.compare_exchange_strong(known, name.text_, std::memory_order_acq_rel))
      known = name.text_;
    shared = known == name.text_;
  }
  if (size_ == capacity_ || (!shared && !ownNames_)) {
    size_t capacity = capacity_;
    if (size_ == capacity_)
      capacity = std::max<size_t>(size_ + 1, class_->fieldCount.load(std::memory_order_relaxed));
    if (size_ >= (size_t{1} << 30) - 1) throw ValueError("a record cannot hold that many fields");
    regrow(capacity, ownNames_ || !shared);
  }
  new (values_ + size_) Value(std::move(v));
  if (ownNames_) ownNames()[size_] = name.text_;
  ++size_;
  // Raised only, so it settles at the largest record of the class (a racing lower store is harmless).
  if (size_ > class_->fieldCount.load(std::memory_order_relaxed))
    const_cast<ClassInfo*>(class_)->fieldCount.store(size_, std::memory_order_relaxed);
  return values_[size_ - 1];
}

void Record::loadField(std::string_view name, Value v) {
  if (Value* slot = findField(name)) {
    *slot = std::move(v);
  } else {
    addField(name, std::move(v));
  }
}

void Record::loadField(size_t position, std::string_view name, Value v) {
  if (position < size_ && *names()[position] == name) {
    values_[position] = std::move(v);
  } else {
    loadField(name, std::move(v));
  }
}

void Record::replaceFields(std::vector<Field> fields) {
  clearFields();
  if (!fields.empty()) regrow(fields.size(), false);
  for (auto& [name, value] : fields) addField(name, std::move(value));
}

void Record::define(std::string_view name, Value initial) {
  const FieldName field = nameAt(size_, name);
  // Names are one copy each, so the fields defined so far are told apart by address.
  const std::string* const* known = names();
  for (uint32_t i = 0; i < size_; ++i) {
    if (known[i] == field.text_) {
      values_[i] = std::move(initial);
      return;
    }
  }
  addField(field, std::move(initial));
}

void Record::markChanged() {
  changed_ = 1;
  const uint64_t generation = gGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
  MarkSlot& slot = gMarks[generation % kMarkLogSize];
  // Sequentially consistent throughout (no fences, which the thread sanitizer cannot follow): a reader
  // that sees the same generation before and after the record saw the record written with it.
  slot.generation.store(0);
  slot.record.store(this);
  slot.generation.store(generation);
  if (oid_ != 0) {
    if (auto observer = gObserver.load()) observer(*this);
  }
}

uint64_t Record::changeGeneration() { return gGeneration.load(std::memory_order_relaxed); }

std::optional<std::vector<const Record*>> Record::markedSince(uint64_t since) {
  const uint64_t now = gGeneration.load(std::memory_order_acquire);
  if (now < since || now - since > kMarkLogSize) return std::nullopt;
  std::vector<const Record*> marked;
  marked.reserve(now - since);
  for (uint64_t g = since + 1; g <= now; ++g) {
    const MarkSlot& slot = gMarks[g % kMarkLogSize];
    const uint64_t before = slot.generation.load();
    const Record* record = slot.record.load();
    if (before != g || slot.generation.load() != g) return std::nullopt;
    marked.push_back(record);
  }
  return marked;
}

void Record::setChangeObserver(ChangeObserver observer) { gObserver.store(observer); }

void registerRecordClass(const std::string& className, RecordFactory factory) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry()[className] = std::move(factory);
}

RecordPtr makeRecord(const std::string& className) {
  // The factory is copied out and run after the lock is released, so it may itself use the
  // registry without deadlock.
  RecordFactory factory;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(className);
    if (it == registry().end()) {
      // The map class works without registration, but a factory registered under its name takes
      // precedence.
      if (className == PersistentMap::kClassName) return std::make_shared<PersistentMap>();
      return nullptr;
    }
    factory = it->second;
  }
  return factory();
}

RecordFactory recordFactory(const std::string& className) {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(className);
    if (it != registry().end()) return it->second;
  }
  if (className == PersistentMap::kClassName)
    return [] { return RecordPtr(std::make_shared<PersistentMap>()); };
  return {};
}

bool isRecordClassRegistered(const std::string& className) {
  std::lock_guard<std::mutex> lock(registryMutex());
  return className == PersistentMap::kClassName || registry().count(className) != 0;
}

const Value& PersistentMap::getItem(std::string_view key) const {
  // Checked first so that a missing key raises KeyError instead of the AttributeError of get().
  if (!has_key(key)) throw KeyError(std::string(key));
  return get(key);
}

std::vector<std::string> PersistentMap::keys() const {
  // The keys are copies, so a caller may add entries to the map while walking them.
  std::vector<std::string> out;
  out.reserve(fields().size());
  for (const auto& f : fields()) out.push_back(f.first);
  return out;
}

}  // namespace domivo
