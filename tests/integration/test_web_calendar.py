"""The web app's month and day pages in headless chromium against the real service on a fresh store.

The household is set up through Python's XML-RPC client with the calls the set-up pages make (family,
members' colours and display counts, a chore of the activity page); everything after that is done in
the browser by clicking and typing: entries added on the day page are looked for on the month page,
a chore is ticked, entries are changed, moved, copied and deleted. What the browser did is checked
through the service's own day views. The month and day pages are kept as screenshots.

March 2027 is used throughout: its 1st is a Monday, so its Mondays are the 1st, 8th, 15th, 22nd and
29th. The service and the browser live on 10 February 2027, whatever day the test runs on."""

import datetime
import re
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from browser import app_url, screenshot, start_browser, wait_for
from domivo_harness import CAL, SETUP, DomivoService
import family_week
from family_week import COLOURS, entry_values, seed_family

HTML = "handler.Htmlrender"

FAMILY = family_week.FAMILY[:2]
TODAY = datetime.date(2027, 2, 10)  # the service's and the browser's: never in the month used
MONDAYS = [1, 8, 15, 22, 29]


def rgb(hex_colour):
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    return "rgb(%d, %d, %d)" % (r, g, b)


class WebCalendarTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser(today=TODAY)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.svc = DomivoService(today=TODAY).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        # Long enough entry texts that the month page shows titles whole.
        seed_family(self.svc, FAMILY, shown=("5", "40", "5"))
        self.driver.delete_all_cookies()
        self.open("month")
        self.driver.execute_script("localStorage.clear()")

    def setup(self, method, page, rows):
        self.assertEqual(self.svc.call(SETUP, method, page, rows), page, self.svc.log_tail())

    def save(self, *args, **kw):
        self.assertNotEqual(self.svc.call(CAL, "SaveEvent", entry_values(*args, **kw), "None"), False, self.svc.log_tail())

    def day_view(self, day, member="ann"):
        """{name: entry} of the member's day view of a day of March 2027."""
        view = self.svc.call(CAL, "getEventsForDate", [member], "%02d" % day, "03", "2027")
        self.assertIsInstance(view, list, self.svc.log_tail())
        return {e["EventName"]: e for e in view}

    # ---- the browser ----
    def open(self, route):
        self.driver.get(app_url(self.svc, route))

    def find(self, css):
        return wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, css))

    def click(self, css):
        """Clicks the element css names once it is there; one the page replaced meanwhile is found again."""
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, css).click() or True)

    def click_row(self, name):
        wait_for(self.driver, lambda d: self.popup_row(name).click() or True)

    def open_day(self, day):
        self.open("day/2027-03-%02d" % day)
        self.wait_day_shown()

    def wait_day_shown(self):
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, ".day-columns[aria-busy=false]"))

    def wait_status(self, pattern):
        return wait_for(self.driver, lambda d: re.search(pattern, d.find_element(By.ID, "day-status").text))

    def popup_row(self, name):
        """The day popup's row of an entry (clicking it opens the entry menu)."""
        def row(d):
            try:
                return next((tr for tr in d.find_elements(By.CSS_SELECTOR, "#day-popup tr.PopLink") if name in tr.text),
                            None)
            except StaleElementReferenceException:  # the day was being drawn again
                return None
        return wait_for(self.driver, row)

    def month_cells(self):
        """{day number: [(entry text, its members' dot colours)]} of the month grid shown, read in one go
        once the entries are whole."""
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#month-grid[aria-busy=false] td.daynumber"))
        cells = self.driver.execute_script("""
            const cells = {};
            for (const table of document.querySelectorAll('#month-grid table[data-day]')) {
              cells[Number(table.dataset.day.slice(8))] = [...table.querySelectorAll('font.entry')]
                  .map((f) => [f.querySelector('.entry-text').textContent,
                               [...f.querySelectorAll('.dot')].map((d) => getComputedStyle(d).backgroundColor)]);
            }
            return cells;""")
        return {int(day): [(text, tuple(dots)) for text, dots in fonts] for day, fonts in cells.items()}

    def days_showing(self, cells, text):
        return [day for day, fonts in sorted(cells.items()) if any(text in t for t, _ in fonts)]

    def submit_form(self, title=None, kind=None, start=None):
        form = self.find("#entry-form")
        if kind:
            Select(form.find_element(By.NAME, "kind")).select_by_visible_text(kind)
        if title is not None:
            box = form.find_element(By.NAME, "title")
            box.clear()
            box.send_keys(title)
        if start is not None:
            form.find_element(By.NAME, "start").send_keys(start)
        form.find_element(By.ID, "entry-save").click()

    # ---- the tests ----
    def test_entries_added_on_the_day_page_show_on_the_month_page(self):
        self.open_day(8)
        # An appointment through the quick-add line of the day popup ...
        quick = self.find("#day-popup #quickadd")
        quick.send_keys("Dentist,1030a,Ann", Keys.ENTER)
        self.wait_status("Dentist added")
        # ... and a weekly entry through the form: from the 8th, on Mondays (the day's weekday), for a year.
        self.click("#add-entry")
        self.submit_form(title="Swim practice", kind="Weekly", start="0430PM")
        self.wait_status("Swim practice saved")
        self.popup_row("Swim practice")
        self.assertEqual(self.day_view(8)["Dentist"]["StartTime"], "10:30a")
        self.assertEqual(self.day_view(8)["Swim practice"]["StartTime"], "4:30p")
        screenshot(self.driver, "web_day_page")

        self.click("a.day-month")
        wait_for(self.driver, lambda d: d.find_element(By.ID, "month-title").text == "March 2027")
        cells = self.month_cells()
        self.assertEqual(self.days_showing(cells, "Swim practice"), [8, 15, 22, 29])
        self.assertEqual(self.days_showing(cells, "Dentist"), [8])
        self.assertIn(("10:30a - Dentist", (rgb(COLOURS["Ann"]),)), cells[8])
        screenshot(self.driver, "web_month_page")
        self.driver.set_window_size(390, 844)  # a phone
        try:
            self.assertEqual(self.days_showing(self.month_cells(), "Swim practice"), [8, 15, 22, 29])
            screenshot(self.driver, "web_month_page_phone")
        finally:
            self.driver.set_window_size(1280, 900)

        # Bob alone: Ann's entries leave the grid; the next month still has the weekly entry.
        self.click("#page .member-filter input[value=Bob]")
        wait_for(self.driver, lambda d: not self.days_showing(self.month_cells(), "Dentist"))
        self.click("a.month-next")
        wait_for(self.driver, lambda d: d.find_element(By.ID, "month-title").text == "April 2027")
        self.click("#page .member-filter input[value='']")  # everyone again
        wait_for(self.driver, lambda d: self.days_showing(self.month_cells(), "Swim practice") == [5, 12, 19, 26])

        # A click on a day opens that day.
        self.click("a.month-prev")
        wait_for(self.driver, lambda d: d.find_element(By.ID, "month-title").text == "March 2027")
        self.click("#month-grid table[data-day='2027-03-15'] td.activity")
        wait_for(self.driver, lambda d: d.find_element(By.ID, "day-title").text == "Monday, March 15, 2027")
        self.assertIn("Swim practice", self.popup_row("Swim practice").text)

    def test_chore_ticked_for_the_member_shown(self):
        chore = {"StartDate": "3/1/2027", "StartTime": "7:00p", "EndDate": "3/31/2027", "EndTime": "", "UserName": "Ann",
                 "EventDesc": "Dishes", "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": "Mon"}
        self.setup("saveActivityInfo", "activity",
                   [{"UserName": "Ann", "activityarr": {}, "chorearr": {"0": chore}},
                    {"UserName": "Bob", "activityarr": {}, "chorearr": {}}])
        self.open_day(8)
        self.click("#page .member-filter input[value=Ann]")  # Ann alone: the planner is Ann's
        self.wait_day_shown()
        self.click("#planner-today input[type=checkbox]")
        self.wait_status("Dishes: done")
        self.assertIn("03/08/2027", self.day_view(8)["Dishes"]["CompletedFlag"]["ann"])
        self.assertTrue(self.find("#planner-today input[type=checkbox]").is_selected())
        # Unticked again: the day leaves the member's completions.
        self.click("#planner-today input[type=checkbox]")
        self.wait_status("Dishes: not done")
        self.assertNotIn("03/08/2027", self.day_view(8)["Dishes"]["CompletedFlag"]["ann"])
        self.assertFalse(self.find("#planner-today input[type=checkbox]").is_selected())

    def test_change_move_copy_and_delete_from_the_entry_menu(self):
        self.save("Vet", "SimpleEntry", "03/08/2027", ["Bob"], stime="9:00a")
        self.save("Choir", "RepeatingEntry", "03/01/2027", ["Ann"], stime="6:00p", end="03/31/2027", days="Mon")
        self.save("Piano", "SimpleEntry", "03/08/2027", ["Ann"])
        self.open_day(8)

        cases = [
            # (entry, menu button, status, day views afterwards: {day: names that must be there / absent})
            ("Vet", "menu-move", "Vet moved to Tuesday, March 9", {9: ["Vet"]}, {8: ["Vet"]}),
            ("Choir", "menu-delete-day", "Choir deleted on this day", {15: ["Choir"], 1: ["Choir"]}, {8: ["Choir"]}),
            ("Piano", "menu-copy", "Piano copied to Tuesday, March 9", {8: ["Piano"], 9: ["Piano"]}, {}),
            ("Piano", "menu-delete-all", "Piano deleted", {9: ["Piano"]}, {8: ["Piano"]}),
        ]
        for name, button, status, present, absent in cases:
            with self.subTest(name=name, action=button):
                self.click_row(name)
                self.click("#entry-menu ." + button)
                self.wait_status(status)
                for day, names in present.items():
                    found = {**self.day_view(day, "ann"), **self.day_view(day, "bob")}
                    for n in names:
                        self.assertIn(n, found, "day %d" % day)
                for day, names in absent.items():
                    found = {**self.day_view(day, "ann"), **self.day_view(day, "bob")}
                    for n in names:
                        self.assertNotIn(n, found, "day %d" % day)

        # A change of the weekly entry keeps its earlier days and its cancelled day.
        self.open_day(15)
        self.click_row("Choir")
        self.click("#entry-menu .menu-change")
        wait_for(self.driver, lambda d: d.find_element(By.NAME, "date").get_attribute("value") == "2027-03-01")
        self.submit_form(title="Choir rehearsal")
        self.wait_status("Choir rehearsal saved")
        for day, shown in ((1, True), (8, False), (15, True), (22, True)):
            self.assertEqual("Choir rehearsal" in self.day_view(day), shown, "day %d" % day)

    def test_family_text_is_shown_as_text(self):
        evil = "<img src=x onerror=alert(1)>Party"
        self.save(evil, "SimpleEntry", "03/08/2027", ["Ann"], stime="8:00p")
        self.open_day(8)
        self.click_row("Party")
        self.assertEqual(self.find("#entry-menu h3").text, "8:00p " + evil)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#page img"), [])

    def test_month_cut_inside_a_character_reference_shows_whole(self):
        # The month's markup comes in pieces of 4095 characters that may end inside a reference such
        # as "&amp;": titles full of "&" are added until one does, then the page must show them all.
        args = [FAMILY, 3, 2027, "all", FAMILY, [COLOURS[n] for n in FAMILY], 1, 31,
                "%d/%d/%d" % (TODAY.month, TODAY.day, TODAY.year)]
        titles = []
        cut_inside = False
        while not cut_inside and len(titles) < 200:
            titles.append("T&J %d%s" % (len(titles), "&" * (len(titles) % 3)))
            self.save(titles[-1], "SimpleEntry", "03/%02d/2027" % (len(titles) % 28 + 1), ["Ann"])
            pieces = self.svc.call(HTML, "CalendarDisplay", *args)
            cut_inside = any(re.search(r"&#?[A-Za-z0-9]*$", a) and re.match(r"#?[A-Za-z0-9]*;", b)
                             for a, b in zip(pieces, pieces[1:]))
        self.assertTrue(cut_inside, [p[-12:] for p in pieces])
        self.open("month/2027-03")
        shown = wait_for(self.driver, lambda d: [t for _, fonts in sorted(self.month_cells().items())
                                                 for t, _ in fonts] or None)
        self.assertEqual(sorted(shown), sorted(titles))
        self.assertNotIn("&am", self.driver.find_element(By.ID, "month-grid").text)


if __name__ == "__main__":
    unittest.main()
