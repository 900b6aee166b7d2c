"""The calendar as a subscribable iCalendar feed, fetched over HTTP from the running service and read
with a real iCalendar library: its recurrences expanded with dateutil give, for three months, exactly
the days the month view (and for chores the day view) gives, entry for entry. The service runs in
Europe/Berlin, and the three months hold the March change to summer time. Each repeating kind (daily,
every N weeks with an offset, weekly with a cancelled day, monthly by date and by weekday, yearly) is
one VEVENT with its rule, equal to the views over the whole window; what no rule says stays dated.
Also: the token (wrong, renewed, kept across a restart), 304 answers for an unchanged calendar, gzip."""

import calendar as pycalendar
import datetime
import gzip
import http.client
import os
import unittest
import zoneinfo

import icalendar
from dateutil import rrule

from domivo_harness import HOST, TEST_DAY, FamilyTestCase

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
ZONE = "Europe/Berlin"
BERLIN = zoneinfo.ZoneInfo(ZONE)

_saved_tz = None


def setUpModule():
    global _saved_tz
    _saved_tz = os.environ.get("TZ")
    os.environ["TZ"] = ZONE  # the service inherits it


def tearDownModule():
    if _saved_tz is None:
        os.environ.pop("TZ", None)
    else:
        os.environ["TZ"] = _saved_tz


def test_months():
    """February, March and April of the next year to come: inside the feed's window, with the change
    to summer time on the last Sunday of March."""
    year = TEST_DAY.year + 1 if TEST_DAY.month >= 2 else TEST_DAY.year
    return [(year, 2), (year, 3), (year, 4)]


MONTHS = test_months()
YEAR = MONTHS[0][0]


def mdY(month, day, year=YEAR):
    return "%02d/%02d/%04d" % (month, day, year)


def weekday_in(year, month, weekday, nth):
    """The day of the month of the nth (1-based) weekday (Monday 0) of the month."""
    days = [d for d in range(1, pycalendar.monthrange(year, month)[1] + 1)
            if datetime.date(year, month, d).weekday() == weekday]
    return days[nth - 1]


