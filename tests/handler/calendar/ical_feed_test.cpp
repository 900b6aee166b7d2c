// The calendar feed's document: the text layer (escaping, folding), the household's zone and its
// VTIMEZONE, and what each kind of entry becomes, checked against the container's own month view.
// The zone is Europe/Berlin, so daylight-saving changes fall inside every window.
#include "handler/calendar/ical_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conf/config.h"
#include "handler/calendar/ical_lines.h"
#include "handler/calendar/ical_rules.h"
#include "handler/calendar/ical_zone.h"
#include "records/calendar/chore_obj.h"
#include "records/calendar/date_script.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/repeating_entry_obj.h"
#include "records/calendar/simple_entry_obj.h"
#include "records/lists/list_maker_item.h"
#include "testing/records_fixture.h"

namespace domivo::handler::calendar {
namespace {

// Sets TZ for the test's life and restores the one before.
class ZoneScope {
 public:
  // getenv returns a pointer into the environment, which setenv may overwrite, so the old value is
  // copied into a string first. tzset then makes the C library read the new TZ; without it
  // localtime and its kin could go on with the zone before.
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // An unset TZ and an empty one mean different things to the C library, so a variable that was
  // not there before is removed again rather than set to "".
  ~ZoneScope() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Holds no value when TZ was unset at construction.
  std::optional<std::string> old_;
};

// The logical lines of a document: folding undone, CRLF removed.
std::vector<std::string> unfold(const std::string& doc) {
  // A fold is CRLF followed by one space. Only that one space is dropped when lines are joined, so
  // a second space belongs to the text and survives.
  std::vector<std::string> out;
  size_t at = 0;
  while (at < doc.size()) {
    const size_t end = doc.find("\r\n", at);
    const std::string physical = doc.substr(at, end - at);
    // A leading space on the very first line has nothing to continue, so it is kept as a line of
    // its own and the comparison shows it.
    if (!physical.empty() && physical[0] == ' ' && !out.empty()) {
      out.back() += physical.substr(1);
    } else {
      out.push_back(physical);
    }
    // Without a closing CRLF, end is npos; substr has by then taken the rest of the document, and
    // this ends the loop. A document that does end in CRLF adds no empty last line, because at
    // then equals the size.
    at = end == std::string::npos ? doc.size() : end + 2;
  }
  return out;
}

// ---- text layer ----

TEST(IcalLinesTest, TextValuesAreEscaped) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Swim", "Swim"},
      {"Bake; cake, pie", "Bake\\; cake\\, pie"},
      {"C:\\dir", "C:\\\\dir"},
      {"one\ntwo\r\nthree\rfour", "one\\ntwo\\nthree\\nfour"},
      {std::string("bell\x07tab\tdel\x7f", 14), "belltab\tdel"},
      {"Käse", "Käse"},
  };
  // CRLF must become one \n, not two. The control-character case is 13 octets long and is built
  // with length 14, so the literal's closing NUL is part of the input: BEL, DEL and NUL vanish
  // while the tab stays.
  for (const auto& c : cases) EXPECT_EQ(icalEscape(c.in), c.out) << c.in;
}

TEST(IcalLinesTest, LinesAreFoldedAt75OctetsWithoutSplittingCharacters) {
  // Exactly the limit, so it must stay on one line; with "b" added it is 76 octets and needs a
  // fold.
  const std::string ascii75(75, 'a');
  // The ASCII part is 8 + 30 = 38 octets, so 18 umlauts reach octet 74 and the nineteenth covers
  // octets 75 and 76. A plain cut at 75 would split it, so the fold has to come one octet earlier.
  const std::string umlauts = "SUMMARY:" + std::string(30, 'x') + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "ä";  // two octets each
    return s;
  }();
  for (const std::string& line :
       {std::string("SUMMARY:Swim"), ascii75, ascii75 + "b", umlauts, std::string(400, 'z')}) {
    std::string out;
    appendContentLine(out, line);
    // Fatal, because size() - 2 below would wrap around on a shorter string.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    size_t at = 0;
    while (at < out.size()) {
      const size_t end = out.find("\r\n", at);
      const std::string physical = out.substr(at, end - at);
      // The count includes the space that opens a continuation line and leaves out the CRLF, so a
      // continuation has room for 74 octets of text.
      EXPECT_LE(physical.size(), 75u) << line;
      // A physical line never starts inside a UTF-8 sequence.
      const size_t first = at == 0 ? 0 : 1;
      if (physical.size() > first) {
        // UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80.
        // Such a byte at the start of the text would mean that the fold cut a character in two.
        EXPECT_NE(static_cast<unsigned char>(physical[first]) & 0xC0, 0x80) << line;
      }
      at = end + 2;
    }
    // The round trip proves that folding loses and adds nothing, which the length checks above
    // cannot show.
    EXPECT_EQ(unfold(out), std::vector<std::string>{line});
  }
}

TEST(IcalLinesTest, DateTimeAndOffsetForms) {
  using namespace std::chrono;
  const sys_days day{2026y / December / 7};
  EXPECT_EQ(icalDate(day), "20261207");
  // The time is given in minutes since midnight: 9 * 60 + 30 = 570 gives 093000. No Z follows,
  // since this is a local time.
  EXPECT_EQ(icalLocalDateTime(day, 9 * 60 + 30), "20261207T093000");
  EXPECT_EQ(icalUtcDateTime(0), "19700101T000000Z");
  EXPECT_EQ(icalUtcDateTime(1796125229), "20261201T114029Z");
  EXPECT_EQ(icalUtcOffset(3600), "+0100");
  // The sign belongs to the whole offset: -12600 seconds is 3 hours 30 minutes behind UTC. Hours
  // and minutes must come from the magnitude, or the minutes would get a sign of their own.
  EXPECT_EQ(icalUtcOffset(-(3 * 3600 + 30 * 60)), "-0330");
  EXPECT_EQ(icalUtcOffset(0), "+0000");
}

