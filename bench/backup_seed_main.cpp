// Benchmark tool: makes a store file as years of a family's use leave it, for the backup benchmark:
//
//   backup_bench_seed STORE_FILE ENTRIES CONTACTS
//
// The calendar of ENTRIES entries (testing/calendar_mix.h) under "Events", and one member "Jane" whose
// address book holds CONTACTS contacts. Exit status 0 on success, 1 with a line on standard error.
#include <exception>
#include <iostream>
#include <random>
#include <string>

#include "conf/config.h"
#include "odb/store.h"
#include "records/addressbook/address_book_obj.h"
#include "records/addressbook/contact.h"
#include "records/household/user_data.h"
#include "records/records.h"
#include "testing/calendar_mix.h"

int main(int argc, char** argv) {
  using namespace domivo;
  if (argc != 4) {
    std::cerr << "usage: backup_bench_seed STORE_FILE ENTRIES CONTACTS\n";
    return 1;
  }
  try {
    records::registerRecordClasses();
    // The records reach the store through the process connection: it is opened on this file.
    conf::Config config = conf::current();
    config.databaseFile = argv[1];
    conf::replace(config);
    MutexLock lock(odb::storeMutex());
    odb::Connection* conn = odb::getConn();
    if (conn == nullptr) return 1;
    auto root = conn->root();
    root->setItem("Events", Value(testsupport::calendarMix(std::stoi(argv[2]), {.placePerEntry = true})));
    auto member = records::UserData::newMember("Jane", "Doe");
    root->setItem("Jane", Value(member));
    std::mt19937 rng(42);
    auto book = member->addressBookObj();
    for (int i = 0, n = std::stoi(argv[3]); i < n; ++i) {
      const std::string last = "Last" + std::to_string(rng() % 100000), first = "First" + std::to_string(i);
      const std::string key = last + first + "555-" + std::to_string(1000 + i) + "@example.com";
      book->addContact(key, std::make_shared<records::Contact>(last, first, first + "@example.com"));
    }
    conn->commit();
  } catch (const std::exception& e) {
    std::cerr << "backup_bench_seed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
