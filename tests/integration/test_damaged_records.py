"""Records a family stores with odd values, through the running service's own save calls: every view,
page and feed that reads many records answers for all the records it can read, leaves out the one it
cannot with one application-log line naming it, and finds the day however it is written.

December 2026: the 1st is a Tuesday, the 5th a Saturday, the 7th a Monday."""

import http.client
import re
import unittest
from html.parser import HTMLParser

from domivo_harness import HOST, FamilyTestCase

HTML = "handler.Htmlrender"
FAMILY, COLOURS = ["Ann", "Bob"], ["red", "blue"]


def entry(title, tag, start, stime=" ", end="", days=""):
    """An event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, "", "", ["ann"], "0", "note", "", "", ""]
    values[12:15] = [end, days, ""]
    values[15:25] = ["", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


def list_item(title, date, stime):
    """A list item value array shown on the calendar, with every position."""
    return [title, "", "ListMakerItem", ["Ann"], "0", "", "0", "0", "0", "0", "0", 1, "Groceries", stime, "",
            date, date, "", 1, "", "", "0", ""]


def identifier(time_value):
    """The identifier text of an entry saved at a time value (twelve significant digits, a fraction)."""
    if isinstance(time_value, str):
        return time_value
    text = "%.12g" % time_value
    return text if "." in text else text + ".0"


class Texts(HTMLParser):
    """The texts of an HTML answer's font elements, and the values of its text inputs."""

    def __init__(self, html):
        super().__init__(convert_charrefs=True)
        self.texts, self.inputs, self._depth = [], [], 0
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag == "font":
            self._depth += 1
            self.texts.append("")
        if tag == "input" and dict(attrs).get("type") == "text" and dict(attrs).get("value"):
            self.inputs.append(dict(attrs)["value"])

    def handle_endtag(self, tag):
        if tag == "font":
            self._depth -= 1

    def handle_data(self, data):
        if self._depth:
            self.texts[-1] += data

    def names(self):
        return [t.replace("\xa0", " ").strip() for t in self.texts if t.strip("\xa0 ")]


