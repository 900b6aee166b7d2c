// Salvage of a damaged store file into a new one, while the service is stopped:
//
//   domivo-salvage DAMAGED.db NEW.db
//
// Writes NEW.db with every record of DAMAGED.db that still reads and prints what could not be read,
// by root key and record, then the counts (odb/salvage.h says what a loss leaves in the new store).
// DAMAGED.db is never written. Refuses an existing NEW.db, and a DAMAGED.db held by a running service.
// Exit status 0 when everything was read, 2 when NEW.db was written without what is reported lost,
// 1 when nothing was written (refused, or not even the root map could be read).
#include <exception>
#include <iostream>
#include <string>

#include "odb/salvage.h"

int main(int argc, char** argv) {
  using namespace domivo;
  if (argc != 3) {
    std::cerr << "usage: domivo-salvage DAMAGED.db NEW.db\n"
                 "  writes NEW.db (which must not exist) with every record of DAMAGED.db that still reads\n";
    return 1;
  }
  try {
    odb::SalvageReport report = odb::salvageStore(argv[1], argv[2]);
    printSalvageReport(std::cout, report);
    std::cout << "salvaged " << argv[1] << " into " << argv[2] << "\n";
    return report.complete() ? 0 : 2;
  } catch (const std::exception& e) {
    std::cerr << "domivo-salvage: " << e.what() << "\n";
    return 1;
  }
}