// ---- zone ----

TEST(IcalZoneTest, ZoneNameComesFromTz) {
  // TZ may carry a leading colon or the full path of a zone file. Both must be reduced to the
  // plain zone name, since that is the form a TZID line shows.
  const struct {
    const char* tz;
    const char* name;
  } cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":America/New_York", "America/New_York"},
      {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
  };
  for (const auto& c : cases) {
    // A fresh scope for each case, so that TZ is back to its former value before the next one is
    // set.
    ZoneScope zone(c.tz);
    EXPECT_EQ(systemZoneName(), c.name) << c.tz;
  }
}

TEST(IcalZoneTest, BerlinTransitionsAndTheirObservances) {
  ZoneScope zone("Europe/Berlin");
  // Both years are inclusive. The list opens with an entry for the state at the start of the first
  // year, whose two offsets are equal, and the real changes follow; hence three entries for a year
  // with two changes.
  const std::vector<ZoneTransition> t = zoneTransitions(2026, 2026);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].offsetFrom, 3600);  // winter time on 1 January
  EXPECT_EQ(t[0].offsetTo, 3600);
  EXPECT_EQ(t[1].utcSeconds, 1774746000);  // 29 March 2026 01:00 UTC
  EXPECT_EQ(t[1].offsetTo, 7200);
  EXPECT_TRUE(t[1].isDaylight);
  EXPECT_EQ(t[1].abbreviation, "CEST");
  EXPECT_EQ(t[2].utcSeconds, 1792890000);  // 25 October 2026 01:00 UTC
  EXPECT_EQ(t[2].offsetTo, 3600);
  EXPECT_FALSE(t[2].isDaylight);

  // DTSTART of an observance is the local time by the offset in force before the change. The March
  // change at 01:00 UTC reads 02:00 by +0100, and the October one at 01:00 UTC reads 03:00 by
  // +0200. The opening block reads 01:00, which is midnight UTC by +0100.
  const std::vector<std::string> lines = unfold(vtimezone("Europe/Berlin", 2026, 2026));
  const std::vector<std::string> expected = {"BEGIN:VTIMEZONE",    "TZID:Europe/Berlin",
                                             "BEGIN:STANDARD",     "DTSTART:20260101T010000",
                                             "TZOFFSETFROM:+0100", "TZOFFSETTO:+0100",
                                             "TZNAME:CET",         "END:STANDARD",
                                             "BEGIN:DAYLIGHT",     "DTSTART:20260329T020000",
                                             "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200",
                                             "TZNAME:CEST",        "END:DAYLIGHT",
                                             "BEGIN:STANDARD",     "DTSTART:20261025T030000",
                                             "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100",
                                             "TZNAME:CET",         "END:STANDARD",
                                             "END:VTIMEZONE"};
  EXPECT_EQ(lines, expected);
}

// ---- rules ----

