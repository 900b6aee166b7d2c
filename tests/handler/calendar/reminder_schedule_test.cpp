// When the service reminds: the leads an entry's "Reminder" can name, the due moment of an occurrence
// (minute leads before the start, day leads at the same wall-clock time, across day, month and
// daylight-saving boundaries), the reminders a real store's entries have due in a window (repeating
// list items included), the members' digest times, and the record of what was sent.
#include "handler/calendar/reminder_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/mutex.h"
#include "handler/calendar/reminder_mail.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/setup/setup_page_list_obj.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"

namespace domivo::handler::calendar {
namespace {

// Sets the time zone of the whole process for as long as the object lives, then puts back what was
// there. Other threads see the change too, so local times must be made and read while the scope is
// alive.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied before setenv, which may overwrite the text getenv points to. If TZ
    // was not set, old_ stays empty and the destructor removes the variable, since an empty TZ
    // does not mean the same as none.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // The C library keeps the zone it last read, and not every conversion call rereads TZ, so both
    // ends of the scope ask for it.
    tzset();
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The month counts from 1 here and from 0 in std::tm. mktime reads the fields in the zone in
// force, so the same arguments give other seconds under another ZoneScope.
double localSeconds(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value lets mktime work out whether daylight-saving time applies on that date. The
  // zero from tm{} would claim standard time and put summer times an hour off.
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

std::string local(double seconds) { return clock::formatLocal(seconds, "%Y-%m-%d %H:%M"); }

// The result is dereferenced unchecked, so the text must be one that reminderLeadOf accepts, which
// "-P2D" is not.
ReminderLead lead(const char* text) { return *reminderLeadOf(std::string_view(text)); }

TEST(ReminderLeadTest, OnlyTheLeadTextsNameATimedReminder) {
  struct Case {
    Value stored;
    int minutes;  // -1: no timed reminder
    // Day leads keep minutes at 0 and count here: "-P1W" is 0 minutes and 7 days, not 10080
    // minutes, because days go back on the calendar and minutes in elapsed time.
    int days;
  } cases[] = {{"PT0M", 0, 0},   {" -PT10M ", 10, 0}, {"-PT1H", 60, 0},    {"-P1D", 0, 1},
               {"-P1W", 0, 7},   {0, -1, 0},          {1, -1, 0},          {"0", -1, 0},
               {"1", -1, 0},     {"", -1, 0},         {"Birthday", -1, 0}, {"Anniversary", -1, 0},
               {Value(), -1, 0}, {"-P2D", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.str());
    const std::optional<ReminderLead> got = reminderLeadOf(c.stored);
    if (c.minutes < 0) {
      EXPECT_FALSE(got);
    } else {
      // ASSERT leaves the test on an empty result, before the lines below dereference it.
      ASSERT_TRUE(got);
      EXPECT_EQ(got->minutes, c.minutes);
      EXPECT_EQ(got->days, c.days);
    }
  }
}

// The records keep exactly the texts the schedule reads as leads.
TEST(ReminderLeadTest, TheRecordsKeepTheScheduleLeads) {
  // The loop indexes both arrays by the size of kReminderLeads, so a difference in size has to
  // stop the test first. Texts are compared by position, so the two tables must also keep the same
  // order.
  ASSERT_EQ(std::size(records::kReminderTriggers), std::size(kReminderLeads));
  for (size_t i = 0; i < std::size(kReminderLeads); ++i) {
    EXPECT_EQ(std::string(records::kReminderTriggers[i]), kReminderLeads[i].text);
  }
}

// The change of clocks shows in the case at 3:30a on 3/8/2026: 60 elapsed minutes earlier the
// clock still showed standard time, so the reminder is due at 1:30a, two hours back by the clock.
TEST(ReminderMomentTest, LeadsCountBackAcrossDaysMonthsAndTheClockChange) {
  const ZoneScope zone("America/New_York");  // clocks go forward at 2:00a on 3/8/2026
  struct Case {
    const char* date;
    const char* time;
    const char* lead;
    const char* due;  // local; "" for none
  } cases[] = {
      {"1/5/2027", "9:30a", "PT0M", "2027-01-05 09:30"},
      {"1/5/2027", "9:30a", "-PT10M", "2027-01-05 09:20"},
      {"1/5/2027", "12:05a", "-PT10M", "2027-01-04 23:55"},  // the day before
      {"1/5/2027", "12:30p", "-PT1H", "2027-01-05 11:30"},
      {"01/01/2027", "12:00a", "-PT1H", "2026-12-31 23:00"},  // the year before
      {"3/1/2027", "7:00p", "-P1D", "2027-02-28 19:00"},
      {"1/3/2027", "9:00a", "-P1W", "2026-12-27 09:00"},
      {"3/9/2026", "9:00a", "-P1D", "2026-03-08 09:00"},   // same wall-clock time over the change
      {"3/8/2026", "3:30a", "-PT1H", "2026-03-08 01:30"},  // an hour of real time over the change
      {"Jan 5, 2027", "9:30A", "-PT10M", "2027-01-05 09:20"},
      {"1/5/2027", "9:30", "-PT10M", ""},  // no marker: no time
      {"1/5/2027", " ", "PT0M", ""},
      {"7/4", "9:00a", "PT0M", ""},  // no year
      {"someday", "9:00a", "PT0M", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time + " " + c.lead);
    const std::optional<double> due = reminderMoment(c.date, c.time, lead(c.lead));
    if (*c.due == '\0') {
      EXPECT_FALSE(due);
    } else {
      ASSERT_TRUE(due);
      // The due moment is turned back into text in the same zone that reminderMoment used, so the
      // table can be written in wall-clock times.
      EXPECT_EQ(local(*due), c.due);
    }
  }
}

Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

// A list item shown in the month view: one day, or weekly on `days` between start and end.
std::shared_ptr<records::EventObj> item(const char* id, const char* title, const char* start, const char* end,
                                        const char* time, Value reminder, const char* days = "",
                                        int holiday = 0) {
  // One-day items carry the weekly "1w" as well. They occur once because their callers pass the
  // same start and end date and leave days empty.
  auto periods = Value::newList(
      {Value(std::make_shared<records::EventPeriodObj>(start, time, end, "", "", "1w", days))});
  // "bob" is written in lower case here but "Bob" in the family list of the fixture, so the
  // expected reminders also show that members are matched without regard to case.
  return std::make_shared<records::ListMakerItem>(
      title, "", typeOf("ListMakerItem"), periods, names({"Ann", "bob"}), id, "", Value(), "",
      Value::newList(), 1, Value(), 0, 0, 0, holiday, reminder, "Chores", 1);
}

// An appointment on 2/15/2027 at 10:00a reminded an hour before, and a weekly entry on the Tuesdays
// of February 2027 at 7:00p reminded at the time (its first Tuesday cancelled).
std::shared_ptr<records::EventObj> appointment() {
  // A simple entry takes its one period directly, while the repeating entry below takes a list of
  // them.
  return std::make_shared<records::SimpleEntryObj>(
      "Dentist", "Dentist", typeOf("SimpleEntry"),
      Value(std::make_shared<records::EventPeriodObj>("2/15/2027", "10:00a", "2/15/2027", "")),
      Value(std::make_shared<records::PlaceObj>("", "")), "", names({"Ann"}), "8", "", "", "", "", "-PT1H");
}
std::shared_ptr<records::EventObj> weekly() {
  auto periods = Value::newList({Value(
      std::make_shared<records::EventPeriodObj>("2/1/2027", "7:00p", "2/28/2027", "", "", "1w", "Tu"))});
  // The cancelled occurrence is named by a one-day period with the same date and time as the
  // occurrence it takes out, here 2/2/2027 at 7:00p.
  auto cancelled = Value::newList(
      {Value(std::make_shared<records::EventPeriodObj>("2/2/2027", "7:00p", "2/2/2027", "", "", "", ""))});
  return std::make_shared<records::RepeatingEntryObj>(
      "Choir", "Choir", typeOf("RepeatingEntry"), periods, Value(std::make_shared<records::PlaceObj>("", "")),
      "", names({"bob"}), "9", "", "", "", "", "", cancelled, "PT0M");
}

class RemindersDueTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    auto setup = std::make_shared<records::SetupPageListObj>();
    // The member's name in a reminder is spelled as in this list, while its key uses the
    // lower-case form.
    setup->addPageDetail("familyinfo", Value::newMap({{"UserArr", names({"Ann", "Bob"})}}));
    auto events = std::make_shared<records::EventListObj>();
    // Items 4 to 7 fall on 1/6/2027, inside the first window tested, so a reminder made by mistake
    // for a holiday, a lead that is no timed one or a blank time would appear there as an extra
    // line.
    for (const auto& e :
         {item("1", "Swim", "1/1/2027", "1/31/2027", "4:00p", "-P1D", "Mon"),     // Mondays
          item("2", "Night feed", "1/5/2027", "1/5/2027", "12:05a", "-PT10M"),    // due the day before
          item("3", "Fair", "2/3/2027", "2/3/2027", "10:00a", "-P1W"),            // due in January
          item("4", "New Year", "1/6/2027", "1/6/2027", "9:00a", "PT0M", "", 1),  // a holiday
          item("5", "Gran", "1/6/2027", "1/6/2027", "9:00a", "Birthday"),
          item("6", "Flag", "1/6/2027", "1/6/2027", "9:00a", 1),
          item("7", "Untimed", "1/6/2027", "1/6/2027", " ", "PT0M"), appointment(), weekly()}) {
      events->addEvent(e->eventID(), Value(e));
    }
    testsupport::seedRootKeys({{"Setup", Value(setup)}, {"Events", Value(events)}});
  }