def entry(title, tag, start, members=("Ann",), stime="", etime="", end="", days="", freeform="", reminder=0):
    """An event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, etime, "Pool, Hall 2", list(members), "0", "", "", "", ""]
    values[12:15] = [end, days, freeform]
    values[15:25] = [title, 0, 0, 0, 0, reminder, 1, "Chores", "", ""]
    return values


def list_item(title, start, end, days=""):
    return [title, title, "ListMakerItem", ["Bob"], "0", "", "0", "0", "0", "0", "0", 1, "Groceries", "9:00a",
            "10:00a", start, end, days, 1, "kitchen", "", "0", ""]


def chore_row(desc, start, end, days):
    return {"StartDate": start, "StartTime": "4:00p", "EndDate": end, "EndTime": "5:00p", "UserName": "Ann",
            "EventDesc": desc, "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": days}


# A title long enough to be folded, with characters that are escaped and ones of two octets.
LONG_TITLE = "Schwimmen; Bahn 3, Halle Süd — Training für Groß und Klein (ab 9:30)"


def expand(event, first, last):
    """The local dates of a VEVENT between two dates (inclusive), its RRULE expanded and its EXDATEs
    removed."""
    start = event.decoded("DTSTART")
    timed = isinstance(start, datetime.datetime)
    if timed:
        # The local wall-clock time in the event's own zone.
        assert event["DTSTART"].params["TZID"] == ZONE, event["DTSTART"].params
        start = start.replace(tzinfo=None).replace(tzinfo=BERLIN)
    else:
        start = datetime.datetime(start.year, start.month, start.day)
    excluded = set()
    exdates = event.get("EXDATE", [])
    for group in exdates if isinstance(exdates, list) else [exdates]:
        for d in group.dts:
            excluded.add(d.dt.date() if isinstance(d.dt, datetime.datetime) else d.dt)
    if "RRULE" in event:
        text = event["RRULE"].to_ical().decode()
        occurrences = rrule.rrulestr(text, dtstart=start)
        lo = datetime.datetime(first.year, first.month, first.day, tzinfo=start.tzinfo)
        hi = datetime.datetime(last.year, last.month, last.day, 23, 59, tzinfo=start.tzinfo)
        found = occurrences.between(lo, hi, inc=True)
        if timed:  # the rule keeps the wall-clock time across the change to summer time
            assert all((o.hour, o.minute) == (start.hour, start.minute) for o in found), found
    else:
        found = [start]
    return {o.date() for o in found if first <= o.date() <= last and o.date() not in excluded}


class FeedTestCase(FamilyTestCase):
    today = TEST_DAY  # the feed's window starts at the service's today

    def fetch(self, path, headers=None):
        conn = http.client.HTTPConnection(HOST, self.svc.port, timeout=30)
        try:
            conn.request("GET", path, headers=headers or {})
            reply = conn.getresponse()
            return reply.status, {k.lower(): v for k, v in reply.getheaders()}, reply.read()
        finally:
            conn.close()

    def feed(self, name="family", token=None):
        token = token or self.setup("getFeedToken")
        status, headers, body = self.fetch("/ical/%s/%s.ics" % (token, name))
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["content-type"], "text/calendar; charset=utf-8")
        return headers, body


class FeedMatchesTheViewsTest(FeedTestCase):
    def fill(self):
        (y, feb), (_, mar), (_, apr) = MONTHS
        first, last = mdY(feb, 1), mdY(apr, 30)
        self.cal("SaveEvent", entry(LONG_TITLE, "RepeatingEntry", first, stime="9:30a", etime="10:15a", end=last,
                                    days="Mon,Wed", members=("Ann", "Bob")), "None")
        self.cal("SaveEvent", entry("Dentist", "SimpleEntry", mdY(mar, 31), stime="9:00a", etime="10:00a"), "None")
        self.cal("SaveEvent", entry("Party", "SimpleEntry", mdY(apr, 11), members=("Bob",)), "None")
        self.cal("SaveEvent", entry("Book club", "RepeatingEntry", "", freeform="every tuesday"), "None")
        self.cal("SaveEvent", entry("Trip", "RepeatingEntry", "",
                                    freeform="%s - %s" % (mdY(mar, 27), mdY(apr, 2))), "None")
        ids = self.cal("saveListEventArr", [list_item("Milk", mdY(mar, 2), mdY(mar, 2)),
                                            list_item("Market", mdY(feb, 20), mdY(apr, 10), "sat")],
                       ["Groceries", "groc", "food", "", "Private", "", "", "No", "No"])
        self.assertEqual(len(ids), 2)
        self.assertEqual(self.setup("saveActivityInfo", "activity", [
            {"UserName": "Ann", "activityarr": {}, "chorearr": {"0": chore_row("Dishes", first, last, "Fri")}}]),
            "activity")
        # Cancel the second Wednesday of March of the swim entry.
        swim = {e["EventID"] for es in self.cal("getEventsForMonth", ["ann"], mar, y, "all").values()
                for e in es if e["EventName"] == LONG_TITLE}
        self.assertEqual(len(swim), 1)
        self.assertEqual(self.cal("DeleteEvent", swim.pop(), mdY(mar, weekday_in(y, mar, 2, 2)), 2), 1)

    def month_view(self, members):
        """{title: set of dates} of the month views of the three months."""
        out = {}
        for year, month in MONTHS:
            view = self.cal("getEventsForMonth", members, month, year, "all")
            self.assertIsInstance(view, dict, self.svc.log_tail())
            for entries in view.values():
                for e in entries:
                    m, d, yy = (int(p) for p in e["StartDate"].split("/"))
                    out.setdefault(e["EventName"], set()).add(datetime.date(yy, m, d))
        return out

    def chore_days(self, members):
        out = {}
        for year, month in MONTHS:
            for day in range(1, pycalendar.monthrange(year, month)[1] + 1):
                view = self.cal("getEventsForDate", members, "%02d" % day, "%02d" % month, str(year))
                for e in view:
                    if e["EventType"] == "Chore":
                        out.setdefault(e["EventName"], set()).add(datetime.date(year, month, day))
        return out

    def feed_days(self, body):
        cal = icalendar.Calendar.from_ical(body)
        first = datetime.date(MONTHS[0][0], MONTHS[0][1], 1)
        last_year, last_month = MONTHS[-1]
        last = datetime.date(last_year, last_month, pycalendar.monthrange(last_year, last_month)[1])
        out = {}
        for event in cal.walk("VEVENT"):
            days = expand(event, first, last)
            if days:
                out.setdefault(str(event["SUMMARY"]), set()).update(days)
        return cal, out

    def test_feed_dates_equal_the_views_entry_for_entry(self):
        self.fill()
        headers, body = self.feed()
        # Content lines: CRLF, at most 75 octets each.
        for line in body.split(b"\r\n"):
            self.assertLessEqual(len(line), 75, line)
        self.assertNotIn(b"\n", body.replace(b"\r\n", b""))

        cal, got = self.feed_days(body)
        views = self.month_view(["Ann", "Bob"])
        chores = self.chore_days(["Ann", "Bob"])
        self.assertEqual(set(chores), {"Dishes"})
        self.assertEqual(got, {**views, **chores})
        self.assertEqual(set(got), {LONG_TITLE, "Dentist", "Party", "Book club", "Trip", "Milk",
                                    "Market", "Dishes"})

        events = {str(e["SUMMARY"]): e for e in cal.walk("VEVENT")}
        swim = events[LONG_TITLE]
        self.assertIn("RRULE", swim)
        self.assertEqual(swim["RRULE"]["BYDAY"], ["MO", "WE"])
        self.assertIn("EXDATE", swim)
        self.assertIn("RRULE", events["Dishes"])
        self.assertEqual(events["Dishes"]["CATEGORIES"].to_ical(), b"Chore")
        self.assertEqual(str(swim["LOCATION"]), "Pool, Hall 2")
        self.assertEqual(events["Party"].decoded("DTSTART"), datetime.date(YEAR, MONTHS[2][1], 11))
        # UIDs: one per VEVENT, the same in a member's feed and after a restart.
        uids = [str(e["UID"]) for e in cal.walk("VEVENT")]
        self.assertEqual(len(uids), len(set(uids)))

        # The VTIMEZONE places 9:30 in Berlin at 8:30 UTC in winter and 7:30 UTC in summer.
        zones = {str(z["TZID"]): z.to_tz() for z in cal.walk("VTIMEZONE")}
        tz = zones[ZONE]
        mar = MONTHS[1][1]
        for day, utc_hour in ((weekday_in(YEAR, mar, 0, 1), 8), (31, 7)):
            local = tz.localize(datetime.datetime(YEAR, mar, day, 9, 30))
            self.assertEqual(local.astimezone(datetime.timezone.utc).hour, utc_hour, day)

        # Bob's feed: his entries only, with the same UIDs.
        _, bob_body = self.feed("bob")
        bob_cal, bob_got = self.feed_days(bob_body)
        self.assertEqual(bob_got, self.month_view(["Bob"]))
        bob_uids = {str(e["UID"]) for e in bob_cal.walk("VEVENT")}
        self.assertTrue(bob_uids and bob_uids < set(uids), bob_uids)

        self.svc.stop()
        self.svc.start()
        _, again = self.feed()
        self.assertEqual(sorted(str(e["UID"]) for e in icalendar.Calendar.from_ical(again).walk("VEVENT")),
                         sorted(uids))


class FeedRulesMatchTheViewsTest(FeedTestCase):
    """Every repeating kind through the real date script, compared over the feed's whole window. The
    service's day is fixed so that the window (December 2025 to December 2028) holds no year of 53
    weeks: the script counts an every-2-weeks rhythm from each year's start, and such a year would
    break the rhythm (the feed then keeps dated events, as the views compare)."""

    today = datetime.date(2026, 12, 15)
    window = (datetime.date(2025, 12, 1), datetime.date(2028, 12, 31))

    def months(self):
        first, last = self.window
        index = first.year * 12 + first.month - 1
        while index <= last.year * 12 + last.month - 1:
            yield index // 12, index % 12 + 1
            index += 1

    def views(self, members):
        """{title: set of dates}: the month views and the chores' day views over the window."""
        out = {}
        for year, month in self.months():
            view = self.cal("getEventsForMonth", members, month, year, "all")
            self.assertIsInstance(view, dict, self.svc.log_tail())
            for entries in view.values():
                for e in entries:
                    m, d, yy = (int(p) for p in e["StartDate"].split("/"))
                    out.setdefault(e["EventName"], set()).add(datetime.date(yy, m, d))
            days = [[members, "%02d" % d, "%02d" % month, str(year)]
                    for d in range(1, pycalendar.monthrange(year, month)[1] + 1)]
            for (_, day, _, _), listed in zip(days, self.cal("getEventsForWeek", days)):
                for e in listed:
                    if e["EventType"] == "Chore":
                        out.setdefault(e["EventName"], set()).add(datetime.date(year, month, int(day)))
        return out

    def test_each_repeating_kind_is_one_rule_with_the_views_days(self):
        def chore(desc, schedule):
            return dict(chore_row(desc, "", "", ""), FreeFormSchedule=schedule)

        self.assertEqual(self.setup("saveActivityInfo", "activity", [
            {"UserName": "Ann", "activityarr": {},
             "chorearr": {"0": chore("Dishes", "0:0:0:1*0:0:0"), "1": chore("Bins Ann", "0:0:2*2:0:0:0")}},
            {"UserName": "Bob", "activityarr": {},
             "chorearr": {"0": chore("Bins Bob", "0:0:2*2:0:0:0*FD7")}}]), "activity")
        schedules = {
            "Rent": "0:1*0:15:0:0:0",
            "Council": "0:1*2:2:0:0:0",
            "Pay day": "last friday of every month",
            "Grandma": "1*3:0:14:0:0:0",
            "Market": "every 2 weeks on saturday",
            "Recycling": "0:1*0:15:0:0:0*NWD",  # the 15th or the next working day: no rule says it
        }
        reminders = {"Market": "-P1D", "Piano": "-PT10M", "Dentist": "-PT1H"}  # each with a start time
        for title, schedule in schedules.items():
            self.cal("SaveEvent", entry(title, "RepeatingEntry", "", freeform=schedule,
                                        stime="9:00a" if title == "Market" else "",
                                        reminder=reminders.get(title, 0)), "None")
        self.cal("SaveEvent", entry("Piano", "RepeatingEntry", "11/03/2025", stime="4:00p", etime="4:45p",
                                    end="06/29/2028", days="Mon", reminder="-PT10M"), "None")
        self.cal("SaveEvent", entry("Dentist", "SimpleEntry", "03/10/2027", stime="10:00a", reminder="-PT1H"),
                 "None")
        self.cal("SaveEvent", entry("Council late", "SimpleEntry", "03/11/2027", reminder="-PT1H"), "None")  # all day

        def ident(title, month, year=2027):
            found = {e["EventID"] for es in self.cal("getEventsForMonth", ["ann"], month, year, "all").values()
                     for e in es if e["EventName"] == title}
            self.assertEqual(len(found), 1, title)
            return found.pop()

        # Cancelled days: of a weekly entry, and of free-form ones with a rule (the first on the rule's
        # first day) and without one.
        for title, day in [("Piano", "03/15/2027"), ("Rent", "03/15/2027"), ("Market", "12/06/2025"),
                           ("Market", "01/01/2028"), ("Recycling", "03/15/2027")]:
            m, d, y = (int(p) for p in day.split("/"))
            self.assertEqual(self.cal("DeleteEvent", ident(title, m, y), day, 2), 1, (title, day))

        _, body = self.feed()
        cal = icalendar.Calendar.from_ical(body)
        got, events = {}, {}
        for event in cal.walk("VEVENT"):
            title = str(event["SUMMARY"])
            events.setdefault(title, []).append(event)
            got.setdefault(title, set()).update(expand(event, *self.window))
        self.assertEqual(got, self.views(["Ann", "Bob"]))

        rules = {
            "Dishes": {"FREQ": ["DAILY"]},
            "Bins Ann": {"FREQ": ["WEEKLY"], "INTERVAL": [2], "BYDAY": ["TU"]},
            "Bins Bob": {"FREQ": ["WEEKLY"], "INTERVAL": [2], "BYDAY": ["TU"]},
            "Market": {"FREQ": ["WEEKLY"], "INTERVAL": [2], "BYDAY": ["SA"]},
            "Rent": {"FREQ": ["MONTHLY"], "BYMONTHDAY": [15]},
            "Council": {"FREQ": ["MONTHLY"], "BYDAY": ["2TU"]},
            "Pay day": {"FREQ": ["MONTHLY"], "BYDAY": ["-1FR"]},
            "Grandma": {"FREQ": ["YEARLY"], "BYMONTH": [3], "BYMONTHDAY": [14]},
            "Piano": {"FREQ": ["WEEKLY"], "BYDAY": ["MO"]},
        }
        for title, parts in rules.items():
            self.assertEqual(len(events[title]), 1, title)
            rule = events[title][0]["RRULE"]
            for key, value in parts.items():
                self.assertEqual(rule[key], value, title)
            self.assertEqual(str(events[title][0]["UID"]).count("-"), 0, title)
        for title, count in (("Piano", 1), ("Rent", 1), ("Market", 2)):
            exdates = events[title][0].get("EXDATE")
            self.assertEqual(sum(len(g.dts) for g in (exdates if isinstance(exdates, list) else [exdates])),
                             count, title)
        self.assertNotIn(datetime.date(2027, 3, 15), got["Recycling"])

        # Reminders: one VALARM in the entry's VEVENT with the stored trigger; none for an entry
        # without a start time or without a reminder.
        for title, evs in events.items():
            alarms = [a for e in evs for a in e.walk("VALARM")]
            if title not in reminders:
                self.assertEqual(alarms, [], title)
                continue
            self.assertEqual(len(alarms), len(evs), title)
            for alarm in alarms:
                self.assertEqual(str(alarm["ACTION"]), "DISPLAY", title)
                self.assertEqual(str(alarm["DESCRIPTION"]), title)
                self.assertEqual(alarm["TRIGGER"].to_ical().decode(), reminders[title], title)
        self.assertEqual(events["Dentist"][0].walk("VALARM")[0].decoded("TRIGGER"), -datetime.timedelta(hours=1))
        # The two halves of the rotation take turns.
        self.assertFalse(got["Bins Ann"] & got["Bins Bob"])
        self.assertEqual(len(got["Bins Ann"] | got["Bins Bob"]), len({d.isocalendar()[:2] for d in
                                                                      got["Bins Ann"] | got["Bins Bob"]}))
        self.assertGreater(len(events["Recycling"]), 30)
        self.assertTrue(all("RRULE" not in e for e in events["Recycling"]))
        daily = b"".join(e.to_ical() for e in events["Dishes"])
        self.assertLess(len(daily), 1000)  # one VEVENT for the whole window, not one a day