Day ymd(int y, unsigned m, unsigned d) {
  // Takes year, month, day, unlike the month-first date texts that the entries below are built
  // from.
  return Day{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// In the colon notation, lists multiply: weeks 1,3 and days 2,4 give 1TU,1TH,3TU,3TH. A modifier
// that steps by days turns a weekly rule: FD8 moves Tuesday by a week and a day, so the rule says
// WE, and fd7,bd7 cancel out to leave TU. Past a month's end there is no such fixed shift, so the
// monthly FD1 gives no shape.
TEST(IcalRulesTest, SchedulesAreReadAsRuleShapes) {
  const struct {
    const char* schedule;
    Day first;
    const char* value;  // the RRULE value of the shape from first; "" when no rule can say it
  } cases[] = {
      {"0:0:2*2:0:0:0", ymd(2027, 1, 12), "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;WKST=MO"},
      {"Every Other  Friday", ymd(2027, 1, 1), "FREQ=WEEKLY;INTERVAL=2;BYDAY=FR;WKST=MO"},
      {"weekly on mon and wed", ymd(2027, 1, 4), "FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,WE;WKST=MO"},
      {"every weekday", ymd(2027, 1, 4), "FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR;WKST=MO"},
      {"0:0:0:1*0:0:0", ymd(2027, 1, 1), "FREQ=DAILY;INTERVAL=1"},
      {"every 2nd day", ymd(2027, 1, 1), "FREQ=DAILY;INTERVAL=2"},
      {"0:0:0:3:0:0:0", ymd(2027, 1, 1), "FREQ=DAILY;INTERVAL=3"},
      {"0:1*0:15:0:0:0", ymd(2027, 1, 15), "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=15"},
      {"0:1*0:-1:0:0:0", ymd(2027, 1, 31), "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=-1"},
      {"0:1*1,3:2,4:0:0:0", ymd(2027, 1, 5), "FREQ=MONTHLY;INTERVAL=1;BYDAY=1TU,1TH,3TU,3TH"},
      {"0:1*-1:5:0:0:0", ymd(2027, 1, 29), "FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR"},
      {"last friday of every month", ymd(2027, 1, 29), "FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR"},
      {"2nd Tuesday of every month", ymd(2027, 1, 12), "FREQ=MONTHLY;INTERVAL=1;BYDAY=2TU"},
      {"1*2:0:29:0:0:0", ymd(2028, 2, 29), "FREQ=YEARLY;INTERVAL=1;BYMONTH=2;BYMONTHDAY=29"},
      {"last tuesday in june", ymd(2027, 6, 29), "FREQ=YEARLY;INTERVAL=1;BYMONTH=6;BYDAY=-1TU"},
      {"0:0:1*1-3:0:0:0**20270101", ymd(2027, 1, 4), "FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TU,WE;WKST=MO"},
      {"0:0:0:0:1:0:0", ymd(2027, 1, 1), ""},                                              // every hour
      {"0:0:2*2:0:0:0*FD8", ymd(2027, 1, 13), "FREQ=WEEKLY;INTERVAL=2;BYDAY=WE;WKST=MO"},  // a step of days
      {"0:0:2*2:0:0:0*fd7,bd7", ymd(2027, 1, 12), "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;WKST=MO"},
      {"0:1*0:15:0:0:0*FD1", ymd(2027, 1, 16), ""},  // a step past a month's end is no rule
      {"0:0:2*2:0:0:0*NWD", ymd(2027, 1, 1), ""},    // the next working day
      {"*2027:3:0:14:0:0:0", ymd(2027, 3, 14), ""},  // dates, not a rhythm
      {"0:1*2:0:0:0:0", ymd(2027, 1, 1), ""},        // a week of the month without its day
      {"1*0:0:100:0:0:0", ymd(2027, 1, 1), ""},      // the 100th day of the year
      {"every tuesday in june 2027", ymd(2027, 6, 1), ""},
      {"12/25/2027", ymd(2027, 12, 25), ""},
      {"tomorrow", ymd(2027, 1, 1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule);
    const auto shape = shapeOfSchedule(c.schedule);
    // An empty expected value stands for no shape at all. The check is fatal, so past the next
    // line shape is known to hold a value.
    ASSERT_EQ(shape.has_value(), c.value[0] != '\0');
    if (!shape) continue;
    DayRule r = shape->rule;
    // A shape knows the rhythm but not where it starts. With INTERVAL=2 the first day decides
    // which weeks count, so it has to be set before yields, value or expand is asked.
    r.first = c.first;
    EXPECT_TRUE(r.yields(c.first));
    EXPECT_EQ(r.value(""), c.value);
  }
  // Client text of any length is read without harm.
  EXPECT_FALSE(shapeOfSchedule("every " + std::string(100000, 'x')));
  // The text inside the padding is a schedule by itself, yet with this much space around it the
  // whole is expected to be refused.
  EXPECT_FALSE(shapeOfSchedule(std::string(100000, ' ') + "every day" + std::string(100000, ' ')));
  // The END of the full notation is the rule's end.
  const auto ended = shapeOfSchedule("0:0:0:1*0:0:0***20270101*20271231");
  // Two optionals are tested here, the shape and its end; both must hold a value before the next
  // line reads through them.
  ASSERT_TRUE(ended && ended->end);
  EXPECT_EQ(*ended->end, ymd(2027, 12, 31));
}

TEST(IcalRulesTest, RulesGiveTheirCalendarDays) {
  // Months or years that lack the day are skipped, not moved to a nearby one: the 31st gives
  // January, March and May, and 29 February only leap years. In the two-week case 3 January 2027
  // is the Sunday that closes its week; the week from the 4th is left out, and the 11th and 17th
  // are the Monday and Sunday of the next one that counts.
  const struct {
    const char* schedule;
    Day first;
    Day to;
    std::vector<Day> days;
  } cases[] = {
      {"last friday of every month",
       ymd(2027, 1, 29),
       ymd(2027, 5, 31),
       {ymd(2027, 1, 29), ymd(2027, 2, 26), ymd(2027, 3, 26), ymd(2027, 4, 30), ymd(2027, 5, 28)}},
      {"0:1*0:31:0:0:0",
       ymd(2027, 1, 31),
       ymd(2027, 5, 31),
       {ymd(2027, 1, 31), ymd(2027, 3, 31), ymd(2027, 5, 31)}},
      {"1*2:0:29:0:0:0",
       ymd(2024, 2, 29),
       ymd(2032, 12, 31),
       {ymd(2024, 2, 29), ymd(2028, 2, 29), ymd(2032, 2, 29)}},
      {"0:2*0:15:0:0:0",
       ymd(2027, 11, 15),
       ymd(2028, 3, 31),
       {ymd(2027, 11, 15), ymd(2028, 1, 15), ymd(2028, 3, 15)}},
      {"every 2 weeks on sunday and monday",
       ymd(2027, 1, 3),
       ymd(2027, 1, 31),  // weeks run Monday to Sunday
       {ymd(2027, 1, 3), ymd(2027, 1, 11), ymd(2027, 1, 17), ymd(2027, 1, 25), ymd(2027, 1, 31)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule);
    const auto shape = shapeOfSchedule(c.schedule);
    ASSERT_TRUE(shape);
    DayRule r = shape->rule;
    r.first = c.first;
    // Both bounds are inclusive: 31 May and 31 January are the last days asked for and are among
    // the days expected.
    EXPECT_EQ(r.expand(c.first, c.to), c.days);
  }
}

TEST(IcalRulesTest, ARuleIsFittedOnlyToTheDaysItGives) {
  const auto weekly = shapeOfSchedule("every tuesday");
  ASSERT_TRUE(weekly);
  std::vector<Day> days;
  // Thirteen Tuesdays, 5 January to 30 March, in ascending order.
  for (Day d = ymd(2027, 1, 5); d <= ymd(2027, 3, 30); d += std::chrono::days{7}) days.push_back(d);
  // Running on to the window's end: no end.
  auto r = fitRule(*weekly, days, ymd(2027, 3, 31));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, ymd(2027, 1, 5));
  // The next Tuesday would be 6 April, past the window's end on 31 March, so the days give no sign
  // that the series stops.
  EXPECT_FALSE(r->until);
  // Stopping before it: ends on its last day.
  r = fitRule(*weekly, days, ymd(2027, 6, 30));
  ASSERT_TRUE(r);
  // With the window open to 30 June, 6 April should have been there. Its absence means that the
  // series ended, on 30 March.
  EXPECT_EQ(r->until, ymd(2027, 3, 30));
  // A day missing or one more: no rule.
  std::vector<Day> gap = days;
  // Takes out 26 January, a day from the middle, which cannot be explained by an earlier end.
  gap.erase(gap.begin() + 3);
  EXPECT_FALSE(fitRule(*weekly, gap, ymd(2027, 3, 31)));
  std::vector<Day> extra = days;
  // 7 January is a Thursday. It goes in at index 1 to keep the days ascending, so the refusal
  // comes from the day itself and not from the order.
  extra.insert(extra.begin() + 1, ymd(2027, 1, 7));
  EXPECT_FALSE(fitRule(*weekly, extra, ymd(2027, 3, 31)));
  // One day is no repetition.
  EXPECT_FALSE(fitRule(*weekly, {ymd(2027, 1, 5)}, ymd(2027, 3, 31)));
}

// ---- the document ----

Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}
Value typeOf(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }
// The helper takes both dates and then both times, while EventPeriodObj takes start date, start
// time, end date, end time. Calls with dates only thus stay short, but the order must be swapped
// here.
Value period(const char* start, const char* end, const char* stime = "", const char* etime = "",
             const char* repeatType = "1w", const char* days = "") {
  return Value(std::make_shared<records::EventPeriodObj>(start, stime, end, etime, "", repeatType, days));
}
// Each cancelled day is a period that starts and ends on that day.
Value cancelled(std::initializer_list<const char*> days) {
  Value v = Value::newList();
  for (const char* d : days) v.asList()->append(period(d, d));
  return v;
}

// Follows the argument order of period(). The initializer_list only refers to its elements and
// does not own them, so a Schedule must not outlive the table in which it is written.
struct Schedule {
  const char* start;
  const char* end;
  const char* stime;
  const char* etime;
  const char* repeatType;
  const char* days;
  std::initializer_list<const char*> cancelledDays;
};

// The argument just before the cancelled days is the schedule text, left empty here, so these
// entries repeat by their period's repeat type and days. The free-form test fills that same
// argument instead.
std::shared_ptr<records::EventObj> repeating(const std::string& id, const Schedule& s, Value users) {
  return std::make_shared<records::RepeatingEntryObj>(
      "Swim " + id, "Swim " + id, typeOf("RepeatingEntry"),
      Value::newList({period(s.start, s.end, s.stime, s.etime, s.repeatType, s.days)}),
      Value(std::make_shared<records::PlaceObj>("Pool")), "", users, id, "", "", "", "", "",
      cancelled(s.cancelledDays));
}

class IcalFeedTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    events_ = std::make_shared<records::EventListObj>();
  }

  // The list key is the entry's own identifier, so the EventID in the month view and the UID in
  // the feed can both be traced back to it.
  void add(const std::shared_ptr<records::EventObj>& e) { events_->addEvent(e->eventID(), Value(e)); }

  // The document for December 2026 (window: December 2025 to December 2028).
  std::string feed(std::optional<std::string> member = std::nullopt) {
    FeedRequest r;
    r.member = std::move(member);
    r.year = 2026;
    r.month = 12;
    r.zone = "Europe/Berlin";
    // A fixed stamp, so that DTSTAMP can be compared as text: 20261201T114029Z.
    r.stamp = 1796125229;
    return buildIcalFeed(events_.get(), r);
  }

  // The VEVENTs of the document, each as its lines.
  static std::vector<std::vector<std::string>> vevents(const std::string& doc) {
    // Each block keeps its BEGIN:VEVENT and END:VEVENT lines, because the push below stands
    // between the two checks. The alarm test relies on the closing line being there.
    std::vector<std::vector<std::string>> out;
    bool in = false;
    for (const std::string& l : unfold(doc)) {
      if (l == "BEGIN:VEVENT") {
        out.emplace_back();
        in = true;
      }
      if (in) out.back().push_back(l);
      if (l == "END:VEVENT") in = false;
    }
    return out;
  }

  // Gives the first line that starts with name, or "" when there is none, so comparing with ""
  // states that the property is absent. Leave out the colon for properties that may carry
  // parameters: "DTSTART" also finds "DTSTART;VALUE=DATE:...".
  static std::string prop(const std::vector<std::string>& ev, const std::string& name) {
    for (const std::string& l : ev) {
      if (l.rfind(name, 0) == 0) return l;
    }
    return "";
  }

  // The month view's days of one entry (by identifier) in the months of the window given.
  std::set<std::string> monthViewDates(const std::string& id, int fromMonth, int toMonth, int year) {
    // Months are inclusive and lie within one year. The set drops a day that shows up twice, so
    // only the days are compared and not how often they occur.
    std::set<std::string> out;
    for (int m = fromMonth; m <= toMonth; ++m) {
      const Value view = events_->getEventsByDateAndFilter(names({"ann", "bob"}), m, year, "all");
      for (const Value& occ : *view.asList()) {
        if (occ.asMap()->get("EventID").str() == id) out.insert(occ.asMap()->get("StartDate").asString());
      }
    }
    return out;
  }

  // As a member it is set before SetUp runs and restored only after TearDown, so the month view
  // and the feed work under the same TZ. The name must match the zone that feed() puts into the
  // request.
  ZoneScope zone_{"Europe/Berlin"};
  records::EventListPtr events_;
};

