// Stand-alone packing of a store file while the service is stopped:
//
//   packDB STORE_FILE
//
// Discards the records no longer reachable from the root and shrinks the file; the current data stays
// as it was. Refuses a file that is missing, is not a store, or is held by a running service. Exit
// status 0 when packed ("DB File Packed...." on standard output), 1 otherwise.
#include <iostream>
#include <string>

#include "conf/config.h"
#include "odb/store.h"
#include "odb/store_file.h"

int main(int argc, char** argv) {
  using namespace domivo;
  if (argc != 2) {
    std::cerr << "usage: packDB STORE_FILE\n";
    return 1;
  }
  const std::string path = argv[1];
  try {
    // Packing never creates a store: a mistyped name must not leave an empty one behind.
    if (!odb::storeFileExists(path)) {
      std::cerr << "packDB: no store file " << path << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "packDB: " << e.what() << "\n";
    return 1;
  }
  conf::Config config = conf::current();
  config.databaseFile = path;
  conf::replace(config);
  MutexLock lock(odb::storeMutex());
  return odb::packDB() ? 0 : 1;
}
