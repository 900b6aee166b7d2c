// GoogleTest fixtures over a scratch store: each test gets a fresh folder with the application log and
// the store file the configuration names, and a process connection that opens that file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/scratch_store.h"

namespace domivo::testsupport {

class StoreFileTest : public ::testing::Test {
 protected:
  // The folder this test may write into.
  const std::filesystem::path& dir() const { return store_.dir(); }
  std::string storeFile() const { return store_.storeFile(); }
  // The text written to the application log since the test began.
  std::string appLog() const { return store_.appLog(); }
  // The same, one entry per line, without time stamps.
  std::vector<std::string> logTexts() const { return store_.logTexts(); }

 private:
  ScratchStore store_;  // made before SetUp, destroyed after TearDown
};

}  // namespace domivo::testsupport