TEST_F(IcalFeedTest, WeeklyEntriesBecomeOneRuleWhenTheRuleSaysWhatTheMonthViewSays) {
  // DTSTART is the first day that the rule gives, not the period's start: 1 December 2026 is a
  // Tuesday, so the Mon,Wed entry starts on the 2nd. UNTIL is the period's end, though its last
  // Wednesday is 27 January. It is a UTC time for timed entries and a plain date for all-day ones.
  const struct {
    Schedule schedule;
    std::vector<std::string> expected;  // DTSTART, RRULE and EXDATE lines; empty: dated events instead
  } cases[] = {
      {{"12/01/2026", "01/31/2027", "9:30a", "10:15a", "1w", "Mon,Wed", {"12/09/2026"}},
       {"DTSTART;TZID=Europe/Berlin:20261202T093000", "DTEND;TZID=Europe/Berlin:20261202T101500",
        // 31 January 2027 09:30 in Berlin is 08:30 UTC.
        "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,WE;UNTIL=20270131T083000Z;WKST=MO",
        "EXDATE;TZID=Europe/Berlin:20261209T093000"}},
      {{"7/4/2026", "7/31/2026", "", "", "1w", "", {}},  // every day, all day
       {"DTSTART;VALUE=DATE:20260704", "DTEND;VALUE=DATE:20260705",
        "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR,SA,SU;UNTIL=20260731;WKST=MO"}},
      {{"12/01/2026", "12/31/2026", "", "", "2w", "Tue", {}},  // within one month the rhythm holds
       {"DTSTART;VALUE=DATE:20261201", "DTEND;VALUE=DATE:20261202",
        "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;UNTIL=20261231;WKST=MO"}},
      {{"12/01/2026", "03/31/2027", "", "", "2w", "Tue", {}}, {}},  // restarted each month: no rule
      {{"Dec 1", "Dec 24", "", "", "1w", "weekend", {}}, {}},       // no year: read anew each year
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule.start + std::string(" ") + c.schedule.repeatType + " " + c.schedule.days);
    // A fresh list for each case, so that the feed holds this entry alone and can be checked for
    // exactly one event.
    events_ = std::make_shared<records::EventListObj>();
    const std::string id = "17000000" + std::to_string(++n) + ".5";
    add(repeating(id, c.schedule, names({"Ann"})));
    const auto evs = vevents(feed());
    if (!c.expected.empty()) {
      ASSERT_EQ(evs.size(), 1u);
      EXPECT_EQ(prop(evs[0], "UID:"), "UID:" + id + "@domivo");
      std::vector<std::string> got;
      for (const std::string& l : evs[0]) {
        // Lines are gathered in document order, so the comparison checks the order of these
        // properties as well as their text.
        if (l.rfind("DTSTART", 0) == 0 || l.rfind("DTEND", 0) == 0 || l.rfind("RRULE", 0) == 0 ||
            l.rfind("EXDATE", 0) == 0) {
          got.push_back(l);
        }
      }
      EXPECT_EQ(got, c.expected);
    } else {
      // One event per day of the month view, each with its own UID.
      std::set<std::string> days;
      std::set<std::string> uids;
      for (const auto& ev : evs) {
        EXPECT_EQ(prop(ev, "RRULE"), "");
        // The prefix is 19 characters long, which leaves the date 20261201. A timed event would
        // make prop return "", and substr would then throw and fail the test.
        const std::string start = prop(ev, "DTSTART;VALUE=DATE:").substr(19);
        // Turns 20261201 into 12/01/2026, the form in which the month view gives StartDate.
        days.insert(start.substr(4, 2) + "/" + start.substr(6, 2) + "/" + start.substr(0, 4));
        uids.insert(prop(ev, "UID:"));
      }
      EXPECT_EQ(uids.size(), evs.size());
      // January to November 2026 is not asked for. That holds because neither dated case above has
      // days in those months; a new case that does needs a wider range here.
      std::set<std::string> expected = monthViewDates(id, 12, 12, 2026);
      for (int year : {2027, 2028}) {
        const auto more = monthViewDates(id, 1, 12, year);
        expected.insert(more.begin(), more.end());
      }
      const auto earlier = monthViewDates(id, 12, 12, 2025);
      expected.insert(earlier.begin(), earlier.end());
      EXPECT_EQ(days, expected);
      // Two empty sets would be equal too, so this makes sure that the comparison covered
      // something.
      EXPECT_FALSE(days.empty());
    }
  }
}