class TokenAndCachingTest(FeedTestCase):
    def test_token_is_secret_kept_and_renewable(self):
        token = self.setup("getFeedToken")
        self.assertRegex(token, r"^[A-Za-z0-9_-]{43}$")
        self.assertEqual(self.setup("getFeedToken"), token)
        self.feed(token=token)

        flipped = token[:-1] + ("A" if token[-1] != "A" else "B")
        for path in ("/ical/%s/family.ics" % flipped, "/ical/%s/family.ics" % token[:20], "/ical//family.ics",
                     "/ical/family.ics", "/ical/%s/nobody.ics" % token, "/ical/%s/family" % token):
            status, _, body = self.fetch(path)
            self.assertEqual((status, body), (404, b""), path)

        renewed = self.setup("renewFeedToken")
        self.assertNotEqual(renewed, token)
        self.assertEqual(self.fetch("/ical/%s/family.ics" % token)[0], 404)
        self.feed(token=renewed)
        self.feed("ANN", token=renewed)  # member names without regard to case

        self.svc.stop()
        self.svc.start()
        self.assertEqual(self.setup("getFeedToken"), renewed)

    def test_unchanged_calendar_answers_304_and_gzip_when_accepted(self):
        self.cal("SaveEvent", entry("Dentist", "SimpleEntry", mdY(MONTHS[0][1], 3), stime="9:00a"), "None")
        token = self.setup("getFeedToken")
        path = "/ical/%s/family.ics" % token
        headers, body = self.feed(token=token)
        etag, modified = headers["etag"], headers["last-modified"]

        for condition in ({"If-None-Match": etag}, {"If-None-Match": '"other", W/' + etag},
                          {"If-Modified-Since": modified}):
            status, h, b = self.fetch(path, condition)
            self.assertEqual((status, b), (304, b""), condition)
            self.assertEqual(h["etag"], etag)
        self.assertEqual(self.fetch(path, {"If-None-Match": '"other"'})[0], 200)

        status, h, zipped = self.fetch(path, {"Accept-Encoding": "gzip, deflate"})
        self.assertEqual((status, h.get("content-encoding")), (200, "gzip"))
        self.assertEqual(gzip.decompress(zipped), body)
        self.assertNotIn("content-encoding", self.fetch(path, {"Accept-Encoding": "gzip;q=0"})[1])

        # A change makes the old tag stale and moves Last-Modified.
        self.cal("SaveEvent", entry("Piano", "SimpleEntry", mdY(MONTHS[0][1], 4), stime="4:00p"), "None")
        status, h, changed = self.fetch(path, {"If-None-Match": etag})
        self.assertEqual(status, 200)
        self.assertNotEqual(h["etag"], etag)
        self.assertIn(b"SUMMARY:Piano", changed)
        self.assertEqual(self.fetch(path, {"If-Modified-Since": modified})[0], 200)


if __name__ == "__main__":
    unittest.main()
