// The calendar's mail: change notices, reminders and daily digests, memos and text messages, each
// checked by what reaches a recording mail outbox, against a real store file. The clock is frozen at
// a known local time, and the local zone is set per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "applog/app_log.h"
#include "base/clock.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/calendar/change_notices.h"
#include "handler/calendar/mail_outbox.h"
#include "handler/calendar/mail_settings.h"
#include "handler/calendar/vcalendar.h"
#include "odb/store.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "records/setup/password_protection.h"
#include "records/setup/setup_page_list_obj.h"
#include "testing/records_fixture.h"

namespace domivo::handler::calendar {
namespace {

// settingEntry seals this text before it enters the store, and the tests expect it back in plain
// form in MailRequest::password. They also search the application log for it, so it has to be a
// string that no other logged text would contain by chance.
constexpr char kPassword[] = "s3cret-Pa55";

// Keeps every request it is handed.
class RecordingOutbox : public MailOutbox {
 public:
  // Accepts each request and appends it, so the vector keeps posting order. The tests read
  // requests by index, which makes the order in which mail is posted part of what they check.
  bool post(MailRequest request) override {
    requests.push_back(std::move(request));
    return true;
  }
  // Counts the call and starts nothing, so requests is filled on the thread that posts and can be
  // read as soon as the tested call returns.
  void startThread() override { ++threads; }

  std::vector<MailRequest> requests;
  int threads = 0;
};

// Sets the local zone for the life of the object.
class ZoneScope {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid once the environment changes. tzset then makes the C library take up the
  // new zone.
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back what the constructor found, so scopes can nest: a ZoneScope inside a test body
  // returns to the fixture's UTC when its loop pass ends.
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all. That differs from TZ being set to an empty string, and the
  // destructor needs the difference to choose between setenv and unsetenv.
  std::optional<std::string> old_;
};

// Seconds of a local time.
double localSeconds(int year, int month, int day, int hour, int minute, int second = 0) {
  // mktime reads the fields in the zone in force at the moment of the call, so the same arguments
  // give different results under different ZoneScopes. Under UTC, 9:00 on 4 July 2003 gives
  // 1057309200. The tm fields count years from 1900 and months from 0, and tm_isdst = -1 leaves
  // the summer time decision to the zone's rules.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

void freezeAt(double t) {
  // The lambda holds its own copy of t. The override stays in place until the next freezeAt or
  // until TearDown passes an empty function.
  clock::setForTesting([t] { return t; });
}

Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}

// [day codes, times].
Value mailTime(std::initializer_list<const char*> days, std::initializer_list<const char*> times) {
  // The tests give the times list two shapes: one time means that exact minute, two times mean the
  // window between them.
  return Value::newList({names(days), names(times)});
}

// A member's reminder settings: mail time Fridays at 9:00a unless given.
Value reminderEntry(const std::string& name, const char* sendemail, const char* sendsms,
                    Value mailtimeval = mailTime({"F"}, {"9:00a"})) {
  // The addresses are built from the name, so a recipient in a recorded request shows which member
  // it was meant for. senttimeval is fixed to a different day and hour than the default
  // mailtimeval, which lets a test tell which of the two settings was consulted.
  return Value::newMap({{"mailadd", name + "@example.org"},
                        {"phoneProvidermail", "555" + name + "@sms.example.net"},
                        {"phoneNo", "555"},
                        {"sendemail", sendemail},
                        {"sendsms", sendsms},
                        {"mailtimeval", mailtimeval},
                        {"senttimeval", mailTime({"Sa"}, {"7:00p"})}});
}

// A member's server settings, the password sealed as the set-up stores it.
Value settingEntry(const std::string& name, const char* sendChanges, const char* sendChangesSMS,
                   const char* sendCalView = "no", Value userCal = "0") {
  testsupport::StoreLock lock;  // sealing may look for sealed values in the store
  // The blanks around the server name are deliberate: the notice test expects the name trimmed in
  // the request. userCal picks whose day the digest shows, where "0" is the whole family and a
  // higher number is a position in the family list counted from 1.
  return Value::newMap({{"sendChanges", sendChanges},
                        {"sendChangesSMS", sendChangesSMS},
                        {"servername", " mail.example.org:587 "},
                        {"smtpuname", name + "-login"},
                        {"smtppassw", records::protectPassword(kPassword)},
                        {"sendCalView", sendCalView},
                        {"userCal", userCal}});
}

Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

std::shared_ptr<records::EventObj> appointment(const char* id, const char* title, const char* start,
                                               Value users, const char* date = "7/4/2003") {
  // Start and end date are the same, so the appointment covers one day, and the end time is left
  // empty. The default date is the day the fixture freezes the clock at.
  auto period = Value(std::make_shared<records::EventPeriodObj>(date, start, date, ""));
  return std::make_shared<records::SimpleEntryObj>(title, title, typeOf("SimpleEntry"), period,
                                                   Value(std::make_shared<records::PlaceObj>("")), "", users,
                                                   id, "");
}

std::shared_ptr<records::EventObj> listItem(const char* id, const char* title, const char* start,
                                            int holiday) {
  // The entry lies on the frozen day and belongs to Ann. The holiday argument is what the reminder
  // test varies: 1 keeps the item out of reminders, 0 lets it in.
  auto periods =
      Value::newList({Value(std::make_shared<records::EventPeriodObj>("7/4/2003", start, "7/4/2003", ""))});
  return std::make_shared<records::ListMakerItem>(title, "", typeOf("ListMakerItem"), periods, names({"Ann"}),
                                                  id, "", Value(), "", Value::newList(), 1, Value(), 0, 0, 0,
                                                  holiday, 0, "Holidays", 1);
}

std::shared_ptr<records::EventObj> chore(const char* id, const char* title, const char* start) {
  // The period runs through July 2003 and so takes in the frozen day.
  auto periods = Value::newList(
      {Value(std::make_shared<records::EventPeriodObj>("7/1/2003", start, "7/31/2003", "", "", "1w", ""))});
  return std::make_shared<records::ChoreObj>(title, "", typeOf("Chore"), periods, names({"Ann"}), id, "",
                                             Value(), "", Value::newList(), 1);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa". The markers counted here cannot overlap themselves.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives each test a store from RecordsTest, UTC as local zone, a clock stopped at Friday 9:00 and
// a handler that posts to outbox_. That moment matches the default mail time in reminderEntry, so
// a seeded member is due for mail unless the test changes the setting or the clock.
class CalendarMailTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // The zone has to be set before freezeAt, because localSeconds turns 9:00 into seconds by the
    // zone in force. In another zone the clock would stop at a different instant and the UTC times
    // expected below would not hold.
    zone_ = std::make_unique<ZoneScope>("UTC");
    freezeAt(localSeconds(2003, 7, 4, 9, 0));  // a Friday
    handler_ = std::make_unique<CalendarHandler>(&outbox_);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the handler goes while the frozen clock and the zone are still in
    // place, then the real clock returns, and last the old TZ.
    handler_.reset();
    clock::setForTesting({});
    zone_.reset();
  }