class DamagedRecordsTest(FamilyTestCase):
    def setUp(self):
        super().setUp()
        self.ids = {}
        for values in (entry("Dentist", "SimpleEntry", "12/04/2026", stime="9:00a"),
                       entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon"),
                       entry("Party", "SimpleEntry", "Dec 6, 2026", stime="7:00p"),  # a spelled date
                       entry("Tea", "SimpleEntry", "12/05/2026", stime="3.30pm"),   # a time that is no time
                       entry(42, "SimpleEntry", "12/05/2026", stime="10:00a"),      # a title that is no text
                       entry("Later", "SimpleEntry", "soon", stime="10:00a")):      # a date that is none
            self.ids[values[0]] = identifier(self.cal("SaveEvent", values, "None"))
        # Milk as the Lists page saved it, with an empty start time; Eggs without the optional positions.
        for values in (list_item("Bins", "12/10/2026", " "), list_item("Milk", "12/05/2026", ""),
                       list_item("Eggs", "12/05/2026", "")[:19]):
            self.ids[values[0]] = self.cal("saveListEvent", values, -1)
        self.assertNotIn(False, self.ids.values(), self.svc.log_tail())

    def left_out(self, where):
        """The identifiers the application log says `where` left out."""
        return re.findall(r"error : %s left out entry (\S+) : " % re.escape(where), self.svc.app_log())

    def test_month_hash_places_every_readable_entry_on_its_day(self):
        month = self.cal("getEventsForMonth", ["ann"], 12, 2026, "all")
        self.assertIsInstance(month, dict, self.svc.log_tail())
        self.assertEqual({int(day): sorted(str(e["EventName"]) for e in entries) for day, entries in month.items()},
                         {4: ["Dentist"], 5: ["42", "Eggs", "Milk", "Tea"], 6: ["Party"], 7: ["Swim"],
                          10: ["Bins"], 14: ["Swim"], 21: ["Swim"], 28: ["Swim"]})

    def test_month_and_print_pages_leave_out_only_what_they_cannot_show(self):
        pages = {"month page": self.svc.call(HTML, "CalendarDisplay", ["ann"], 12, 2026, "all", FAMILY, COLOURS, 2,
                                             31, "11/01/2026"),
                 "print page": self.svc.call(HTML, "CalendarPrint", ["ann"], 12, 2026, "all", 2, 31, FAMILY,
                                             COLOURS)}
        for where, pieces in pages.items():
            self.assertIsInstance(pieces, list, where + "\n" + self.svc.log_tail())
            self.assertEqual(Texts("".join(pieces)).names(),
                             ["9:00a - Dentist", "Milk", "Eggs", "7:00p - Party", "Swim", "Bins", "Swim", "Swim",
                              "Swim"], where)
            self.assertEqual(self.left_out(where), [self.ids[42]], where)  # its title is no text
        # The day's ordering cannot read Tea's start time: it is left out of each page's 5th.
        self.assertEqual(set(self.left_out("time ordering")), {self.ids["Tea"]})

    def test_day_popups_and_planner_list_the_day(self):
        popup = self.svc.call(HTML, "CalendarDisplayPopup", ["ann"], "12/5/2026", "all", FAMILY, COLOURS, "Sat")
        self.assertIsInstance(popup, list, self.svc.log_tail())
        self.assertEqual(Texts("".join(popup)).names()[:4], ["Milk", "Eggs", "10:00a", "42"])
        edit = self.svc.call(HTML, "CalendarDisplayEditPopup", ["ann"], "12/5/2026", "all", "Sat")
        self.assertIsInstance(edit, list, self.svc.log_tail())
        self.assertEqual(Texts(edit[0]).inputs, ["Milk,,ann", "Eggs,,ann", "42,10:00a,ann"])
        # The day planner of the day and of the day before, the day written with and without its zero.
        for today, tomorrow in ((["05", "12", "2026"], ["06", "12", "2026"]), (["5", "12", "2026"], ["6", "12", "2026"]),
                                (["4", "12", "2026"], ["5", "12", "2026"])):
            planner = self.svc.call(HTML, "getDayPlannerDisplay", [["ann"]] + today, [["ann"]] + tomorrow, FAMILY,
                                    COLOURS)
            self.assertIsInstance(planner, dict, "%s\n%s" % (today, self.svc.log_tail()))
            days = {"0": today, "1": tomorrow}
            for key, day in days.items():
                expected = {"4": ["9:00a  Dentist"], "5": ["Milk", "Eggs", "10:00a  42"],
                            "6": ["7:00p  Party"]}[day[0].lstrip("0")]
                self.assertEqual(Texts(planner[key]).names(), expected, day)

    def test_day_week_and_appointment_table_find_the_day_however_it_is_written(self):
        on_the_5th = ["42", "Eggs", "Milk", "Tea"]
        for day, month, year in (("05", "12", "2026"), ("5", "12", "2026"), (5, 12, 2026)):
            view = self.cal("getEventsForDate", ["ann"], day, month, year)
            self.assertEqual(sorted(str(e["EventName"]) for e in view), on_the_5th, (day, month, year))
        week = self.cal("getEventsForWeek", [[["ann"], d, "12", "2026"] for d in ("5", "06", "7")])
        self.assertEqual([sorted(str(e["EventName"]) for e in v) for v in week], [on_the_5th, ["Party"], ["Swim"]])
        # The table's days count months from 0 and pass the day as given.
        table = self.cal("getShowAppEvts", ["ann"], ["11/5/2026", "11/7/2026"], FAMILY, COLOURS)
        self.assertIsInstance(table, list, self.svc.log_tail())
        names = Texts("".join(table)).names()
        for title in ("Milk", "Eggs", "42", "Swim"):
            self.assertIn(title, names)
        self.assertNotIn("Tea", names)
        self.assertEqual(set(self.left_out("time ordering")), {self.ids["Tea"]})

    def test_feed_holds_every_entry_but_the_one_without_a_day(self):
        token = self.setup("getFeedToken")
        conn = http.client.HTTPConnection(HOST, self.svc.port, timeout=30)
        try:
            conn.request("GET", "/ical/%s/family.ics" % token)
            reply = conn.getresponse()
            body = reply.read().decode()
        finally:
            conn.close()
        self.assertEqual(reply.status, 200, body)
        events = body.split("BEGIN:VEVENT")[1:]
        summaries = [re.search(r"^SUMMARY:(.*?)\r$", e, re.M).group(1) for e in events]
        self.assertEqual(sorted(s for s in summaries if s),
                         ["Bins", "Dentist", "Eggs", "Milk", "Party", "Swim", "Tea"])
        self.assertEqual(len(events), 8)  # and the one titled 42
        party = events[summaries.index("Party")]
        self.assertRegex(party, r"DTSTART;TZID=[^:\r]+:20261206T190000")
        self.assertEqual(self.left_out("calendar feed"), [self.ids["Later"]])


if __name__ == "__main__":
    unittest.main()
