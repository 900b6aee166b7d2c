// Shared set-up of the record tests: an application log in a fresh folder whose new lines a test can
// read, and the process store connection on a fresh file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/value.h"

namespace domivo::testsupport {

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The texts written to the application log since SetUp (time stamps removed), one per line.
  std::vector<std::string> logTexts() const;
  // The folder this test may write into.
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The keys of a field map, in order, as texts.
std::vector<std::string> keysOf(const Value& map);

}  // namespace domivo::testsupport
