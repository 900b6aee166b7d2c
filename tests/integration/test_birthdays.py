"""Birthdays and anniversaries entered on the set-up pages fall on their day every year, through the
running service: the members' birthdays of the personal page and the rows of the birthday page, asked
for in later years from the month view (the calendar's and the HTML month page), the day view and the
day planner, and the subscribed feed read with python3-icalendar and expanded with dateutil. A 29
February birthday shows on the 28th in common years; an anniversary planned for a later year shows from
that year on, never before. The set-up pages store these items as they always have (one dated day in
the "Birthdays and Anniversaries" list), so items already in a family's store repeat the same way."""

import calendar as pycalendar
import datetime
import html
import http.client
import unittest

import icalendar
from dateutil import rrule

from domivo_harness import HOST, TEST_DAY, FamilyTestCase

HTML = "handler.Htmlrender"
FAMILY = ["Ann", "Bob"]
COLOURS = ["red", "blue"]

THIS_YEAR = TEST_DAY.year
# A common year and a leap year after this one, and one further on.
LEAP = next(y for y in range(THIS_YEAR + 1, THIS_YEAR + 9) if pycalendar.isleap(y))
COMMON = LEAP + 1
LATER = LEAP + 6
PLANNED = THIS_YEAR + 2  # the year of the planned anniversary


def mdY(month, day, year):
    return "%02d/%02d/%04d" % (month, day, year)


def date_entry(desc, date, member="Ann"):
    """One entry of a set-up page's birthday list as the pages send it."""
    return {"StartDate": date, "StartTime": "", "EndDate": date, "EndTime": "", "UserName": member,
            "EventDesc": desc, "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": ""}


def personal_row(name, birthday):
    return {"UserName": name, "url": name.lower() + ".gif", "color": "red", "birthday": date_entry(
        "%s's birthday" % name, birthday, name), "dob": birthday, "sex": "", "homeemail": ""}


# title -> (month, day of a leap year, first year or None for always)
EXPECTED = {
    "Ann's birthday": (5, 5, 1990),
    "Bob's birthday": (2, 29, 2004),
    "Grandma": (3, 8, 1950),
    "Grandma - Reminder": (3, 3, 1950),
    "Silver wedding": (6, 15, PLANNED),
}


def expected_day(title, year):
    """The day of the title in the year, or None."""
    month, day, first = EXPECTED[title]
    if year < first:
        return None
    if (month, day) == (2, 29) and not pycalendar.isleap(year):
        day = 28
    return datetime.date(year, month, day)


