#include "testing/records_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "applog/app_log.h"
#include "conf/config.h"
#include "odb/store.h"
#include "records/records.h"

namespace domivo::testsupport {

void RecordsTest::SetUp() {
  char pattern[] = "/tmp/domivo-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  applog::Log::closeForTesting();
  applog::Log(dir_, "log.txt");
  conf::Config config = conf::defaults();
  config.databaseFile = dir_ + "/domivo.db";
  conf::replace(config);
  odb::resetConnectionForTesting();
  records::registerRecordClasses();
}

void RecordsTest::TearDown() {
  odb::resetConnectionForTesting();
  applog::Log::closeForTesting();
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

}  // namespace domivo::testsupport
