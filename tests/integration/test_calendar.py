"""The calendar through Python's XML-RPC client against the running service: entries of each kind,
the month, day, week and journal views, cancelled days, moving, copying and deleting, changed entries,
completion and the day's percentage, carry-over items across a year boundary, and free-form schedules
through the real date script."""

import os
import unittest

from domivo_harness import FamilyTestCase

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"

# December 2026 starts on a Tuesday; the 7th, 14th, 21st and 28th are Mondays.


def entry(title, tag, start, members=("ann",), ident="0", stime="", etime="", end="", days="",
          freeform="", location="", track=0, carry=0, listname="Chores", details=""):
    """An event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, etime, location, list(members), ident, "note", "", "", ""]
    values[12:15] = [end, days, freeform]
    values[15:25] = [title + " item", track, carry, 0, 0, 0, 1, listname, "", details]
    return values


class CalendarTestCase(FamilyTestCase):
    def save(self, values, secs="None"):
        ident = self.cal("SaveEvent", values, secs)
        self.assertNotEqual(ident, False, self.svc.log_tail())
        return ident

    def month(self, members, month=12, year=2026):
        """The month view as {day: sorted titles}."""
        view = self.cal("getEventsForMonth", list(members), month, year, "all")
        self.assertIsInstance(view, dict, self.svc.log_tail())
        return {int(day): sorted(e["EventName"] for e in entries) for day, entries in view.items()}

    def days_of(self, members, title, month=12, year=2026):
        return sorted(day for day, titles in self.month(members, month, year).items() if title in titles)

    def day(self, members, date, month="12", year="2026"):
        view = self.cal("getEventsForDate", list(members), date, month, year)
        self.assertIsInstance(view, list, self.svc.log_tail())
        return view

    def titles_on(self, members, date, month="12", year="2026"):
        return sorted(e["EventName"] for e in self.day(members, date, month, year))

    def find_id(self, title, month=12, year=2026, members=("ann", "bob")):
        view = self.cal("getEventsForMonth", list(members), month, year, "all")
        ids = {e["EventID"] for entries in view.values() for e in entries if e["EventName"] == title}
        self.assertEqual(len(ids), 1, ids)
        return ids.pop()


class EntryKindsAndViewsTest(CalendarTestCase):
    def test_each_kind_in_the_month_day_week_and_journal_views(self):
        self.save(entry("Dentist", "SimpleEntry", "12/04/2026", stime="9a", etime="10:30 p", location="Clinic"))
        self.save(entry("Piano", "SimpleEntry", "12/12/2026", members=("bob",)))
        self.save(entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon,Wed"))
        self.save(entry("Bins", "ListMakerItem", "12/10/2026", end="12/10/2026"))

        self.assertEqual(self.month(["ann"]), {
            2: ["Swim"], 4: ["Dentist"], 7: ["Swim"], 9: ["Swim"], 10: ["Bins"], 14: ["Swim"], 16: ["Swim"],
            21: ["Swim"], 23: ["Swim"], 28: ["Swim"], 30: ["Swim"]})
        self.assertEqual(self.days_of(["BOB"], "Piano"), [12])  # member names match case-insensitively
        self.assertEqual(self.month(["ann"], 1, 2027), {})

        dentist = self.day(["ann"], "04")
        self.assertEqual([(e["EventName"], e["StartTime"], e["Location"]) for e in dentist],
                         [("Dentist", "9a", "Clinic")])  # the day view leaves times as stored
        month_dentist = self.cal("getEventsForMonth", ["ann"], 12, 2026, "all")["4"][0]
        self.assertEqual((month_dentist["StartTime"], month_dentist["EndTime"]), ("9:00a", "10:30p"))

        week = self.cal("getEventsForWeek", [[["ann"], "%02d" % d, "12", "2026"] for d in (7, 8, 9, 10)])
        self.assertEqual([sorted(e["EventName"] for e in view) for view in week],
                         [["Swim"], [], ["Swim"], ["Bins"]])

        journal = ["Snow day", "Journal", "12/15/2026", "12/15/2026", "", ["ann"], "We built a snowman", "bob"]
        self.assertIsInstance(self.cal("saveJournalEntry", journal), float)
        entries = self.cal("getJournalForDate", ["ann"], "15", "12", "2026")
        self.assertEqual([(e["EventName"], e["FromWho"]) for e in entries], [("Snow day", "bob")])
        self.assertEqual(self.cal("getJournalForDate", ["bob"], "15", "12", "2026"), [])

        # Everything survives a restart of the service.
        self.svc.stop()
        self.svc.start()
        self.assertEqual(self.days_of(["ann"], "Swim"), [2, 7, 9, 14, 16, 21, 23, 28, 30])
        self.assertEqual(len(self.cal("getJournalForDate", ["ann"], "15", "12", "2026")), 1)

    def test_cancel_move_copy_and_delete(self):
        self.save(entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon,Wed"))
        self.save(entry("Dentist", "SimpleEntry", "12/04/2026", stime="9:00a"))
        swim, dentist = self.find_id("Swim"), self.find_id("Dentist")

        self.assertEqual(self.cal("DeleteEvent", swim, "12/09/2026", 2), 1)  # cancel one day
        self.assertEqual(self.days_of(["ann"], "Swim"), [2, 7, 14, 16, 21, 23, 28, 30])
        self.assertEqual(self.titles_on(["ann"], "09"), [])

        self.assertEqual(self.cal("MoveEvent", swim, "12/15/2026", "12/14/2026"), 1)
        self.assertEqual(self.days_of(["ann"], "Swim"), [2, 7, 15, 16, 21, 23, 28, 30])
        moved = [e for e in self.day(["ann"], "15") if e["EventName"] == "Swim"]
        self.assertEqual([e["EventType"] for e in moved], ["SimpleEntry"])

        self.assertEqual(self.cal("CopyEvent", dentist, ["12/18/2026", "12/19/2026", "12/20/2026"]), 1)
        self.assertEqual(self.days_of(["ann"], "Dentist"), [4, 18, 19, 20])
        copies = self.cal("getEventsForMonth", ["ann"], 12, 2026, "all")
        ids = sorted(float(copies[d][0]["EventID"]) for d in ("18", "19", "20"))
        self.assertEqual(len(set(ids)), 3)

        self.assertEqual(self.cal("DeleteEvent", swim, "12/16/2026", 1), 1)  # the whole entry
        self.assertEqual(self.days_of(["ann"], "Swim"), [15])  # the moved day is an entry of its own
        self.assertEqual(self.cal("DeleteEvent", dentist, "12/04/2026", 2), 1)  # appointments go whole
        self.assertEqual(self.days_of(["ann"], "Dentist"), [18, 19, 20])

    def test_changed_entries(self):
        self.save(entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon"))
        swim = self.find_id("Swim")
        self.cal("DeleteEvent", swim, "12/14/2026", 2)

        new_secs = 2000000000.5
        answer = self.save(entry("Swim club", "RepeatingEntry", "12/01/2026", ident=swim, end="12/31/2026",
                                 days="Mon", stime="5p"), new_secs)
        self.assertEqual(answer, new_secs)
        self.assertEqual(self.find_id("Swim club"), str(new_secs))  # a new identifier
        self.assertEqual(self.days_of(["ann"], "Swim club"), [7, 21, 28])  # the cancelled day is kept
        self.assertEqual(self.days_of(["ann"], "Swim"), [])

        self.save(entry("Bins", "ListMakerItem", "12/10/2026", end="12/10/2026"))
        bins = self.find_id("Bins")
        self.save(entry("Bins out", "ListMakerItem", "12/11/2026", ident=bins, end="12/11/2026"))
        self.assertEqual(self.find_id("Bins out"), bins)  # a list item keeps its identifier
        self.assertEqual(self.days_of(["ann"], "Bins out"), [11])

        # An appointment's day only changes through MoveEvent.
        self.save(entry("Dentist", "SimpleEntry", "12/04/2026"))
        dentist = self.find_id("Dentist")
        self.save(entry("Dentist moved", "SimpleEntry", "12/05/2026", ident=dentist))
        self.assertEqual(self.days_of(["ann"], "Dentist"), [4])
        self.save(entry("Dentist 2", "SimpleEntry", "12/04/2026", ident=dentist, stime="8a"))
        self.assertEqual(self.days_of(["ann"], "Dentist 2"), [4])

    def test_one_stored_entry_by_its_identifier(self):
        """What a form asks before it changes a whole series: the entry as stored, not an occurrence."""
        cases = [("Swim", "RepeatingEntry", "11/02/2026", "Mon", 2000000100.5),
                 ("Bins", "ListMakerItem", "11/03/2026", "", 2000000200.25)]
        for title, tag, start, days, secs in cases:
            self.assertEqual(self.save(entry(title, tag, start, end="12/31/2026", days=days), secs), secs)
            with self.subTest(title=title):
                stored = self.cal("getEvent", str(secs))
                self.assertEqual((stored["EventName"], stored["StartDate"], stored["EndDate"]),
                                 (title, start, "12/31/2026"))
                self.assertEqual(self.cal("getEvent", secs)["EventName"], title)  # the number itself
        self.assertEqual(self.cal("getEvent", "123.0"), "null")
        self.assertIs(self.cal("getEvent", ["not", "an", "identifier"]), False)
        self.assertEqual(self.cal("testMethod"), "Hello..............")

    def test_entries_saved_at_the_same_instant_are_all_kept(self):
        secs = 1999999999.0
        first = self.save(entry("One", "SimpleEntry", "12/04/2026"), secs)
        second = self.save(entry("Two", "SimpleEntry", "12/04/2026"), secs)
        self.assertEqual(first, secs)
        self.assertAlmostEqual(second, secs + 0.01, places=6)
        self.assertEqual(self.cal("inlineSaveEvent", [entry("Three", "SimpleEntry", "12/05/2026"),
                                                      entry("Four", "SimpleEntry", "12/05/2026")]), 1)
        three, four = float(self.find_id("Three")), float(self.find_id("Four"))
        self.assertAlmostEqual(four - three, 0.01, places=4)
        self.assertEqual(self.month(["ann"]), {4: ["One", "Two"], 5: ["Four", "Three"]})

    def test_changes_of_missing_entries_fail_and_answer_false(self):
        self.assertIs(self.cal("DeleteEvent", "123.0", "12/04/2026", 1), False)
        self.assertIs(self.cal("MoveEvent", "123.0", "12/05/2026", "12/04/2026"), False)
        self.assertIs(self.cal("setChoreCompleted", "123.0", "12/04/2026", "ann", "12/04/2026"), False)
        self.assertEqual(self.cal("testMethod"), "Hello..............")
        self.assertIs(self.cal("getEventsForMonth", ["ann"]), False)  # too few arguments
        self.assertEqual(self.month(["ann"]), {})


class CompletionTest(CalendarTestCase):
    def test_tracked_item_completion_and_the_day_percentage(self):
        self.save(entry("Homework", "ListMakerItem", "12/15/2026", end="12/15/2026", track=1))
        item = self.find_id("Homework")
        self.assertEqual(self.titles_on(["ann"], "15"), ["Homework"])
        self.assertEqual(self.cal("getPercentage"), 0)
        self.assertEqual(self.cal("setChoreCompleted", item, "12/15/2026", "ann", "12/15/2026"), 1)
        self.titles_on(["ann"], "15")
        self.assertEqual(self.cal("getPercentage"), 100)
        self.titles_on(["ann"], "16")  # nothing tracked that day
        self.assertEqual(self.cal("getPercentage"), 0)

    def test_open_carry_over_item_follows_into_the_new_year_until_completed(self):
        self.save(entry("Thank-you cards", "ListMakerItem", "12/28/2026", end="12/28/2026", carry=1))
        item = self.find_id("Thank-you cards")
        self.assertEqual(self.titles_on(["ann"], "27"), [])
        for date, month, year in (("28", "12", "2026"), ("31", "12", "2026"), ("05", "01", "2027")):
            self.assertEqual(self.titles_on(["ann"], date, month, year), ["Thank-you cards"], (date, month))

        self.assertEqual(self.cal("setChoreCompleted", item, "12/30/2026", "ann", "12/30/2026"), 1)
        self.assertEqual(self.titles_on(["ann"], "29"), ["Thank-you cards"])
        self.assertEqual(self.titles_on(["ann"], "30"), ["Thank-you cards"])
        self.assertEqual(self.titles_on(["ann"], "31"), [])
        self.assertEqual(self.titles_on(["ann"], "05", "01", "2027"), [])


class FreeFormTest(CalendarTestCase):
    def test_free_form_schedules_through_the_date_script(self):
        self.save(entry("Book club", "RepeatingEntry", "", freeform="every tuesday"))
        self.save(entry("Council", "RepeatingEntry", "", freeform="1st monday of every month"))
        self.save(entry("Trip", "RepeatingEntry", "", freeform="12/20/2026 - 12/23/2026"))
        self.save(entry("Rent", "RepeatingEntry", "", freeform="1st day of every month"))

        self.assertEqual(self.days_of(["ann"], "Book club"), [1, 8, 15, 22, 29])
        self.assertEqual(self.days_of(["ann"], "Council"), [7])
        self.assertEqual(self.days_of(["ann"], "Trip"), [20, 21, 22, 23])
        self.assertEqual(self.month(["ann"])[1].count("Rent"), 1)  # not January's 1st as well
        self.assertEqual(self.days_of(["ann"], "Council", 1, 2027), [4])
        self.assertEqual(self.titles_on(["ann"], "22"), ["Book club", "Trip"])
        self.assertEqual(self.days_of(["bob"], "Book club"), [])

        # An expression is data, never a command.
        self.save(entry("Odd", "RepeatingEntry", "", freeform="$(touch pwned); `touch pwned2`"))
        self.assertEqual(self.days_of(["ann"], "Odd"), [])
        self.assertFalse(any(n.startswith("pwned") for n in os.listdir(self.svc.workdir)))

        stamps = self.cal("getDates", "12/25/2026")
        self.assertEqual(stamps[:8], "20261225")


class AppointmentTableTest(CalendarTestCase):
    def test_table_of_the_days_escapes_family_texts(self):
        self.save(entry("<script>alert(1)</script>", "SimpleEntry", "12/04/2026", stime="9:00a"))
        self.save(entry("Piano & voice", "SimpleEntry", "12/04/2026", members=("bob",), stime="4:00p"))
        pieces = self.cal("getShowAppEvts", ["ann", "bob"], ["11/4/2026", "11/5/2026"], ["Ann", "Bob"],
                          ["#ff0000", "#0000ff"])
        html = "".join(pieces)
        self.assertIn("Friday, 12/4/2026", html)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", html)
        self.assertNotIn("<script>", html)
        self.assertIn("Piano &amp; voice", html)
        self.assertIn("No Appointments", html)  # the 5th
        self.assertEqual(self.cal("getShowAppEvts", ["ann"], ["11/6/2026"], ["Ann", "Bob"], ["#f00", "#00f"]),
                         "NoApp")

        appointments = self.cal("getAppointments", ["12/04/2026"], "", ["bob"])
        self.assertEqual([a["EventDesc"] for a in appointments["20261204"]], ["Piano & voice"])


if __name__ == "__main__":
    unittest.main()