// Free-form entries through the real date script. The window (December 2025 to December 2028) has
// no year of 53 weeks, so a two-week rhythm the script restarts each year runs on unbroken; a
// three-week one does not.
TEST_F(IcalFeedTest, FreeFormSchedulesBecomeOneRuleWhenItGivesTheScriptsDays) {
  conf::Config config = conf::defaults();
  config.perlFile = std::string(DOMIVO_SOURCE_DIR) + "/scripts/FormatDate.pl";
  conf::replace(config);
  // Results cached under the previous configuration must not answer for the script path just set.
  records::datescript::clearCache();
  // A cancelled first day does not move DTSTART: 2 December 2025 stays as the anchor of the
  // two-week rhythm and is taken out by EXDATE. The 3rd is a Wednesday, which the rule does not
  // give, so it gets no EXDATE. In the 6:00p case UNTIL is 18:00 in Berlin on 6 January, 17:00
  // UTC.
  const struct {
    const char* schedule;
    const char* stime;
    std::vector<std::string> expected;  // DTSTART and RRULE lines; empty: the month view's dated events
    std::initializer_list<const char*> cancelledDays = {};
    std::vector<std::string> exdates = {};
  } cases[] = {
      {"0:0:0:1*0:0:0", "", {"DTSTART;VALUE=DATE:20251201", "RRULE:FREQ=DAILY;INTERVAL=1"}},
      {"every day",
       "7:00a",
       {"DTSTART;TZID=Europe/Berlin:20251201T070000", "RRULE:FREQ=DAILY;INTERVAL=1"},
       {"12/24/2026", "01/01/2027", "12/24/2030"},  // the last one past the window, still one of its days
       {"EXDATE;TZID=Europe/Berlin:20261224T070000", "EXDATE;TZID=Europe/Berlin:20270101T070000",
        "EXDATE;TZID=Europe/Berlin:20301224T070000"}},
      {"every 2 weeks on tuesday",
       "",
       {"DTSTART;VALUE=DATE:20251202", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;WKST=MO"},
       {"12/02/2025", "12/03/2025"},  // its first day, and a day it does not give
       {"EXDATE;VALUE=DATE:20251202"}},
      {"0:0:1*1,3,5:0:0:0",
       "",
       {"DTSTART;VALUE=DATE:20251201", "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,WE,FR;WKST=MO"}},
      {"0:1*0:15:0:0:0", "", {"DTSTART;VALUE=DATE:20251215", "RRULE:FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=15"}},
      {"0:1*2:2:0:0:0", "", {"DTSTART;VALUE=DATE:20251209", "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=2TU"}},
      {"last friday of every month",
       "",
       {"DTSTART;VALUE=DATE:20251226", "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR"}},
      {"1*3:0:14:0:0:0",
       "",
       {"DTSTART;VALUE=DATE:20260314", "RRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=3;BYMONTHDAY=14"}},
      {"12/24/2026 - 01/06/2027",
       "6:00p",
       {"DTSTART;TZID=Europe/Berlin:20261224T180000", "RRULE:FREQ=DAILY;INTERVAL=1;UNTIL=20270106T170000Z"}},
      {"every 3 weeks on tuesday", "", {}},  // restarted at each year's base
      {"0:0:2*2:0:0:0*FD7",
       "",  // the other weeks
       {"DTSTART;VALUE=DATE:20251209", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;WKST=MO"}},
      {"0:1*0:15:0:0:0*NWD", "", {}, {"12/15/2026"}},  // the 15th, or the next working day
      {"12/24/2027 - 12/26/2027", "", {}, {"12/24/2027", "12/25/2027", "12/26/2027"}},  // all cancelled
      {"12/25/2026", "", {}},                                                           // one day
      {"0:1*-1:5:0:0:0", "", {"DTSTART;VALUE=DATE:20251226", "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR"}},
  };
  int n = 0;
  std::map<std::string, const char*> schedules;
  // All entries go into one list and are read from a single feed, unlike the weekly test, so the
  // events have to be sorted back to their entries by UID.
  for (const auto& c : cases) {
    const std::string id = "17100000" + std::to_string(++n) + ".5";
    schedules[id] = c.schedule;
    add(std::make_shared<records::RepeatingEntryObj>(
        c.schedule, c.schedule, typeOf("RepeatingEntry"), Value::newList({period("", "", c.stime)}),
        Value(std::make_shared<records::PlaceObj>("")), "", names({"Ann"}), id, "", "", "", "", c.schedule,
        cancelled(c.cancelledDays)));
  }
  std::map<std::string, std::vector<std::vector<std::string>>> byEntry;
  for (const auto& ev : vevents(feed())) {
    const std::string uid = prop(ev, "UID:").substr(4);
    // A rule's UID is the identifier plus "@domivo"; a dated event puts "-" and its date in
    // between. Cutting at the first of the two marks gives the identifier in both cases, which is
    // why the identifiers here must contain neither.
    byEntry[uid.substr(0, uid.find_first_of("-@"))].push_back(ev);
  }
  // Counting starts over so that the loop rebuilds the same identifiers in the same order.
  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schedule);
    const std::string id = "17100000" + std::to_string(++n) + ".5";
    // operator[] is wanted here: an entry without any event, such as the one with all days
    // cancelled, gets an empty list and goes on to the comparison of days.
    const auto& evs = byEntry[id];
    if (!c.expected.empty()) {
      ASSERT_EQ(evs.size(), 1u);
      EXPECT_EQ(prop(evs[0], "UID:"), "UID:" + id + "@domivo");
      EXPECT_EQ((std::vector<std::string>{prop(evs[0], "DTSTART"), prop(evs[0], "RRULE")}), c.expected);
      std::vector<std::string> exdates;
      for (const std::string& l : evs[0]) {
        if (l.rfind("EXDATE", 0) == 0) exdates.push_back(l);
      }
      // Compared for each rule case, so those that list no EXDATE lines must have none.
      EXPECT_EQ(exdates, c.exdates);
      continue;
    }
    std::set<std::string> days;
    for (const auto& ev : evs) {
      EXPECT_EQ(prop(ev, "RRULE"), "");
      const std::string start = prop(ev, "DTSTART;VALUE=DATE:").substr(19);
      days.insert(start.substr(4, 2) + "/" + start.substr(6, 2) + "/" + start.substr(0, 4));
      // The date in the UID ties it to its day, so it does not depend on which other days the feed
      // holds.
      EXPECT_EQ(prop(ev, "UID:"), "UID:" + id + "-" + start + "@domivo");
    }
    std::set<std::string> expected = monthViewDates(id, 12, 12, 2025);
    for (int year : {2026, 2027, 2028}) {
      const auto more = monthViewDates(id, 1, 12, year);
      expected.insert(more.begin(), more.end());
    }
    // Both sets may be empty here, unlike in the weekly test: the range with all three days
    // cancelled must give no event at all.
    EXPECT_EQ(days, expected);
    for (const char* gone : c.cancelledDays) EXPECT_EQ(days.count(gone), 0u) << gone;
  }
  // The configuration is shared state, so the defaults go back in and the results cached under
  // this one are dropped for the tests that follow.
  conf::replace(conf::defaults());
  records::datescript::clearCache();
}

TEST_F(IcalFeedTest, KindsMembersAndTexts) {
  // The end time is earlier than the start time, which must be read as the next day: 4 December
  // 23:30 to 5 December 00:30. The title has a semicolon and a comma to bring out the escaping.
  add(std::make_shared<records::SimpleEntryObj>(
      "Dentist; Dr. Who, 2nd floor", "Dentist; Dr. Who, 2nd floor", typeOf("SimpleEntry"),
      period("12/04/2026", "12/04/2026", "11:30p", "12:30a"),
      Value(std::make_shared<records::PlaceObj>("Clinic")), "", names({"Ann"}), "1765000000.1", ""));
  add(std::make_shared<records::SimpleEntryObj>(
      "Party", "Party", typeOf("SimpleEntry"), period("12/12/2026", "12/12/2026", " ", ""),
      Value(std::make_shared<records::PlaceObj>("")), "", names({"BOB"}), "1765000000.2", ""));
  add(std::make_shared<records::ChoreObj>(
      "Bins", "", typeOf("Chore"), Value::newList({period("12/01/2026", "12/31/2026", "", "", "1w", "Fri")}),
      names({"ann"}), "1765000000.3", "", Value(), "", Value::newList(), 1));
  add(std::make_shared<records::ListMakerItem>("Milk", "", typeOf("ListMakerItem"),
                                               Value::newList({period("12/10/2026", "12/10/2026")}),
                                               names({"bob"}), "1765000000.4", "", Value(), "",
                                               Value::newList(), 1, Value(), 0, 0, 0, 0, 0, "Shopping", 1));
  // The last argument is 0 here and 1 for Milk; with 0 the item must stay out of the feed.
  add(std::make_shared<records::ListMakerItem>("Hidden", "", typeOf("ListMakerItem"),
                                               Value::newList({period("12/11/2026", "12/11/2026")}),
                                               names({"bob"}), "1765000000.5", "", Value(), "",
                                               Value::newList(), 1, Value(), 0, 0, 0, 0, 0, "Shopping", 0));
  // An entry with an empty list of members, which must not appear even in the feed for the whole
  // household.
  add(std::make_shared<records::RepeatingEntryObj>("Nobody's", "", typeOf("RepeatingEntry"),
                                                   Value::newList({period("12/01/2026", "12/31/2026")}),
                                                   Value(""), "", Value::newList(), "1765000000.6"));

  const std::string doc = feed();
  const auto evs = vevents(doc);
  std::map<std::string, std::vector<std::string>> byUid;
  for (const auto& ev : evs) byUid[prop(ev, "UID:").substr(4)] = ev;
  // Six entries went in. Hidden and Nobody's must be missing, which leaves four; the document is
  // printed on failure.
  ASSERT_EQ(byUid.size(), 4u) << doc;

  const auto& dentist = byUid.at("1765000000.1@domivo");
  EXPECT_EQ(prop(dentist, "SUMMARY:"), "SUMMARY:Dentist\\; Dr. Who\\, 2nd floor");
  EXPECT_EQ(prop(dentist, "DTSTART"), "DTSTART;TZID=Europe/Berlin:20261204T233000");
  EXPECT_EQ(prop(dentist, "DTEND"), "DTEND;TZID=Europe/Berlin:20261205T003000");  // past midnight
  EXPECT_EQ(prop(dentist, "LOCATION:"), "LOCATION:Clinic");
  EXPECT_EQ(prop(dentist, "DTSTAMP:"), "DTSTAMP:20261201T114029Z");

  const auto& party = byUid.at("1765000000.2@domivo");  // a blank time: all day
  EXPECT_EQ(prop(party, "DTSTART"), "DTSTART;VALUE=DATE:20261212");
  EXPECT_EQ(prop(party, "DTEND"), "DTEND;VALUE=DATE:20261213");

  const auto& bins = byUid.at("1765000000.3@domivo");
  EXPECT_EQ(prop(bins, "RRULE:"), "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=FR;UNTIL=20261231;WKST=MO");
  EXPECT_EQ(prop(bins, "CATEGORIES:"), "CATEGORIES:Chore");
  // TRANSPARENT keeps a chore from marking its day as busy in the reader's calendar.
  EXPECT_EQ(prop(bins, "TRANSP:"), "TRANSP:TRANSPARENT");

  // A list item's UID carries its date even though it has a single day, while the dentist's
  // appointment has the bare identifier. The category is the name of the list, not the kind of
  // entry.
  const auto& milk = byUid.at("1765000000.4-20261210@domivo");
  EXPECT_EQ(prop(milk, "CATEGORIES:"), "CATEGORIES:Shopping");

  // One member's feed: the entries the member belongs to, names compared without regard to case.
  std::set<std::string> bobs;
  // "Bob" must match both "BOB" of the party and "bob" of the milk; Ann's entries must be left
  // out.
  for (const auto& ev : vevents(feed("Bob"))) bobs.insert(prop(ev, "UID:").substr(4));
  EXPECT_EQ(bobs, (std::set<std::string>{"1765000000.2@domivo", "1765000000.4-20261210@domivo"}));

  // The document's frame and its zone.
  const auto lines = unfold(doc);
  EXPECT_EQ(lines.front(), "BEGIN:VCALENDAR");
  EXPECT_EQ(lines.back(), "END:VCALENDAR");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TZID:Europe/Berlin"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DTSTART:20280326T020000"), lines.end());  // window's end
}