  // Stores the settings maps (name -> entry) and the family, with an empty event container.
  void seed(Value reminders, Value settings, Value family = names({"Ann", "Bob"}),
            std::vector<std::shared_ptr<records::EventObj>> entries = {}) {
    // The order of UserArr matters. Reminders and digests go through the members in this order,
    // and a digest's userCal number counts along it.
    auto setup = std::make_shared<records::SetupPageListObj>();
    setup->addPageDetail("familyinfo", Value::newMap({{"UserArr", family}}));
    auto events = std::make_shared<records::EventListObj>();
    // Each entry is filed under its own id, which is the id a remindermail request names.
    for (const auto& e : entries) events->addEvent(e->eventID(), Value(e));
    // All four root keys are written on each call, so a test can seed again inside a loop and
    // start each case from its own settings.
    testsupport::seedRootKeys({{"EmailReminder", reminders},
                               {"Settings", settings},
                               {"Setup", Value(setup)},
                               {"Events", Value(events)}});
  }
  // Ann takes e-mail and text messages of everything, Bob takes nothing.
  void seedAnnOnly() {
    // The map keys are lower case while the family list and the notices spell the names "Ann" and
    // "Bob". The lookups have to fold case for these tests to find a member.
    seed(Value::newMap(
             {{"ann", reminderEntry("ann", "yes", "yes")}, {"bob", reminderEntry("bob", "no", "no")}}),
         Value::newMap(
             {{"ann", settingEntry("ann", "yes", "yes")}, {"bob", settingEntry("bob", "no", "no")}}));
  }

  Value call(const std::string& method, Value args) {
    // Takes the store mutex around the request, as the tests that reach mail functions directly do
    // through locked(). Use one or the other, not call() inside a locked() body.
    MutexLock lock(odb::storeMutex());
    return handler_->processRequest(method, args);
  }
  template <class Body>
  void locked(Body&& body) {
    // For code tested without the handler, such as ChangeNotices and smsMail, which read settings
    // from the store and are therefore run with its mutex held.
    MutexLock lock(odb::storeMutex());
    body();
  }

  // A reference to the live vector, not a snapshot: clearing outbox_.requests empties what sent()
  // shows, and further posts may move the elements that older references point to.
  const std::vector<MailRequest>& sent() const { return outbox_.requests; }
  bool logHas(const std::string& text) const { return appLog().find(text) != std::string::npos; }