  // Writes each reminder as one text of due moment, key, member, start time and title, so a single
  // comparison checks contents and order. The key is the event id, the occurrence's date and the
  // lower-case member.
  std::vector<std::string> due(double after, double upTo) {
    MutexLock lock(odb::storeMutex());
    std::vector<std::string> got;
    for (const DueReminder& r : remindersDue(after, upTo)) {
      got.push_back(local(r.due) + " " + r.key() + " " + r.member.str() + " " + r.line.startTime + " " +
                    r.line.title);
    }
    return got;
  }

  // As a member it is in place before SetUp and the test body run, so window bounds and printed
  // moments are all in UTC.
  ZoneScope zone_{"UTC"};
};

TEST_F(RemindersDueTest, EachOccurrenceOnceForEachMemberInTheWindow) {
  // The window is about due moments, not starts. Swim on Monday 1/11 begins after the window ends,
  // yet its day lead falls on 1/10 at 16:00 and is listed.
  EXPECT_EQ(due(localSeconds(2027, 1, 2, 0, 0), localSeconds(2027, 1, 11, 0, 0)),
            (std::vector<std::string>{
                "2027-01-03 16:00 1|01/04/2027|ann Ann 4:00p Swim",
                "2027-01-03 16:00 1|01/04/2027|bob Bob 4:00p Swim",
                "2027-01-04 23:55 2|01/05/2027|ann Ann 12:05a Night feed",
                "2027-01-04 23:55 2|01/05/2027|bob Bob 12:05a Night feed",
                "2027-01-10 16:00 1|01/11/2027|ann Ann 4:00p Swim",
                "2027-01-10 16:00 1|01/11/2027|bob Bob 4:00p Swim",
            }));
  // A week's lead reaches into the next month.
  EXPECT_EQ(due(localSeconds(2027, 1, 27, 9, 59), localSeconds(2027, 1, 27, 10, 0)),
            (std::vector<std::string>{"2027-01-27 10:00 3|02/03/2027|ann Ann 10:00a Fair",
                                      "2027-01-27 10:00 3|02/03/2027|bob Bob 10:00a Fair"}));
  // The window holds its end, not its start.
  EXPECT_TRUE(due(localSeconds(2027, 1, 27, 10, 0), localSeconds(2027, 1, 27, 10, 1)).empty());
}

TEST_F(RemindersDueTest, AppointmentsAndRepeatingEntriesAreRemindedToo) {
  // Of the Tuesdays, 2/2 is cancelled and 2/23 lies past the window. Fair on 2/3 is missing
  // because its week's lead was due on 1/27. Each entry reminds only the member it names.
  EXPECT_EQ(due(localSeconds(2027, 2, 1, 0, 0), localSeconds(2027, 2, 17, 0, 0)),
            (std::vector<std::string>{
                "2027-02-09 19:00 9|02/09/2027|bob Bob 7:00p Choir",
                "2027-02-15 09:00 8|02/15/2027|ann Ann 10:00a Dentist",
                "2027-02-16 19:00 9|02/16/2027|bob Bob 7:00p Choir",
            }));
}

TEST_F(RemindersDueTest, TheRecordOfWhatWasSentKeepsKeysAndForgetsOldOnes) {
  MutexLock lock(odb::storeMutex());
  EXPECT_FALSE(lastRound());
  EXPECT_FALSE(wasSent("1|01/04/2027|ann"));
  // Each key comes with a moment, followed by the round's own time and the moment before which
  // records are dropped. A limit of 0.0 drops neither key.
  recordRound({{"1|01/04/2027|ann", 100.0}, {"digest|ann|01/04/2027", 50.0}}, 120.0, 0.0);
  odb::getConn()->commit();
  EXPECT_EQ(lastRound(), 120.0);
  EXPECT_TRUE(wasSent("1|01/04/2027|ann"));
  EXPECT_TRUE(wasSent("digest|ann|01/04/2027"));
  // A round that sent nothing still moves lastRound to 200. The limit of 60 drops the digest key
  // recorded at 50 and keeps the one at 100.
  recordRound({}, 200.0, 60.0);
  odb::getConn()->commit();
  EXPECT_TRUE(wasSent("1|01/04/2027|ann"));
  EXPECT_FALSE(wasSent("digest|ann|01/04/2027"));
  EXPECT_EQ(lastRound(), 200.0);
}

TEST(DigestMomentTest, TheMailTimeOrTheFirstMinuteInsideTheWindow) {
  const ZoneScope zone("UTC");
  // Only the day of this moment matters to the cases: 7:00a lies before 15:00 and 6:30p after it,
  // and both are answered.
  const double friday = localSeconds(2027, 1, 8, 15, 0);
  struct Case {
    // A usable setting is a pair of weekdays and times. One time, in a list or as plain text, is
    // the moment itself; two times form a window, so 6:00a to 8:00a gives 6:01.
    Value setting;
    const char* moment;  // "" for none
  } cases[] = {
      {Value::newList({names({"M", "F"}), names({"7:00a"})}), "2027-01-08 07:00"},
      {Value::newList({names({"F"}), "6:30p"}), "2027-01-08 18:30"},
      {Value::newList({names({"F"}), names({"6:00a", "8:00a"})}), "2027-01-08 06:01"},
      {Value::newList({names({"Sa", "Su"}), names({"7:00a"})}), ""},
      {Value::newList({names({"F"}), names({"7:00"})}), ""},
      {Value("7:00a"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.str());
    const std::optional<double> moment = digestMoment(Value::newMap({{"mailtimeval", c.setting}}), friday);
    if (*c.moment == '\0') {
      EXPECT_FALSE(moment);
    } else {
      ASSERT_TRUE(moment);
      EXPECT_EQ(local(*moment), c.moment);
    }
  }
  EXPECT_EQ(digestKey(Value("Ann"), friday), "digest|ann|01/08/2027");
}

TEST(ReminderRequestsTest, TheRemindModesTextsByTheMembersSettings) {
  // The spaces around the address show that it is trimmed before it becomes the sender.
  const Value both = Value::newMap({{"mailadd", " ann@example.org "},
                                    {"phoneProvidermail", "555@sms.example.net"},
                                    {"sendemail", "yes"},
                                    {"sendsms", "yes"}});
  const Value account = Value::newMap({{"servername", " mail.example.org "}, {"smtpuname", "ann"}});
  const std::vector<MailRequest> requests =
      reminderRequests(Value("Ann"), both, account, {ReminderLine{"4:00p", "Swim"}});
  ASSERT_EQ(requests.size(), 2u);
  // With both ways switched on, the text message comes first and the mail second.
  EXPECT_EQ(requests[0].subject, kSmsSubject);
  EXPECT_EQ(requests[0].sender, "ann@example.org");
  EXPECT_EQ(requests[0].recipient, "555@sms.example.net");
  EXPECT_EQ(
      requests[0].message,
      "USER NAME :\t\tAnn\n\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENTS BY SMS\n4:00p\t\tSwim\n");
  EXPECT_EQ(requests[1].subject, "");
  EXPECT_EQ(requests[1].server, "mail.example.org");
  EXPECT_EQ(requests[1].message,
            "USER NAME :\t\tAnn\n\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENT\n4:00p\t\tSwim\n");
  // Only the summary line is looked for, so other changes to the attachment do not fail here.
  EXPECT_NE(requests[1].attachment.find("SUMMARY;ENCODING=QUOTED-PRINTABLE:Swim\n"), std::string::npos);
  // Having an address is not enough: with both switches at "no", no request is made.
  const Value neither =
      Value::newMap({{"mailadd", "ann@example.org"}, {"sendemail", "no"}, {"sendsms", "no"}});
  EXPECT_TRUE(reminderRequests(Value("Ann"), neither, account, {ReminderLine{"4:00p", "Swim"}}).empty());
}

}  // namespace
}  // namespace domivo::handler::calendar
