/*
 * Gives each record test a private directory with its own log and database file, and offers
 * helpers that read back log texts and map keys. SetUp points the log and the configuration there;
 * TearDown resets the connection and closes the log before it deletes the directory.
 */
#include "tests/odb/records_test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "conf/config.h"
#include "odb/app_log.h"
#include "odb/records.h"
#include "odb/store.h"

namespace domivo::odb::testing {

void RecordsTest::SetUp() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/domivo-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  Log::closeForTesting();
  Log(dir_, "log.txt");
  conf::Config config = conf::defaults();
  config.databaseFile = dir_ + "/domivo.db";
  conf::replace(config);
  resetConnectionForTesting();
  registerRecordClasses();
}

void RecordsTest::TearDown() {
  resetConnectionForTesting();
  Log::closeForTesting();
  // With an error code remove_all does not throw, so a failed cleanup does not fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> RecordsTest::logTexts() const {
  std::ifstream in(dir_ + "/log.txt");
  std::vector<std::string> out;
  std::string line;
  constexpr size_t kStampWidth = 25;  // ctime text and one blank
  while (std::getline(in, line)) out.push_back(line.size() >= kStampWidth ? line.substr(kStampWidth) : line);
  return out;
}

std::vector<std::string> keysOf(const Value& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : *map.asMap()) out.push_back(k.asString());
  return out;
}

}  // namespace domivo::odb::testing