  // Declared ahead of handler_, which is given its address, so the outbox is destroyed after the
  // handler.
  RecordingOutbox outbox_;
  applog::Log log_;
  std::unique_ptr<ZoneScope> zone_;
  std::unique_ptr<CalendarHandler> handler_;
};

// ---- the attachment ----

TEST_F(CalendarMailTest, TwelveHourTimesReadAsMinutesOfTheDay) {
  struct Case {
    const char* time;
    // The hour 12 counts as 0 before "p" adds twelve hours: 12:30a is 30, 12:15p is 12 * 60 + 15 =
    // 735 and 9:05p is 21 * 60 + 5 = 1265. Blanks around the time and the case of the letter do
    // not matter. Hours 0 and 13, minute 60 and a missing letter are refused.
    int minutes;  // -1: refused
  } cases[] = {{"12:30a", 30},     {"1:00a", 60},   {"11:45a", 705}, {"12:15p", 735}, {"9:05P", 1265},
               {" 09:05p ", 1265}, {"12:00p", 720}, {"13:00a", -1},  {"9:60a", -1},   {"9:00", -1},
               {"", -1},           {"a:bca", -1},   {"0:30a", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    if (c.minutes < 0) {
      EXPECT_THROW(minutesOfDay(c.time), ValueError);
    } else {
      EXPECT_EQ(minutesOfDay(c.time), c.minutes);
    }
  }
}

TEST_F(CalendarMailTest, TimesAreConvertedToUtcByTheLocalZonesOwnRules) {
  // New York is four hours behind UTC in July and five in January, so 9:00a becomes 1300 or 1400
  // depending on the date. 11:30p in January becomes 0430 of the next day. The result holds only
  // hours and minutes, so the caller has to carry the day change itself.
  struct Case {
    const char* zone;
    const char* time;
    const char* date;
    const char* utc;
  } cases[] = {
      {"UTC", "9:05a", "7/4/2003", "0905"},
      {"UTC", "12:30a", "7/4/2003", "0030"},
      {"UTC", "12:15p", "7/4/2003", "1215"},
      {"America/New_York", "9:00a", "7/4/2003", "1300"},   // summer time
      {"America/New_York", "9:00a", "1/15/2003", "1400"},  // standard time
      {"America/New_York", "11:30p", "1/15/2003", "0430"},
      {"Europe/Berlin", "9:00a", "7/4/2003", "0700"},
      {"America/New_York", "9:00a", "", "1300"},  // today: the frozen clock's July day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.time + " " + c.date);
    // Only the zone changes here, the frozen instant does not. It is 9:00 UTC, which is 5:00 in
    // New York on the same day, so the case with an empty date still means 4 July.
    ZoneScope zone(c.zone);
    EXPECT_EQ(convert2gmt(c.time, c.date), c.utc);
  }
}

TEST(QuotedPrintable, EncodesWhatIsNotPrintableAndKeepsLinesShort) {
  // Needs neither store nor clock, hence a plain TEST. The number in each case is how many columns
  // the property name has already taken on the first line. A line may hold 76 characters including
  // the "=" of a soft break: with 73 used, "x" lands in column 74 and "=3D" would end in 77, so
  // the break comes before the escape. Blanks and tabs are escaped only at the end of the text.
  const std::string x75(75, 'x');
  struct Case {
    std::string text;
    size_t used;
    std::string want;
  } cases[] = {
      {"Dentist", 34, "Dentist"},
      {"", 34, ""},
      {"a=b", 0, "a=3Db"},
      {"one\r\ntwo\n", 0, "one=0D=0Atwo=0A"},
      {"tab\tand blank ", 0, "tab\tand blank=20"},
      {"end\t", 0, "end=09"},
      {"Zo\xc3\xab \x01", 0, "Zo=C3=AB =01"},
      {x75 + "y", 0, x75 + "y"},       // the last character may take column 76
      {x75 + "yz", 0, x75 + "=\nyz"},  // otherwise 75 and the "=" fill a line
      {"xx", 74, "xx"},
      {"xxx", 74, "x=\nxx"},
      {"x=", 73, "x=\n=3D"},  // an escape is never cut
      {std::string(100, '\n'), 38,
       [] {
         std::string w;
         // The first line has 38 columns taken, so 12 escapes of three characters reach column 74
         // and the next would end in 77. Each later line holds 25 escapes, 75 characters, plus the
         // "=". That puts the breaks before escapes 12, 37, 62 and 87.
         for (int i = 0; i < 100; ++i) w += (i == 12 || i == 37 || i == 62 || i == 87 ? "=\n=0A" : "=0A");
         return w;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string got = quotedPrintable(c.text, c.used);
    EXPECT_EQ(got, c.want);
    // Measures the line length separately from the expected strings, starting at the columns
    // already used. The "=" of a soft break counts, the newline resets to 0.
    size_t column = c.used;
    for (char ch : got) {
      column = ch == '\n' ? 0 : column + 1;
      EXPECT_LE(column, 76u);
    }
  }
}

TEST_F(CalendarMailTest, EventBlocksCarryTheirLinesInOrder) {
  const std::string uid = "UID:";
  struct Case {
    const char* zone;
    // The fields are start time, title, end time, remark, start date and end date. With no start
    // time DTSTART is a bare date. With no end time there is no DTEND, even when an end date is
    // given, as for Milk. With an end time but no end date, DTEND falls on the start date. A
    // remark is followed by a colon in the description, and an empty one leaves a blank in its
    // place.
    VcsEvent event;
    std::string want;  // the block with the UID line taken out
  } cases[] = {
      {"UTC",
       {"9:00a", "Dentist", "10:00a", "NEW EVENT HAS BEEN ENTERED", "7/4/2003", ""},
       "BEGIN:VEVENT\nDTSTART:20030704T090000Z\nDTEND:20030704T100000Z\nLOCATION;ENCODING=QUOTED-PRINTABLE:\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:NEW EVENT HAS BEEN ENTERED:9:00a Dent=\nist\n"
       "SUMMARY;ENCODING=QUOTED-PRINTABLE:Dentist\nPRIORITY:5\nEND:VEVENT\n"},
      // Line breaks, "=" and a blank at the end stay inside their property lines.
      {"UTC",
       {"9:00a", "Tea\r\nEND:VEVENT=1 ", "", "", "7/4/2003", ""},
       "BEGIN:VEVENT\nDTSTART:20030704T090000Z\nLOCATION;ENCODING=QUOTED-PRINTABLE:\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE: 9:00a Tea=0D=0AEND:VEVENT=3D1=20\n"
       "SUMMARY;ENCODING=QUOTED-PRINTABLE:Tea=0D=0AEND:VEVENT=3D1=20\nPRIORITY:5\nEND:VEVENT\n"},
      {"UTC",
       {"", "Milk", "", "", "7/2/2003", "7/9/2003"},
       "BEGIN:VEVENT\nDTSTART:20030702\nLOCATION;ENCODING=QUOTED-PRINTABLE:\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:  Milk\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Milk\nPRIORITY:5\n"
       "END:VEVENT\n"},
      {"UTC",
       {"4:00p", "Soccer", "5:30p", "", "7/1/2003", "8/31/2003"},
       "BEGIN:VEVENT\nDTSTART:20030701T160000Z\nDTEND:20030831T173000Z\nLOCATION;ENCODING=QUOTED-PRINTABLE:\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE: 4:00p Soccer\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Soccer\n"
       "PRIORITY:5\nEND:VEVENT\n"},
      // No date: today. A blank start time is no time.
      {"UTC",
       {" ", "Nap", "", "", "", ""},
       "BEGIN:VEVENT\nDTSTART:20030704\nLOCATION;ENCODING=QUOTED-PRINTABLE:\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:   Nap\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Nap\nPRIORITY:5\n"
       "END:VEVENT\n"},
      // An evening west of Greenwich is the next day in UTC.
      {"America/New_York",
       {"11:30p", "Late show", "", "", "1/15/2003", ""},
       "BEGIN:VEVENT\nDTSTART:20030116T043000Z\nLOCATION;ENCODING=QUOTED-PRINTABLE:\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE: 11:30p Late show\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Late "
       "show\n"
       "PRIORITY:5\nEND:VEVENT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.title);
    // The case's zone must be in force while the block is written, since the times are converted
    // then. 11:30p in New York on 15 January has to come out as 043000Z on the 16th.
    ZoneScope zone(c.zone);
    std::string obj;
    writeIntoFile(obj, c.event);
    // The UID differs from block to block, so it is checked by form, 40 lower-case hex digits, and
    // then cut out. at is the newline before the UID line and end the one after it. Keeping the
    // first and dropping the second joins the neighbouring lines without a gap.
    const size_t at = obj.find("\n" + uid);
    ASSERT_NE(at, std::string::npos);
    const size_t end = obj.find('\n', at + 1);
    const std::string id = obj.substr(at + 1 + uid.size(), end - at - 1 - uid.size());
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(obj.substr(0, at + 1) + obj.substr(end + 1), c.want);
  }
  // The two events are identical and the clock stands still, so neither content nor time alone
  // could make their UIDs differ.
  std::string two = getVcsHeader();
  writeIntoFile(two, {"9:00a", "A", "", "", "7/4/2003", ""});
  writeIntoFile(two, {"9:00a", "A", "", "", "7/4/2003", ""});
  closeVcs(two);
  EXPECT_EQ(
      two.rfind("BEGIN:VCALENDAR\nPRODID:-//Domivo//KEP 1.0 MIMEDIR//EN\nVERSION:1.0\nBEGIN:VEVENT\n", 0),
      0u);
  // 24 characters are the 11 of "END:VEVENT" with its newline and the 13 of "END:VCALENDAR", so
  // the check also proves that no newline follows the closing line.
  EXPECT_EQ(two.substr(two.size() - 24), "END:VEVENT\nEND:VCALENDAR");
  EXPECT_NE(two.find("UID:"), two.rfind("UID:"));
  // 44 characters are "UID:" and its 40 digits.
  EXPECT_NE(two.substr(two.find("UID:"), 44), two.substr(two.rfind("UID:"), 44));  // each block its own UID

  std::string bad;
  EXPECT_THROW(writeIntoFile(bad, {"9:00a", "A", "", "", "7/40/2003", ""}), ValueError);
}

// ---- mail time ----

TEST_F(CalendarMailTest, MailTimeIsTheVeryMinuteOrStrictlyInsideTheWindow) {
  // A single time matches through its whole minute, so 9:00:59 still counts and 9:01:00 does not.
  // Two times form a window that excludes both ends and is compared by minute: 8:00:30 is still
  // minute 8:00 and is refused, 8:01 is inside. The day has to be listed as well, and an empty day
  // list never matches.
  struct Case {
    Value setting;
    int hour, minute, second;
    bool want;
  } cases[] = {
      {mailTime({"F"}, {"9:00a"}), 9, 0, 0, true},
      {mailTime({"F"}, {"9:00a"}), 9, 0, 59, true},
      {mailTime({"F"}, {"9:00a"}), 9, 1, 0, false},
      {mailTime({"F"}, {"9:00a"}), 8, 59, 59, false},
      {mailTime({"F"}, {"9:00p"}), 9, 0, 0, false},
      {mailTime({"F"}, {"12:30a"}), 0, 30, 0, true},
      {mailTime({"F"}, {"12:30p"}), 0, 30, 0, false},
      {mailTime({"M", "F"}, {"8:00a", "10:00a"}), 9, 0, 0, true},
      {mailTime({"F"}, {"8:00a", "10:00a"}), 8, 1, 0, true},
      {mailTime({"F"}, {"8:00a", "10:00a"}), 8, 0, 30, false},
      {mailTime({"F"}, {"8:00a", "10:00a"}), 10, 0, 0, false},
      {mailTime({"F"}, {"8:00a", "10:00a"}), 9, 59, 0, true},
      {mailTime({"Sa", "Th"}, {"9:00a"}), 9, 0, 0, false},
      {mailTime({}, {"9:00a"}), 9, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.repr() + " at " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    freezeAt(localSeconds(2003, 7, 4, c.hour, c.minute, c.second));
    const Value hash = Value::newMap({{"ann", reminderEntry("ann", "yes", "no", c.setting)}});
    EXPECT_EQ(reminderflag("Ann", hash, Value()), c.want);
    // A null selector and "false" have to behave alike, both choosing mailtimeval.
    EXPECT_EQ(reminderflag("Ann", hash, "false"), c.want);
  }
  // "true" selects the second setting: Saturdays at 7:00p.
  const Value hash = Value::newMap({{"ann", reminderEntry("ann", "yes", "no")}});
  // The clock moves to Saturday 7:00p, where just the second setting matches. The same moment
  // therefore gives true with the selector "true" and false without it. The name is matched
  // without regard to case, and an unknown one raises KeyError instead of counting as not due.
  freezeAt(localSeconds(2003, 7, 5, 19, 0));
  EXPECT_TRUE(reminderflag("ANN", hash, "true"));
  EXPECT_FALSE(reminderflag("Ann", hash, Value()));
  EXPECT_THROW(reminderflag("Zed", hash, Value()), KeyError);
}

TEST_F(CalendarMailTest, DayCodesAreOneOrTwoLetters) {
  // The index is the weekday counted from Sunday as 0, the way tm_wday counts. Sunday, Tuesday,
  // Thursday and Saturday need two letters to stay distinct.
  const char* want[] = {"Su", "M", "Tu", "W", "Th", "F", "Sa"};
  for (int day = 0; day < 7; ++day) EXPECT_EQ(dayCode(day), want[day]);
}

// ---- change notices ----

TEST_F(CalendarMailTest, EachNoticeKindSendsItsMailAndItsTextMessage) {
  seedAnnOnly();
  // The fields are title, start time, end time, start date, end date and members. An appointment
  // has times and no end date, a list item has null times and two dates, and the wording of a
  // notice follows from which of them are present. Bob takes no mail but is still named in the
  // text.
  const NoticeEntry dentist{"Dentist", "9:00a", "10:00a", "7/4/2003", Value(), names({"Ann", "Bob"})};
  const NoticeEntry milk{"Milk", Value(), Value(), "7/2/2003", "7/9/2003", names({"Ann", "Bob"})};
  struct Case {
    const char* name;
    std::function<void(ChangeNotices&)> notice;
    std::string mail;
    std::string sms;
    int events;  // event blocks in the e-mail's attachment; -1: no attachment
  } cases[] = {
      {"new appointment", [&](ChangeNotices& n) { n.newEntry(dentist); },
       "Dentist, scheduled for 7/4/2003 at 9:00a-10:00a was entered by Ann,Bob\n",
       "EVENT ENTERED: Dentist scheduled for 7/4/2003 at 9:00a-10:00a FOR: Ann,Bob", 1},
      {"new list item", [&](ChangeNotices& n) { n.newEntry(milk); },
       "Milk, scheduled for 7/2/2003-7/9/2003 was entered by Ann,Bob\n",
       "EVENT ENTERED: Milk scheduled for 7/2/2003-7/9/2003  FOR: Ann,Bob", 1},
      {"deleted", [&](ChangeNotices& n) { n.deleted(dentist); },
       "Dentist, scheduled for 7/4/2003 at 9:00a-10:00a was deleted by Ann,Bob\n",
       "EVENT DELETED: Dentist scheduled for 7/4/2003 at 9:00a-10:00a FOR: Ann,Bob", -1},
      {"moved", [&](ChangeNotices& n) { n.moved(dentist, "7/9/2003"); },
       "Dentist, scheduled for 7/4/2003 at 9:00a-10:00a was moved to 7/9/2003 by Ann,Bob\n",
       "EVENT MOVED: Dentist scheduled for 7/4/2003 at 9:00a-10:00a was moved to 7/9/2003 FOR: Ann,Bob", -1},
      {"copied",
       [&](ChangeNotices& n) {
         // The dates are joined with blanks at the end of the message. Unlike the entered, deleted
         // and moved mails, this one does not end in a newline.
         n.copied(dentist, names({"7/9/2003", "7/10/2003"}));
       },
       "Dentist, scheduled for 7/4/2003 at 9:00a-10:00a was copied by Ann,Bob was copied to 7/9/2003 "
       "7/10/2003",
       "EVENT COPIED: Dentist scheduled for 7/4/2003 at 9:00a-10:00a FOR: Ann,Bob was copied to 7/9/2003 "
       "7/10/2003",
       -1},
      {"changed", [&](ChangeNotices& n) { n.changed(dentist, "Doctor", "8:00a", names({"Ann"}), "", ""); },
       "Doctor, at 8:00a on 7/4/2003 created by Ann was changed to Dentist,at 9:00a on 7/4/2003 by Ann;Bob",
       " EVENT CHANGED FROM:Doctor at 8:00a on 7/4/2003 created by Ann was changed to Dentist at 9:00a on "
       "7/4/2003 by Ann;Bob",
       -1},
      {"changed without old time",
       [&](ChangeNotices& n) {
         // A blank old time counts as none: the "at" part disappears but its separating blank
         // stays, hence the two blanks before "on". The last two arguments are the old and the new
         // repeat wording, each added after its date.
         n.changed(dentist, "Doctor", " ", names({"Ann"}), "first Monday", "last Friday");
       },
       "Doctor,  on 7/4/2003 on first Monday created by Ann was changed to Dentist,at 9:00a on 7/4/2003 on "
       "last "
       "Friday by Ann;Bob",
       " EVENT CHANGED FROM:Doctor  on 7/4/2003 on first Monday created by Ann was changed to Dentist at "
       "9:00a "
       "on 7/4/2003 on last Friday by Ann;Bob",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the text message is at index 0 and the e-mail at index 1
    // again.
    outbox_.requests.clear();
    ChangeNotices notices(&outbox_, log_);
    locked([&] { c.notice(notices); });
    ASSERT_EQ(sent().size(), 2u);  // Ann's text message, then her e-mail; Bob takes none
    const MailRequest& sms = sent()[0];
    // The text message names the member's own address as sender, while the e-mail below is posted
    // with an empty sender.
    EXPECT_EQ(sms.sender, "ann@example.org");
    EXPECT_EQ(sms.recipient, "555ann@sms.example.net");
    EXPECT_EQ(sms.message, c.sms);
    EXPECT_EQ(sms.subject, "sms");
    EXPECT_EQ(sms.attachment, "");
    const MailRequest& mail = sent()[1];
    EXPECT_EQ(mail.sender, "");
    EXPECT_EQ(mail.recipient, "ann@example.org");
    EXPECT_EQ(mail.message, c.mail);
    // The subject is the message up to its first newline. For messages without one, find returns
    // npos and substr yields the whole text, so the same line covers both forms.
    EXPECT_EQ(mail.subject, c.mail.substr(0, c.mail.find('\n')));
    EXPECT_EQ(mail.server, "mail.example.org:587");
    EXPECT_EQ(mail.login, "ann-login");
    EXPECT_EQ(mail.password, kPassword);
    if (c.events < 0) {
      EXPECT_EQ(mail.attachment, "");
    } else {
      EXPECT_EQ(count(mail.attachment, "BEGIN:VEVENT"), c.events);
      EXPECT_EQ(mail.attachment.rfind("BEGIN:VCALENDAR\n", 0), 0u);
      EXPECT_EQ(mail.attachment.substr(mail.attachment.size() - 13), "END:VCALENDAR");
    }
  }
  EXPECT_EQ(appLog().find(kPassword), std::string::npos);
}

TEST_F(CalendarMailTest, NoticesGoOnlyToTheMembersAndWaysThatTakeThem) {
  // Whether a notice goes out is decided by sendChanges and sendChangesSMS, compared exactly with
  // "yes". A chore reaches a member just in one combination: text messages on and e-mail off.
  struct Case {
    const char* sendChanges;
    const char* sendChangesSMS;
    bool chore;
    bool wantMail, wantSms;
  } cases[] = {
      {"yes", "no", false, true, false},   {"no", "yes", false, false, true},
      {"yes", "yes", false, true, true},   {"no", "no", false, false, false},
      {"yes", "yes", true, false, false},  // a chore is not mailed, nor texted, to an e-mail taker
      {"yes", "no", true, false, false},   {"no", "yes", true, false, true},
      {"Yes", "YES", false, false, false},  // only "yes" itself
  };
  int i = 0;
  Value reminders = Value::newMap();
  Value settings = Value::newMap();
  for (const Case& c : cases) {
    const std::string name = "m" + std::to_string(i++);
    // Both reminder flags are "no" for each member, so the mail expected below shows that notices
    // follow the Settings entry and not these flags. The reminder entry is still needed for the
    // mail time and the addresses.
    reminders.asMap()->set(name, reminderEntry(name, "no", "no"));
    settings.asMap()->set(name, settingEntry(name, c.sendChanges, c.sendChangesSMS));
  }
  seed(reminders, settings);
  // The counter starts over so that case i meets the member seeded for it. The name is now written
  // with a capital M, which again relies on the lookup ignoring case.
  i = 0;
  for (const Case& c : cases) {
    const std::string name = "M" + std::to_string(i++);
    SCOPED_TRACE(name);
    outbox_.requests.clear();
    ChangeNotices notices(&outbox_, log_);
    NoticeEntry entry{"Dishes", "", "", "7/4/2003", "7/31/2003", Value::newList({name}), c.chore};
    locked([&] { notices.deleted(entry); });
    bool mail = false, sms = false;
    // The conditional yields one of the two variables itself, and the assignment sets that one.
    for (const MailRequest& r : sent()) (r.subject == "sms" ? sms : mail) = true;
    EXPECT_EQ(mail, c.wantMail);
    EXPECT_EQ(sms, c.wantSms);
    // The two flags would not show a mail posted twice, so the total is bounded as well.
    EXPECT_LE(sent().size(), 2u);
  }
}

TEST_F(CalendarMailTest, NoticesWaitForEachMembersMailTime) {
  struct Case {
    Value setting;
    int hour, minute;
    bool want;
  } cases[] = {
      {mailTime({"F"}, {"9:00a"}), 9, 0, true},
      {mailTime({"F"}, {"9:00a"}), 9, 1, false},
      {mailTime({"F"}, {"8:00a", "10:00a"}), 9, 30, true},
      {mailTime({"F"}, {"8:00a", "10:00a"}), 10, 0, false},
      {mailTime({"Th"}, {"8:00a", "10:00a"}), 9, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.repr());
    // sendemail is "no" here too, so the mail time is the one thing that decides between one mail
    // and none.
    seed(Value::newMap({{"ann", reminderEntry("ann", "no", "no", c.setting)}}),
         Value::newMap({{"ann", settingEntry("ann", "yes", "no")}}));
    freezeAt(localSeconds(2003, 7, 4, c.hour, c.minute));
    outbox_.requests.clear();
    ChangeNotices notices(&outbox_, log_);
    locked([&] { notices.moved({"Dentist", "9:00a", "", "7/4/2003", Value(), names({"Ann"})}, "7/5/2003"); });
    EXPECT_EQ(sent().size(), c.want ? 1u : 0u);
  }
}

TEST_F(CalendarMailTest, ANoticeWithoutSettingsSendsNothingAndAFailureIsOnlyLogged) {
  const std::string errorLine = "error :  class   calendarHandler ;  method  mailformat ;";
  // Bob comes first on purpose. He is the one who fails in the second part, and Ann, who would
  // otherwise be due, must then get nothing.
  const NoticeEntry entry{"Dentist", "9:00a", "", "7/4/2003", Value(), names({"Bob", "Ann"})};
  // No settings at all: nothing, quietly.
  testsupport::seedRootKeys({});
  {
    ChangeNotices notices(&outbox_, log_);
    locked([&] { notices.deleted(entry); });
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(logHas(errorLine));

  // Bob takes notices but has no reminder settings (no mail time): the notice ends at him, logged.
  seed(Value::newMap({{"ann", reminderEntry("ann", "yes", "no")}}),
       Value::newMap({{"bob", settingEntry("bob", "yes", "no")}, {"ann", settingEntry("ann", "yes", "no")}}));
  {
    ChangeNotices notices(&outbox_, log_);
    locked([&] { notices.deleted(entry); });
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(logHas(errorLine));

  // Without an outbox, nothing breaks.
  ChangeNotices nowhere(nullptr, log_);
  locked([&] { nowhere.deleted({"Dentist", "9:00a", "", "7/4/2003", Value(), names({"Ann"})}); });
}

TEST_F(CalendarMailTest, SavingANewAppointmentMailsItsCalendarEntry) {
  seedAnnOnly();
  // Title, type, date, start, end, place and members come first, in the order SaveEvent reads
  // them. Only Ann is listed, so the message names her alone.
  const Value values = Value::newList({"Dentist", "SimpleEntry", "7/4/2003", "9:00a", "10:00a", "Main St",
                                       names({"Ann"}), "0", "bring card", "", "", ""});
  // The reply is the second argument, unchanged down to its fraction.
  EXPECT_EQ(call("SaveEvent", Value::newList({values, 1057309200.5})), Value(1057309200.5));
  ASSERT_EQ(sent().size(), 2u);
  const std::string& vcs = sent()[1].attachment;
  // Index 1 is the e-mail, after the text message. The search string runs over both lines, so
  // DTEND has to follow DTSTART directly.
  EXPECT_NE(vcs.find("\nDTSTART:20030704T090000Z\nDTEND:20030704T100000Z\n"), std::string::npos);
  EXPECT_NE(vcs.find("\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Dentist\n"), std::string::npos);
  EXPECT_EQ(sent()[1].message, "Dentist, scheduled for 7/4/2003 at 9:00a-10:00a was entered by Ann\n");
}

// ---- reminders and digests ----

TEST_F(CalendarMailTest, RemindersSkipUntimedHolidayAndChoreEntries) {
  // The four members cover the ways a reminder can go: both ways, e-mail only, neither, and due a
  // minute later. The change notice flags are all "no", which shows that they do not hold
  // reminders back.
  seed(Value::newMap({{"ann", reminderEntry("ann", "yes", "yes")},
                      {"bob", reminderEntry("bob", "yes", "no")},
                      {"cy", reminderEntry("cy", "no", "no")},
                      {"dee", reminderEntry("dee", "yes", "yes", mailTime({"F"}, {"9:01a"}))}}),
       Value::newMap({{"ann", settingEntry("ann", "no", "no")},
                      {"bob", settingEntry("bob", "no", "no")},
                      {"cy", settingEntry("cy", "no", "no")},
                      {"dee", settingEntry("dee", "no", "no")}}),
       names({"Ann", "Bob", "Cy", "Dee"}),
       {appointment("1.0", "Dentist", "9:00a", names({"Bob"})),
        appointment("2.0", "Nap", " ", names({"Ann"})), listItem("3.0", "Picnic", "9:30a", 1),
        chore("4.0", "Dishes", "7:00p"), listItem("5.0", "Party", "6:00p", 0)});
  // The command and the ids carry stray blanks that have to be trimmed, and 9.9 names no entry and
  // is passed over. Of the five real ids, Nap has no time, Picnic is a holiday and Dishes is a
  // chore, which leaves Dentist and Party.
  EXPECT_EQ(call("remindermail", Value::newList({" remind ", "1.0,2.0, 3.0,4.0,5.0,9.9"})), Value());
  // Both recipients get the same lines. Dentist belongs to Bob alone and still appears in Ann's
  // reminder: the entries come from the requested ids, not from who takes part.
  const std::string entries = "9:00a\t\tDentist\n6:00p\t\tParty\n";
  ASSERT_EQ(sent().size(), 3u);  // Ann by text and e-mail, Bob by e-mail; Cy takes none, Dee not now
  EXPECT_EQ(sent()[0].subject, "sms");
  EXPECT_EQ(sent()[0].sender, "ann@example.org");
  EXPECT_EQ(sent()[0].recipient, "555ann@sms.example.net");
  EXPECT_EQ(sent()[0].message,
            "USER NAME :\t\tAnn\n\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENTS BY SMS\n" + entries);
  EXPECT_EQ(sent()[1].recipient, "ann@example.org");
  EXPECT_EQ(sent()[1].sender, "");
  EXPECT_EQ(sent()[1].subject, "");
  EXPECT_EQ(sent()[1].message,
            "USER NAME :\t\tAnn\n\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENT\n" + entries);
  EXPECT_EQ(count(sent()[1].attachment, "BEGIN:VEVENT"), 2);
  EXPECT_NE(sent()[1].attachment.find("SUMMARY;ENCODING=QUOTED-PRINTABLE:Party\n"), std::string::npos);
  EXPECT_EQ(sent()[2].recipient, "bob@example.org");
  EXPECT_EQ(sent()[2].message,
            "USER NAME :\t\tBob\n\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENT\n" + entries);
  EXPECT_EQ(sent()[2].password, kPassword);
  EXPECT_EQ(appLog().find(kPassword), std::string::npos);
}

TEST_F(CalendarMailTest, AMemberWithoutSettingsStopsRemindersAfterThoseBefore) {
  seed(
      Value::newMap({{"ann", reminderEntry("ann", "yes", "no")}, {"bob", reminderEntry("bob", "yes", "no")}}),
      Value::newMap({{"ann", settingEntry("ann", "no", "no")}, {"bob", settingEntry("bob", "no", "no")}}),
      names({"Ann", "Cy", "Bob"}), {appointment("1.0", "Dentist", "9:00a", names({"Ann"}))});
  // Members are handled in family order. Ann is mailed, Cy has no settings and ends the run with 0
  // instead of the null reply, and Bob behind him is not reached. Mail already posted stays
  // posted.
  EXPECT_EQ(call("remindermail", Value::newList({"remind", "1.0"})), Value(0));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].recipient, "ann@example.org");
}

TEST_F(CalendarMailTest, TheFamilyDigestListsEachMembersDayByTime) {
  // sendCalView decides who receives a digest and userCal what it shows. Ann has "yes" and "0", so
  // she gets the whole family's day, while Bob appears in it without receiving one.
  seed(
      Value::newMap({{"ann", reminderEntry("ann", "yes", "no")}, {"bob", reminderEntry("bob", "yes", "no")}}),
      Value::newMap({{"ann", settingEntry("ann", "no", "no", "yes", "0")},
                     {"bob", settingEntry("bob", "no", "no", "no", "0")}}),
      names({"Ann", "Bob"}),
      {appointment("1.0", "Feed cat", "1:00a", names({"Ann"})),
       appointment("2.0", "Lunch", "12:15p", names({"Ann"})),
       appointment("3.0", "Breakfast prep", " ", names({"Ann"})),
       appointment("4.0", "Late show", "12:30a", names({"Ann"})),
       appointment("5.0", "Brunch", "11:45a", names({"Ann"})),
       appointment("6.0", "Laundry", "", names({"Ann"})),
       appointment("7.0", "Soccer", "4:00p", names({"Bob"})),
       appointment("8.0", "Tomorrow", "9:00a", names({"Bob"}), "7/5/2003")});
  EXPECT_EQ(call("remindermail", Value::newList({"dailyview", ""})), Value());
  ASSERT_EQ(sent().size(), 1u);  // Bob takes no digest
  EXPECT_EQ(sent()[0].recipient, "ann@example.org");
  EXPECT_EQ(sent()[0].subject, "");
  // Entries without a time come first, then the others by minute of the day: 12:30a is 30, 1:00a
  // is 60, 11:45a is 705 and 12:15p is 735. Sorting the times as text would put 11:45a ahead of
  // 12:30a. The entries are seeded out of this order so that the sorting shows.
  EXPECT_EQ(sent()[0].message,
            "Ann\nBreakfast prep\n Laundry\nLate show scheduled at 12:30a\nFeed cat scheduled at 1:00a\n"
            "Brunch scheduled at 11:45a\nLunch scheduled at 12:15p\nBob\nSoccer scheduled at 4:00p\n");
  // Six of Ann's entries and one of Bob's. His entry for the next day is in neither the text nor
  // the attachment.
  EXPECT_EQ(count(sent()[0].attachment, "BEGIN:VEVENT"), 7);
}

TEST_F(CalendarMailTest, AMembersDigestIsFramedAndAnEmptyDayIsNotMailed) {
  struct Case {
    // The position may be stored as text or as a number and must give the same digest. In the
    // family Ann, Bob, Cy, 2 is Bob and 3 is Cy.
    Value userCal;
    std::string want;  // empty: nothing is mailed
  } cases[] = {
      {"2",
       "WHAT EVERYONE IS DOING TODAY \n------------------------------\nBob\n4:00p\t\tSoccer\n\n"
       "------------------------------\n"},
      {2,
       "WHAT EVERYONE IS DOING TODAY \n------------------------------\nBob\n4:00p\t\tSoccer\n\n"
       "------------------------------\n"},
      {"3", ""},  // Cy has nothing today
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userCal.repr());
    seed(Value::newMap({{"ann", reminderEntry("ann", "yes", "no")},
                        {"bob", reminderEntry("bob", "yes", "no")},
                        {"cy", reminderEntry("cy", "yes", "no")}}),
         Value::newMap({{"ann", settingEntry("ann", "no", "no", "yes", c.userCal)}}),
         names({"Ann", "Bob", "Cy"}), {appointment("7.0", "Soccer", "4:00p", names({"Bob"}))});
    outbox_.requests.clear();
    call("remindermail", Value::newList({"dailyview", ""}));
    if (c.want.empty()) {
      EXPECT_TRUE(sent().empty());
      continue;
    }
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].message, c.want);
    EXPECT_EQ(count(sent()[0].attachment, "BEGIN:VEVENT"), 1);
  }
}

TEST_F(CalendarMailTest, RemindersNeedTheReminderSettings) {
  // Settings exist but EmailReminder does not. Both commands then reply null, unlike the 0 given
  // when a single member lacks an entry.
  testsupport::seedRootKeys({{"Settings", Value::newMap({{"ann", settingEntry("ann", "yes", "yes")}})}});
  EXPECT_EQ(call("remindermail", Value::newList({"remind", "1.0"})), Value());
  EXPECT_EQ(call("remindermail", Value::newList({"dailyview", ""})), Value());
  EXPECT_TRUE(sent().empty());
}

// ---- memos and text messages ----

TEST_F(CalendarMailTest, MemosGoAsEmailToEveryReceiverOrAsOneTextPerSender) {
  seedAnnOnly();
  // An empty kind means e-mail, and each known sender writes to each receiver: Ann to two
  // addresses makes two mails. The reply is "Message Sent" even though Zed was skipped.
  EXPECT_EQ(call("sendMailFromMemo", Value::newList({names({"x@example.org", "y@example.org"}),
                                                     names({"Ann", "Zed"}), "Hi\n", ""})),
            Value("Message Sent"));
  ASSERT_EQ(sent().size(), 2u);  // Zed has no settings and is skipped
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent()[i].sender, "ann@example.org");
    EXPECT_EQ(sent()[i].recipient, i == 0 ? "x@example.org" : "y@example.org");
    EXPECT_EQ(sent()[i].message, "Hi\n");
    EXPECT_EQ(sent()[i].subject, "Message");
    EXPECT_EQ(sent()[i].attachment, "");
    EXPECT_EQ(sent()[i].password, kPassword);
  }

  outbox_.requests.clear();
  // With the kind "sms", blanks around it ignored, senders and receivers are paired by position
  // instead of crossed, so two of each give two messages and not four. Bob's notice and reminder
  // flags are "no" and do not stop him from sending a memo.
  EXPECT_EQ(
      call("sendMailFromMemo", Value::newList({names({" 555ANN@SMS.example.net ", "555bob@sms.example.net"}),
                                               names({"Ann", "BOB"}), "Hi", " sms "})),
      Value("Message Sent"));
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0].recipient, "555ann@sms.example.net");
  EXPECT_EQ(sent()[0].sender, "ann@example.org");
  EXPECT_EQ(sent()[0].subject, "sms");
  EXPECT_EQ(sent()[1].recipient, "555bob@sms.example.net");
  EXPECT_EQ(sent()[1].sender, "bob@example.org");
  EXPECT_EQ(sent()[1].login, "bob-login");
}

