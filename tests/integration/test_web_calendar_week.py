"""A family's week on the month, agenda and day pages, at phone and desktop size, in headless chromium
against the real service.

The week is seeded through Python's XML-RPC client with the calls the set-up and day pages make: four
members with their colours (one a light green), appointments with long titles, shared entries, a
weekly entry, a chore of the activity page, family-list items and a birthday. Each page is then
checked as the family meets it: axe-core finds nothing critical or serious, the console stays empty
(no refused inline handler), nothing scrolls sideways, titles are whole and members are dots, and the
day's entries can be opened, changed and deleted with the keyboard alone. Screenshots of each page go
to the build's artifacts folder.

The week of Monday 11 March 2030 is used, and the service and the browser live on 20 February 2030:
never in the month shown, so the agenda lists the whole month."""

import datetime
import re
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from browser import DESKTOP, PHONE, axe_violations, console_errors, resize, screenshot, wait_for
from domivo_harness import CAL
from family_week import COLOURS, CONFERENCE, FAMILY, SWIMMING, WeekPageTest, save_entry, seed_week

MONTH = "2030-03"
MONDAY = datetime.date(2030, 3, 11)
TODAY = datetime.date(2030, 2, 20)  # the service's and the browser's: never in the month shown
INK = "rgb(29, 35, 48)"  # the pages' text colour

ORTHODONTIST = "Orthodontist appointment for Cleo's braces"
TOURNAMENT = "Dan's soccer tournament at Riverside Park"


def rgb(hex_colour):
    return "rgb(%d, %d, %d)" % tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