// A timed reminder is a VALARM inside the entry's VEVENT, its trigger the stored text; an entry the
// service sends no reminder for (no timed lead, no start time, a holiday) has none.
TEST_F(IcalFeedTest, TimedRemindersBecomeAlarms) {
  // A blank start time, given as " ", makes the entry all day, and then a timed lead must not
  // become an alarm.
  auto appointment = [](const char* id, const char* stime, Value reminder) {
    return std::make_shared<records::SimpleEntryObj>(
        "Dentist", "Dentist", typeOf("SimpleEntry"), period("12/04/2026", "12/04/2026", stime, ""),
        Value(std::make_shared<records::PlaceObj>("")), "", names({"Ann"}), id, "", "", "", "", reminder);
  };
  // The comma in the title needs escaping, so the alarm's description is tested with text that
  // differs from the raw title.
  auto item = [](const char* id, Value reminder, int holiday) {
    return std::make_shared<records::ListMakerItem>(
        "Milk, 2%", "", typeOf("ListMakerItem"),
        Value::newList({period("12/10/2026", "12/10/2026", "9:00a")}), names({"Ann"}), id, "", Value(), "",
        Value::newList(), 1, Value(), 0, 0, 0, holiday, reminder, "Shopping", 1);
  };
  // One event with a rule and one cancelled Monday. The alarm is expected once, inside that event,
  // and so serves every occurrence of the rule.
  auto weekly = std::make_shared<records::RepeatingEntryObj>(
      "Swim", "Swim", typeOf("RepeatingEntry"),
      Value::newList({period("12/01/2026", "01/31/2027", "9:30a", "10:15a", "1w", "Mon")}),
      Value(std::make_shared<records::PlaceObj>("Pool")), "", names({"Ann"}), "3.5", "", "", "", "", "",
      cancelled({"12/14/2026"}), "-P1D");
  // Among the items without an alarm, 6.5 has a number as its reminder and 7.5 a word that is not
  // a duration. The UID expected for 7.5 has no date, unlike those of the other items.
  const struct {
    std::shared_ptr<records::EventObj> entry;
    const char* uid;
    const char* trigger;  // nullptr: no alarm
  } cases[] = {
      {appointment("1.5", "9:00a", "-PT10M"), "1.5@domivo", "-PT10M"},
      {appointment("2.5", " ", "-PT1H"), "2.5@domivo", nullptr},  // all day
      {weekly, "3.5@domivo", "-P1D"},
      {item("4.5", "PT0M", 0), "4.5-20261210@domivo", "PT0M"},
      {item("5.5", "-P1W", 1), "5.5-20261210@domivo", nullptr},  // a holiday
      {item("6.5", 1, 0), "6.5-20261210@domivo", nullptr},
      {item("7.5", "Birthday", 0), "7.5@domivo", nullptr},
  };
  for (const auto& c : cases) add(c.entry);
  std::map<std::string, std::vector<std::string>> byUid;
  for (const auto& ev : vevents(feed())) byUid[prop(ev, "UID:").substr(4)] = ev;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    // Fatal, so that at() below finds its key and a missing event is not mistaken for an event
    // without an alarm.
    ASSERT_EQ(byUid.count(c.uid), 1u);
    const std::vector<std::string>& ev = byUid.at(c.uid);
    const auto begin = std::find(ev.begin(), ev.end(), "BEGIN:VALARM");
    if (c.trigger == nullptr) {
      EXPECT_EQ(begin, ev.end());
      continue;
    }
    ASSERT_NE(begin, ev.end());
    // Skips the 8 characters of "SUMMARY:". The text is still escaped, and DESCRIPTION must repeat
    // it in exactly that form.
    const std::string summary = prop(ev, "SUMMARY:").substr(8);
    EXPECT_EQ(std::vector<std::string>(begin, begin + 5),
              (std::vector<std::string>{"BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:" + summary,
                                        std::string("TRIGGER:") + c.trigger, "END:VALARM"}));
    // The event closes right after the alarm's five lines, so there is no second alarm and no
    // property behind it.
    EXPECT_EQ(*(begin + 5), "END:VEVENT");
  }
}

}  // namespace
}  // namespace domivo::handler::calendar
