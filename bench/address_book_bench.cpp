// Address book figures: 10,000 single adds into one book (each commits to a real store file, as the
// handler's add does), against the bare commit of the same growing book; and a prefix search in a book
// of 10,000 contacts, against a scan of every key.
#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "odb/store.h"
#include "records/addressbook/address_book_obj.h"
#include "records/household/user_data.h"
#include "records/name_sort.h"
#include "records/records.h"
#include "testing/scratch_store.h"

namespace domivo::records {
namespace {

constexpr int kContacts = 10000;

// Contact keys as the book makes them: last name, first name, phone, mail address.
std::vector<std::string> makeKeys(int n) {
  static const char* syllables[] = {"an", "Be", "car", "do", "el", "Fi", "ga", "ho", "in", "Jo",
                                    "ka", "lu", "Ma",  "ne", "or", "pa", "Qu", "ri", "Sa", "to"};
  std::mt19937 rng(42);
  std::vector<std::string> keys;
  keys.reserve(n);
  for (int i = 0; i < n; ++i) {
    std::string last = std::string(syllables[rng() % 20]) + syllables[rng() % 20] + syllables[rng() % 20];
    std::string first = std::string(syllables[rng() % 20]) + syllables[rng() % 20];
    keys.push_back(last + first + "555-" + std::to_string(1000 + i) + "@example.com");
  }
  return keys;
}

// A fresh store file holding one member; the process connection points at it.
class FreshStore {
 public:
  FreshStore() {
    registerRecordClasses();
    member_ = UserData::newMember("Jane", "");
    testsupport::seedRootKeys({{"Jane", Value(member_)}});
  }
  AddressBookPtr book() const { return member_->addressBookObj(); }

 private:
  testsupport::ScratchStore store_{"domivo-abbench"};
  UserDataPtr member_;
};

void BM_AddContact10k(benchmark::State& state) {
  const auto keys = makeKeys(kContacts);
  for (auto _ : state) {
    state.PauseTiming();
    FreshStore store;
    MutexLock lock(odb::storeMutex());
    state.ResumeTiming();
    for (const auto& key : keys) store.book()->addContact(key, std::make_shared<Contact>(key, ""));
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_AddContact10k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The limit: the same growth and the same commits, with the key list left unordered.
void BM_BareCommit10k(benchmark::State& state) {
  const auto keys = makeKeys(kContacts);
  for (auto _ : state) {
    state.PauseTiming();
    FreshStore store;
    MutexLock lock(odb::storeMutex());
    state.ResumeTiming();
    for (const auto& key : keys) {
      AddressBookPtr book = store.book();
      book->contactNames().asList()->append(key);
      book->contacts().asMap()->set(key, Value(std::make_shared<Contact>(key, "")));
      book->markChanged();
      odb::getConn()->commit();
    }
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_BareCommit10k)->Unit(benchmark::kMillisecond)->Iterations(1);

// A book of 10,000 contacts in memory (searching does not touch the file).
AddressBookPtr bigBook() {
  auto book = std::make_shared<AddressBookObj>();
  for (const auto& key : makeKeys(kContacts)) {
    book->contactNames().asList()->append(key);
    book->contacts().asMap()->set(key, Value(std::make_shared<Contact>(key, "")));
  }
  sortCaseless(*book->contactNames().asList());
  return book;
}

const char* kStarts[] = {"a", "be", "carel", "jojo", "zz"};

void BM_PrefixSearch(benchmark::State& state) {
  AddressBookPtr book = bigBook();
  size_t found = 0;
  for (auto _ : state) {
    for (const char* start : kStarts) found += book->getContactListStartingWith(start).asList()->size();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * std::size(kStarts));
}
BENCHMARK(BM_PrefixSearch);

// The comparison: lower-case every key and test it, as a scan of the whole list does.
void BM_PrefixScan(benchmark::State& state) {
  AddressBookPtr book = bigBook();
  size_t found = 0;
  for (auto _ : state) {
    for (const char* start : kStarts) {
      for (const Value& key : *book->contactNames().asList())
        if (lowerAscii(key.asString()).rfind(start, 0) == 0) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * std::size(kStarts));
}
BENCHMARK(BM_PrefixScan);

// Hash search: the run's contacts as field maps.
void BM_PrefixHashSearch(benchmark::State& state) {
  AddressBookPtr book = bigBook();
  size_t found = 0;
  for (auto _ : state) found += book->getContactHashStartingWith("carel").asMap()->size();
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_PrefixHashSearch);

}  // namespace
}  // namespace domivo::records

BENCHMARK_MAIN();