TEST_F(CalendarMailTest, MemosAndTextMessagesNeedTheReminderSettings) {
  testsupport::seedRootKeys({{"Settings", Value::newMap({{"ann", settingEntry("ann", "yes", "yes")}})}});
  EXPECT_EQ(call("sendMailFromMemo", Value::newList({names({"x@example.org"}), names({"Ann"}), "Hi", ""})),
            Value("false"));
  // The braces hold server, login and password. The missing reminder settings make smsMail return
  // 3, while sendMailFromMemo above answers with the string "false", so callers have to check for
  // different values.
  const Value message = textMessage("ann@example.org", "555ann@sms.example.net", "Hi", {"mail", "ann", "pw"});
  locked([&] { EXPECT_EQ(smsMail(&outbox_, log_, message), Value(3)); });
  EXPECT_TRUE(sent().empty());
}

TEST_F(CalendarMailTest, ATextMessageIsQueuedTrimmedAndItsPasswordNeverLogged) {
  seedAnnOnly();
  // Each field has stray blanks. Addresses, server, login and password are expected trimmed, but
  // the message text goes out as written, with its blanks.
  const Value message = Value::newMap({{"from", " ann@example.org "},
                                       {"emailAddress", " 555ann@sms.example.net"},
                                       {"message", " Hi there "},
                                       {"servername", " mail.example.org "},
                                       {"smtpuname", " ann "},
                                       {"smtppassw", std::string(" ") + kPassword + " "}});
  // Null is the success reply, and 3 the failure.
  locked([&] { EXPECT_EQ(smsMail(&outbox_, log_, message), Value()); });
  ASSERT_EQ(sent().size(), 1u);
  const MailRequest& r = sent()[0];
  EXPECT_EQ(r.sender, "ann@example.org");
  EXPECT_EQ(r.recipient, "555ann@sms.example.net");
  EXPECT_EQ(r.message, " Hi there ");
  EXPECT_EQ(r.server, "mail.example.org");
  EXPECT_EQ(r.login, "ann");
  EXPECT_EQ(r.password, kPassword);
  EXPECT_EQ(r.subject, "sms");
  EXPECT_EQ(r.attachment, "");
  // Finding the server name proves that the request was logged, which gives the next check its
  // weight: the password is absent from a log that does describe this message.
  EXPECT_TRUE(logHas("mail.example.org"));
  EXPECT_EQ(appLog().find(kPassword), std::string::npos);
  // A message that is not a map fails with 3.
  locked([&] { EXPECT_EQ(smsMail(&outbox_, log_, "sms"), Value(3)); });
}

}  // namespace
}  // namespace domivo::handler::calendar