class BirthdaysTest(FamilyTestCase):
    today = TEST_DAY

    def setUp(self):
        super().setUp()
        rows = [personal_row("Ann", "05/05/1990"), personal_row("Bob", "02/29/2004"), {"UserName": "Ann"}]
        self.assertEqual(self.setup("savePersonalInfo", "personal", rows), "personal", self.svc.log_tail())
        birthday_page = [
            {"UserName": "birthdays", "reminder": "1", "usersArray": ["Ann", "Bob"],
             "activityarr": {"0": date_entry("Grandma", "03/08/1950")}},
            {"UserName": "anniversaries", "reminder": "0", "usersArray": ["Ann", "Bob"],
             "activityarr": {"0": date_entry("Silver wedding", mdY(6, 15, PLANNED))}},
        ]
        self.assertEqual(self.setup("saveBirthdayInfo", "birthdays", birthday_page), "birthdays",
                         self.svc.log_tail())

    def month_days(self, members, years):
        """{title: set of dates} of the month views of every month of the years."""
        out = {}
        for year in years:
            for month in range(1, 13):
                view = self.cal("getEventsForMonth", members, month, year, "all")
                self.assertIsInstance(view, dict, self.svc.log_tail())
                for entries in view.values():
                    for e in entries:
                        m, d, y = (int(p) for p in e["StartDate"].split("/"))
                        out.setdefault(e["EventName"], set()).add(datetime.date(y, m, d))
        return out

    def expected(self, titles, years):
        out = {}
        for title in titles:
            days = {expected_day(title, y) for y in years} - {None}
            if days:
                out[title] = days
        return out

    def test_month_views_show_each_date_every_year_from_its_first(self):
        years = [THIS_YEAR, PLANNED, LEAP, COMMON, LATER]
        self.assertEqual(self.month_days(["ann", "bob"], years), self.expected(EXPECTED, years))
        # Bob's own view: his birthday and the family dates that name him, not Ann's birthday.
        self.assertEqual(self.month_days(["Bob"], [COMMON]),
                         self.expected(set(EXPECTED) - {"Ann's birthday"}, [COMMON]))
        # Before the planned year the anniversary is in no view.
        self.assertNotIn("Silver wedding", self.month_days(["ann"], [PLANNED - 1]))

    def test_month_page_day_view_and_planner_in_later_years(self):
        for year in (COMMON, LATER):
            first = datetime.date(year, 5, 1)
            pieces = self.svc.call(HTML, "CalendarDisplay", ["ann"], 5, year, "all", FAMILY, COLOURS,
                                   (first.weekday() + 1) % 7, 31, mdY(5, 1, year))
            self.assertIsInstance(pieces, list, self.svc.log_tail())
            self.assertTrue("Ann's birthday" in html.unescape("".join(pieces)), year)

            day = [e["EventName"] for e in self.cal("getEventsForDate", ["Ann"], "05", "05", str(year))]
            self.assertEqual(day, ["Ann's birthday"])
            self.assertEqual(self.cal("getEventsForDate", ["Ann"], "06", "05", str(year)), [])

            planner = self.svc.call(HTML, "getDayPlannerDisplay", [["ann"], "05", "05", str(year)],
                                    [["ann"], "06", "05", str(year)], FAMILY, COLOURS)
            self.assertIsInstance(planner, dict, self.svc.log_tail())
            self.assertIn("birthday", planner["0"])
            self.assertNotIn("birthday", planner["1"])

        for year, day in ((COMMON, "28"), (LEAP, "29")):
            names = [e["EventName"] for e in self.cal("getEventsForDate", ["Bob"], day, "02", str(year))]
            self.assertEqual(names, ["Bob's birthday"], year)
        self.assertEqual(self.cal("getEventsForDate", ["Bob"], "28", "02", str(LEAP)), [])

    def test_feed_repeats_them_yearly_as_the_month_view_does(self):
        token = self.setup("getFeedToken")
        conn = http.client.HTTPConnection(HOST, self.svc.port, timeout=30)
        try:
            conn.request("GET", "/ical/%s/family.ics" % token)
            reply = conn.getresponse()
            body = reply.read()
        finally:
            conn.close()
        self.assertEqual(reply.status, 200, body)

        events = {str(e["SUMMARY"]): e for e in icalendar.Calendar.from_ical(body).walk("VEVENT")}
        self.assertEqual(set(events), set(EXPECTED))
        years = [THIS_YEAR, PLANNED, LEAP, COMMON, LATER]
        got = {}
        for title, event in events.items():
            self.assertEqual(event["RRULE"]["FREQ"], ["YEARLY"], title)
            start = event.decoded("DTSTART")
            self.assertIsInstance(start, datetime.date)  # all day
            self.assertNotIsInstance(start, datetime.datetime)
            rule = rrule.rrulestr(event["RRULE"].to_ical().decode(),
                                  dtstart=datetime.datetime(start.year, start.month, start.day))
            for year in years:
                for o in rule.between(datetime.datetime(year, 1, 1), datetime.datetime(year, 12, 31), inc=True):
                    got.setdefault(title, set()).add(o.date())
        self.assertEqual(got, self.expected(EXPECTED, years))
        self.assertEqual(got, self.month_days(["ann", "bob"], years))
        self.assertEqual(events["Silver wedding"].decoded("DTSTART"), datetime.date(PLANNED, 6, 15))


if __name__ == "__main__":
    unittest.main()
