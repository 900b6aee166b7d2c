// Shared set-up of the record tests: a scratch store with every record class registered.
#pragma once

#include <string>
#include <vector>

#include "base/value.h"
#include "testing/store_fixture.h"

namespace domivo::testsupport {

class RecordsTest : public StoreFileTest {
 protected:
  void SetUp() override;
};

// The keys of a field map, in order, as texts.
std::vector<std::string> keysOf(const Value& map);

}  // namespace domivo::testsupport
