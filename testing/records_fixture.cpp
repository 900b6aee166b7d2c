/*
 * Registers the record classes before each test of the fixture and lists a map's keys in iteration
 * order.
 */
#include "testing/records_fixture.h"

#include "records/records.h"

namespace domivo::testsupport {

void RecordsTest::SetUp() { records::registerRecordClasses(); }

std::vector<std::string> keysOf(const Value& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : *map.asMap()) out.push_back(k.asString());
  return out;
}

}  // namespace domivo::testsupport
