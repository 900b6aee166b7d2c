// The time ordering of typed occurrences: the order itself is the calendar handler's `sorting` table
// (tests/handler/calendar/calendar_views_test.cpp); here, what the typed form adds.
#include "domain/calendar/time_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace domivo::domain::calendar {
namespace {

Occurrence at(const char* id, const char* start) {
  Value fields = Value::newMap({{"EventID", id}});
  if (start != nullptr) fields.asMap()->set("StartTime", start);
  return readOccurrence(fields);
}

TEST(TimeOrderTest, RewritesTheTypedTimeAndItsFieldMapTogether) {
  const Occurrence evening = at("1", "7:15P");
  const Value eveningFields = evening.fields;
  LeftOut leftOut;
  const std::vector<Occurrence> day =
      orderByTime({evening, at("2", nullptr), at("3", "3.30pm"), at("4", "9a")}, leftOut);
  ASSERT_EQ(day.size(), 3u);
  EXPECT_EQ(day[0].id(), "2");
  EXPECT_EQ(day[1].id(), "4");
  EXPECT_EQ(day[2].id(), "1");
  EXPECT_EQ(day[1].startTime(), "9a");
  EXPECT_EQ(day[2].startTime(), "7:15p");
  // The field map is the one given: a client that receives it sees the rewritten time.
  EXPECT_EQ(day[2].fields.asMap().get(), eveningFields.asMap().get());
  EXPECT_EQ(eveningFields.asMap()->get("StartTime"), Value("7:15p"));
  ASSERT_EQ(leftOut.size(), 1u);
  EXPECT_EQ(leftOut[0].rfind("error : time ordering left out entry 3 : ValueError ==> ", 0), 0u)
      << leftOut[0];
}

}  // namespace
}  // namespace domivo::domain::calendar
