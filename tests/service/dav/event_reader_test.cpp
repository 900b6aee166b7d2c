/*
 * Feeds iCalendar text to readAppointment and checks which alternative of the returned variant
 * comes back: a ReadAppointment holding dates and times as household-local text, or a ReadRefusal
 * holding a status and an element name. The fixture pins the process's time zone, because the
 * expected texts depend on it. Most bodies are built by calendar(), which wraps a few property
 * lines in a complete event; a few refusal cases pass raw text instead.
 */
#include "service/dav/event_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace domivo::service::dav {
namespace {

// The household lives in Berlin for these cases (the process's zone is the household's).
class EventReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the environment changes.
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  // TZ belongs to the whole process, so it is put back here even when an ASSERT has cut the test
  // short. The tzset call makes the C library take up the restored value.
  void TearDown() override {
    if (hadTz_)
      ::setenv("TZ", savedTz_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string savedTz_;
  // Tells an unset TZ from one set to the empty string; savedTz_ is empty in both cases, but they
  // can select different zones.
  bool hadTz_ = false;
};

// In these rules New York is at -0500 from the first Sunday of November to the second Sunday of
// March, so in February it is six hours behind Berlin.
constexpr char kNewYorkZone[] =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// Each property line passed in must end with CRLF, since the next line is appended directly after
// it. Zone definitions go in front of the event.
std::string calendar(const std::string& eventLines, const std::string& zones = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n" + zones + "BEGIN:VEVENT\r\nUID:u-1\r\n" +
         "DTSTAMP:20260101T000000Z\r\nSUMMARY:Dentist\\, Dr. Roe\r\n" + eventLines +
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Berlin is one hour ahead of UTC in February, so 08:00Z becomes 9:00a. 09:00 in New York is
// 14:00Z, hence 3:00p, and the one-hour DURATION gives 4:00p. An all-day DTEND is exclusive: 4
// February ends an event that covers only the 3rd.
TEST_F(EventReaderTest, TimesBecomeTheHouseholdsWallClock) {
  struct Case {
    std::string lines, zones, date, start, end;
  };
  const Case cases[] = {
      {"DTSTART:20270203T090000\r\nDTEND:20270203T103000\r\n", "", "02/03/2027", "9:00a",
       "10:30a"},  // floating
      {"DTSTART:20270203T080000Z\r\nDTEND:20270203T120000Z\r\n", "", "02/03/2027", "9:00a", "1:00p"},  // UTC
      {"DTSTART;TZID=America/New_York:20270203T090000\r\nDURATION:PT1H\r\n", kNewYorkZone, "02/03/2027",
       "3:00p", "4:00p"},
      {"DTSTART:20270203T223000\r\nDTEND:20270204T003000\r\n", "", "02/03/2027", "10:30p",
       "12:30a"},  // past midnight
      {"DTSTART:20270203T000000\r\nDTEND:20270203T120000\r\n", "", "02/03/2027", "12:00a", "12:00p"},
      {"DTSTART;VALUE=DATE:20270203\r\nDTEND;VALUE=DATE:20270204\r\n", "", "02/03/2027", "", ""},  // all day
      {"DTSTART:20270203T090000\r\n", "", "02/03/2027", "9:00a", ""},                              // no end
  };
  for (const Case& c : cases) {
    auto read = readAppointment(
        calendar(c.lines + "LOCATION:Clinic\r\nATTENDEE;CN=Ann:mailto:ann@x.org\r\n", c.zones));
    // The streamed get<ReadRefusal> would throw on a successful read, but gtest evaluates it only
    // when the assertion fails.
    ASSERT_TRUE(std::holds_alternative<ReadAppointment>(read))
        << c.lines << std::get<ReadRefusal>(read).reason;
    const ReadAppointment& a = std::get<ReadAppointment>(read);
    EXPECT_EQ(a.date, c.date) << c.lines;
    EXPECT_EQ(a.startTime, c.start) << c.lines;
    EXPECT_EQ(a.endTime, c.end) << c.lines;
    // The backslash before the comma in SUMMARY is iCalendar escaping and must not reach the
    // title.
    EXPECT_EQ(a.title, "Dentist, Dr. Roe");
    EXPECT_EQ(a.location, "Clinic");
    EXPECT_EQ(a.uid, "u-1");
    // One ATTENDEE line gives two entries: the CN first, then the part of the mail address before
    // the @.
    EXPECT_EQ(a.attendees, (std::vector<std::string>{"Ann", "ann"}));
  }
}

// 03:00 in New York is 08:00Z, so 9:00a in Berlin on the same date; the weekdays and cancelled
// dates therefore do not shift.
TEST_F(EventReaderTest, WeeklyRepeatsWithCancelledDays) {
  // 3 Feb 2027 is a Wednesday; UNTIL in UTC is the household's 31 March.
  auto read = readAppointment(calendar(
      "DTSTART;TZID=America/New_York:20270203T030000\r\nDTEND;TZID=America/New_York:20270203T040000\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=WE,FR,MO;UNTIL=20270331T080000Z;WKST=MO\r\n"
      "EXDATE;TZID=America/New_York:20270210T030000,20270212T030000\r\n",
      kNewYorkZone));
  ASSERT_TRUE(std::holds_alternative<ReadAppointment>(read)) << std::get<ReadRefusal>(read).reason;
  const ReadAppointment& a = std::get<ReadAppointment>(read);
  EXPECT_EQ(a.date, "02/03/2027");
  EXPECT_EQ(a.startTime, "9:00a");
  // The rule lists WE,FR,MO; the result is in week order.
  EXPECT_EQ(a.repeatDays, "Mon,Wed,Fri");
  EXPECT_EQ(a.endDate, "03/31/2027");
  EXPECT_EQ(a.exceptDates, (std::vector<std::string>{"02/10/2027", "02/12/2027"}));

  // An all-day series with a date-only UNTIL and no BYDAY.
  auto plain =
      readAppointment(calendar("DTSTART;VALUE=DATE:20270203\r\nRRULE:FREQ=WEEKLY;UNTIL=20270224\r\n"));
  ASSERT_TRUE(std::holds_alternative<ReadAppointment>(plain));
  EXPECT_EQ(std::get<ReadAppointment>(plain).repeatDays, "Wed");  // DTSTART's weekday
  EXPECT_EQ(std::get<ReadAppointment>(plain).endDate, "02/24/2027");
}

// Text that cannot be read as a calendar gives 400; a readable calendar that does not fit the
// records gives 403.
TEST_F(EventReaderTest, WhatTheRecordsCannotHoldIsRefused) {
  struct Case {
    std::string body;
    int status;
    std::string element;
  };
  // Length matters as well as dates: 09:00 to 10:00 the next day is 25 hours and is refused, while
  // the two hours past midnight in the first test are accepted. The all-day event ending on the
  // 5th covers two days, because its end is exclusive.
  const Case cases[] = {
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY\r\n"), 403, "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=DAILY;UNTIL=20270301\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20270301\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=1WE;UNTIL=20270301\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;BYMONTH=2;UNTIL=20270301\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20270301\r\n"), 403,
       "valid-calendar-object-resource"},  // DTSTART (a Wednesday) is no day of the rule
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270301\r\nEXDATE:20270204T090000\r\n"),
       403, "valid-calendar-object-resource"},  // a Thursday
      {calendar("DTSTART:20270203T090000\r\nEXDATE:20270210T090000\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270301\r\nRRULE:FREQ=WEEKLY;UNTIL="
                "20270401\r\n"),
       403, "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRDATE:20270210T090000\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nRECURRENCE-ID:20270203T090000\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar(
           "DTSTART:20270203T090000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"),
       403, "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nDESCRIPTION:bring the card\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("SUMMARY:x\r\n"), 403, "valid-calendar-object-resource"},  // no DTSTART
      {calendar("DTSTART:20270203T090000\r\nDTEND:20270205T090000\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART:20270203T090000\r\nDTEND:20270204T100000\r\n"), 403,
       "valid-calendar-object-resource"},
      {calendar("DTSTART;VALUE=DATE:20270203\r\nDTEND;VALUE=DATE:20270205\r\n"), 403,
       "valid-calendar-object-resource"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", 403,
       "supported-calendar-component"},
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", 403, "supported-calendar-component"},
      {"not a calendar", 400, "valid-calendar-data"},
      {"", 400, "valid-calendar-data"},
      {calendar("DTSTART:tomorrow morning\r\n"), 400, "valid-calendar-data"},
  };
  for (const Case& c : cases) {
    auto read = readAppointment(c.body);
    // Must stop the test on failure, since the get below would throw if an appointment had been
    // read.
    ASSERT_TRUE(std::holds_alternative<ReadRefusal>(read)) << c.body;
    const ReadRefusal& r = std::get<ReadRefusal>(read);
    EXPECT_EQ(r.status, c.status) << c.body;
    // The status alone is not enough, because two different elements share 403.
    EXPECT_EQ(r.element, c.element) << c.body;
  }
}

}  // namespace
}  // namespace domivo::service::dav