class FamilyWeekTest(WeekPageTest):
    today = TODAY

    def seed_week(self):
        seed_week(self.svc, MONDAY)
        for title, tag, start, members, fields in [
            ("Dentist", "SimpleEntry", "03/11/2030", ["Cleo"], {"stime": "8:00a"}),
            (ORTHODONTIST, "SimpleEntry", "03/12/2030", ["Cleo"], {"stime": "3:15p", "etime": "4:00p"}),
            ("Date night", "SimpleEntry", "03/15/2030", ["Ann", "Bob"], {"stime": "7:00p"}),
            (TOURNAMENT, "SimpleEntry", "03/16/2030", ["Dan", "Cleo"], {"stime": "10:00a"}),
        ]:
            save_entry(self.svc, title, tag, start, members, **fields)

    def day_names(self, day):
        """The names of the whole family's entries on a day of March 2030, as the service keeps them."""
        view = self.call(CAL, "getEventsForDate", [n.lower() for n in FAMILY], "%02d" % day, "03", "2030")
        return [e["EventName"] for e in view]

    # ---- the browser ----
    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def click(self, css):
        """Clicks the element css names once it is there; one the page replaced meanwhile is found again."""
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, css).click() or True)

    def wait_ready(self, css):
        """Waits until the element css names is drawn (aria-busy false)."""
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, css + "[aria-busy=false]"))

    def wait_status(self, pattern):
        return wait_for(self.driver, lambda d: re.search(pattern, d.find_element(By.ID, "day-status").text))

    def check_page(self, name):
        """What every page must be: no blocking axe finding, no console error, no sideways scrolling."""
        self.assertEqual(axe_violations(self.driver), [], name)
        self.assertEqual(console_errors(self.driver), [], name)
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), self.js("return innerWidth"), name)
        screenshot(self.driver, name)

    def grid_entries(self):
        """{day: [{text, title, dots: [colours], color, size}]} of the month grid, read in one go."""
        self.wait_ready("#month-grid")
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#month-grid font.entry .dots"))
        return {int(k): v for k, v in self.js("""
            const cells = {};
            for (const table of document.querySelectorAll('#month-grid table[data-day]')) {
              cells[Number(table.dataset.day.slice(8))] = [...table.querySelectorAll('font.entry')].map((f) => ({
                text: f.querySelector('.entry-text').textContent, title: f.title,
                dots: [...f.querySelectorAll('.dot')].map((d) => getComputedStyle(d).backgroundColor),
                color: getComputedStyle(f).color, size: parseFloat(getComputedStyle(f).fontSize),
                clipped: f.querySelector('.entry-text').scrollWidth > f.querySelector('.entry-text').clientWidth}));
            }
            return cells;""").items()}

    def focus_by_tab(self, matches, limit=80):
        """Presses Tab until the focused element satisfies the script `matches` (given el)."""
        for _ in range(limit):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()  # to whatever has the focus
            if self.js("const el = document.activeElement; return Boolean(%s);" % matches):
                return self.driver.switch_to.active_element
        self.fail("Tab never reached " + matches)

    # ---- the tests ----
    def test_month_grid_at_desktop_size(self):
        self.open("month/" + MONTH)
        cells = self.grid_entries()
        shared = next(e for e in cells[11] if CONFERENCE in e["title"])
        # The whole title, shortened by the cell's width (the service cut it at 15 letters).
        self.assertEqual(shared["text"], "9:30a - " + CONFERENCE)
        self.assertTrue(shared["clipped"])
        # Shared entries: a dot per member, dark text.
        self.assertEqual(shared["dots"], [rgb(COLOURS["Ann"]), rgb(COLOURS["Bob"])])
        self.assertEqual(shared["color"], INK)
        swim = next(e for e in cells[13] if SWIMMING in e["text"])
        self.assertEqual((swim["dots"], swim["color"]), ([rgb(COLOURS["Cleo"])], INK))
        self.assertIn("Gran's 80th birthday", [e["text"] for e in cells[14]])
        self.check_page("month-desktop")

        # In a past month every cell is of the service's class "prevDate", the other months' blank cells
        # too: the 1st must still look like a day of the month, unlike them.
        self.open("month/2020-04")
        self.wait_ready("#month-grid")
        shade = self.js("""
            const day1 = document.querySelector('#month-grid table[data-day="2020-04-01"]').closest('td');
            const blank = document.querySelector('#month-grid td.other-month');
            return [day1.className, blank.className, getComputedStyle(day1).backgroundColor,
                    getComputedStyle(blank).backgroundColor];""")
        self.assertEqual(shade[0:2], ["prevDate Main", "prevDate Main other-month"])
        self.assertNotEqual(shade[2], shade[3])
        self.open("month/" + MONTH)
        self.wait_ready("#month-grid")

        # The day's number is a link: Enter on it opens the day.
        link = self.focus_by_tab("el.matches('a.day-link') && el.textContent === '12'")
        link.send_keys(Keys.ENTER)
        wait_for(self.driver, lambda d: d.find_element(By.ID, "day-title").text == "Tuesday, March 12, 2030")

    def test_phone_opens_the_agenda_and_the_grid_is_one_tap_away(self):
        resize(self.driver, PHONE)
        self.open("month/" + MONTH)
        self.wait_ready("#month-agenda")
        days = self.js("""return [...document.querySelectorAll('#month-agenda .agenda-day')].map((d) => [
            d.querySelector('h2').textContent,
            [...d.querySelectorAll('.agenda-entry')].map((e) => [e.querySelector('.agenda-title').textContent,
                                                                   e.querySelectorAll('.dot').length,
                                                                   parseFloat(getComputedStyle(e).fontSize)])])""")
        by_day = {day: {title: dots for title, dots, _ in entries} for day, entries in days}
        self.assertEqual(by_day["Monday, March 11, 2030"],
                         {"Water the plants": 1, "Dentist": 1, CONFERENCE: 2, SWIMMING: 1})
        self.assertEqual(by_day["Saturday, March 16, 2030"], {"Water the plants": 1, TOURNAMENT: 2})
        self.assertGreaterEqual(min(size for _, entries in days for _, _, size in entries), 14)
        self.assertFalse(self.driver.find_element(By.ID, "month-grid").is_displayed())
        self.check_page("month-phone")

        self.click("#month-view")
        cells = self.grid_entries()
        self.assertFalse(self.driver.find_element(By.ID, "month-agenda").is_displayed())
        self.assertGreaterEqual(min(e["size"] for day in cells.values() for e in day), 12)
        heads = self.js("""return [...document.querySelectorAll('#month-grid thead th')].map((th) =>
            [...th.children].filter((c) => c.getBoundingClientRect().width > 1).map((c) => c.textContent).join(''))""")
        self.assertEqual(heads, ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"])
        self.check_page("month-grid-phone")

    def test_day_page_at_both_sizes(self):
        for size, name in ((DESKTOP, "day-desktop"), (PHONE, "day-phone")):
            with self.subTest(name=name):
                resize(self.driver, size)
                self.open("day/2030-03-14")
                self.wait_ready(".day-columns")
                wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#planner-today input[type=checkbox]"))
                planner = self.driver.find_element(By.ID, "planner-today").text
                self.assertIn("Take out the recycling", planner)
                self.assertIn("Gran's 80th birthday", self.driver.find_element(By.ID, "day-popup").text)
                self.check_page(name)
        # The quick-edit list beside the popup: labelled lines, no id of the popup repeated.
        self.click("#day-popup input[value='Quick Edit']")
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#quick-edit input.QAEditInput").is_displayed())
        self.assertEqual(axe_violations(self.driver), [])
        self.assertEqual(console_errors(self.driver), [])

    def test_keyboard_alone_opens_changes_and_deletes_an_entry(self):
        self.open("day/2030-03-11")
        self.wait_ready(".day-columns")
        entry = self.focus_by_tab("el.matches('#day-popup .entry-button') && el.textContent.includes('Dentist')")
        entry.send_keys(Keys.ENTER)
        change = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#entry-menu .menu-change"))
        self.assertEqual(self.driver.switch_to.active_element, change)
        change.send_keys(Keys.ENTER)
        title = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#entry-form input[name=title]"))
        wait_for(self.driver, lambda d: d.switch_to.active_element == title)
        title.send_keys(Keys.END, " check-up", Keys.ENTER)
        self.wait_status("Dentist check-up saved")
        self.assertIn("Dentist check-up", self.day_names(11))

        entry = self.focus_by_tab("el.matches('#day-popup .entry-button') && el.textContent.includes('Dentist check-up')")
        entry.send_keys(Keys.ENTER)
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#entry-menu .menu-change"))
        self.focus_by_tab("el.matches('#entry-menu .menu-delete-all')").send_keys(Keys.ENTER)
        self.wait_status("Dentist check-up deleted")
        self.assertNotIn("Dentist check-up", self.day_names(11))

        quick = self.focus_by_tab("el.matches('#quickadd')")
        self.assertEqual(quick.accessible_name, "Quick add")
        quick.send_keys("Soccer,330p, Dan", Keys.ENTER)
        self.wait_status("Soccer added")
        self.assertIn("Soccer", self.day_names(11))
        self.assertEqual(console_errors(self.driver), [])

    def test_form_shows_only_the_kind_s_fields_and_refuses_an_end_before_the_start(self):
        self.open("day/2030-03-12")
        self.wait_ready(".day-columns")
        self.click("#add-entry")
        form = wait_for(self.driver, lambda d: d.find_element(By.ID, "entry-form"))

        def shown(name):
            return form.find_element(By.NAME, name).is_displayed()
        kind = Select(form.find_element(By.NAME, "kind"))
        for label, until, place in (("Appointment", False, True), ("Weekly", True, True), ("Chore", True, False),
                                    ("Appointment", False, True)):
            with self.subTest(kind=label):
                kind.select_by_visible_text(label)
                self.assertEqual((shown("until"), shown("location")), (until, place))

        form.find_element(By.NAME, "title").send_keys("Piano recital")
        form.find_element(By.NAME, "start").send_keys("0400PM")
        form.find_element(By.NAME, "end").send_keys("0300PM")
        form.find_element(By.ID, "entry-save").click()
        message = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#entry-form .status.error"))
        self.assertEqual(message.text, "The entry ends before it starts.")
        self.assertEqual(form.find_element(By.NAME, "end").get_attribute("aria-invalid"), "true")
        self.assertNotIn("Piano recital", self.day_names(12))

        form.find_element(By.NAME, "end").send_keys("0500PM")
        form.find_element(By.ID, "entry-save").click()
        self.wait_status("Piano recital saved")
        self.assertIn("Piano recital", self.day_names(12))

    def test_one_member_chooser_for_the_bar_and_the_month(self):
        self.open("month/" + MONTH)
        self.grid_entries()
        bar = wait_for(self.driver, lambda d: d.find_element(By.ID, "member") if d.find_element(
            By.ID, "member").is_displayed() else None)
        Select(bar).select_by_visible_text("Dan")
        wait_for(self.driver, lambda d: d.find_element(
            By.CSS_SELECTOR, ".member-filter input[value=Dan]").is_selected())

        def days_with(text):
            return sorted(day for day, entries in self.grid_entries().items()
                          if any(text in e["title"] for e in entries))
        wait_for(self.driver, lambda d: days_with("Swimming") == [])
        self.assertEqual(days_with("Dan's soccer"), [16])
        # The month's own chooser is the same choice: Everyone there is Everyone in the bar.
        self.click(".member-filter label.member-everyone")
        wait_for(self.driver, lambda d: Select(d.find_element(By.ID, "member")).first_selected_option.text == "Everyone")
        wait_for(self.driver, lambda d: {4, 13, 27} <= set(days_with("Swimming")))
        self.assertEqual(console_errors(self.driver), [])


if __name__ == "__main__":
    unittest.main()
