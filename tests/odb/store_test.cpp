// The object store on real files: identity, stored values, field defaults, refused files, exclusive
// use, getConn/getDB/packDB, commit failures, pack.
#include "odb/store.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/errors.h"
#include "tests/odb/store_test_records.h"

namespace domivo::odb {
namespace {

using testing::Counter;
using testing::Entry;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::registerTestRecords(); }
  std::lock_guard<std::recursive_mutex> lock_{storeMutex()};
};

TEST_F(StoreTest, OneRecordReachableFromTwoPlacesStaysOneObjectAfterReload) {
  const std::string path = testing::freshStorePath("identity.db");
  {
    auto conn = openStore(path);
    auto shared = std::make_shared<Counter>();
    shared->set("n", 7);
    auto holder = std::make_shared<Entry>();
    holder->set("next", shared);
    conn->root()->setItem("direct", shared);
    conn->root()->setItem("holder", holder);
    conn->commit();
  }
  auto conn = openStore(path);
  auto direct = conn->root()->getItem("direct").as<Counter>();
  auto viaHolder = conn->root()->getItem("holder").as<Entry>()->get("next").as<Counter>();
  EXPECT_EQ(direct.get(), viaHolder.get());
  EXPECT_EQ(direct->get("n"), Value(7));
}

}  // namespace
}  // namespace domivo::odb
