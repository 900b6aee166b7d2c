/*
 * Checks the two fixed date layouts, ctimeText and httpDate, against literal texts and then
 * against formatLocal with matching patterns. The zone is set to UTC so that local time and GMT
 * agree.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace domivo::clock {
namespace {

class ClockTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// The fraction is cut, not rounded: 1796443229.75 still prints second 29.
TEST_F(ClockTextTest, FixedTexts) {
  struct Case {
    double seconds;
    const char* ctime;
    const char* http;
  } cases[] = {
      {0, "Thu Jan  1 00:00:00 1970", "Thu, 01 Jan 1970 00:00:00 GMT"},
      {1796443229.75, "Sat Dec  5 04:00:29 2026", "Sat, 05 Dec 2026 04:00:29 GMT"},
      {1057363200, "Sat Jul  5 00:00:00 2003", "Sat, 05 Jul 2003 00:00:00 GMT"},
      {1074211199, "Thu Jan 15 23:59:59 2004", "Thu, 15 Jan 2004 23:59:59 GMT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ctimeText(c.seconds), c.ctime);
    EXPECT_EQ(httpDate(c.seconds), c.http);
  }
}

// Every month and every day of the week: the name tables agree with the C library's "C" locale.
TEST_F(ClockTextTest, NamesAgreeWithStrftime) {
  // Nine days is a week and two days, so seven steps in a row meet all seven weekdays.
  for (int day = 0; day < 400; day += 9) {
    const double t = 1041379200.0 + day * 86400.0 + 3723;  // from 1 January 2003, 01:02:03
    SCOPED_TRACE(day);
    EXPECT_EQ(ctimeText(t), formatLocal(t, "%a %b %e %H:%M:%S %Y"));
    EXPECT_EQ(httpDate(t), formatLocal(t, "%a, %d %b %Y %H:%M:%S GMT"));
  }
}

}  // namespace
}  // namespace domivo::clock
