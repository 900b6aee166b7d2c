// Test tool: sets root keys of a store file, so integration tests can prepare stored state that no
// operation writes yet.
//
//   domivo_store_seed STORE_FILE KEY=TEXT ... KEY:=INTEGER ...
//
// Opens (or creates) the store, sets each key, commits once. Exit status 0 on success, 1 with a line
// on standard error otherwise.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

#include "base/errors.h"
#include "odb/store.h"
#include "records/records.h"

int main(int argc, char** argv) {
  using namespace domivo;
  if (argc < 2) {
    std::cerr << "usage: domivo_store_seed STORE_FILE KEY=TEXT|KEY:=INTEGER ...\n";
    return 1;
  }
  try {
    records::registerRecordClasses();
    MutexLock lock(odb::storeMutex());
    auto conn = odb::openStore(argv[1]);
    auto root = conn->root();
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      auto eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) throw ValueError("not KEY=VALUE: " + arg);
      if (arg[eq - 1] == ':') {
        root->setItem(arg.substr(0, eq - 1), Value(std::stoll(arg.substr(eq + 1))));
      } else {
        root->setItem(arg.substr(0, eq), Value(arg.substr(eq + 1)));
      }
    }
    conn->commit();
  } catch (const std::exception& e) {
    std::cerr << describe(e) << "\n";
    return 1;
  }
  return 0;
}
