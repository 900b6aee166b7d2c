"""An entry's reminder on the day page's form in headless chromium against the real service, at phone
and desktop size: set on a new appointment and a new weekly entry, stored as the lead's trigger in
every occurrence the month views answer, shown again when the entry is changed, changed and cleared.
A reminder without a start time is refused on the form. axe-core finds nothing critical or serious on
the form and the console stays empty."""

import datetime
import re
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser import DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, start_browser, wait_for
from domivo_harness import CAL, SETUP, DomivoService, primary_page

FAMILY = ["Ann", "Bob"]
D = datetime.date
DAY = D(2031, 1, 8)  # a Wednesday


class WebRemindersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser(*DESKTOP)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(FAMILY)), "familyinfo")
        self.driver.get(app_url(self.svc, ""))
        self.driver.execute_script("localStorage.clear(); sessionStorage.clear()")
        console_errors(self.driver)

    # ---- the service ----
    def occurrences(self, title, year=2031, month=1):
        """{day: "Reminder" or None} of the title's occurrences in the family's month view."""
        view = self.svc.call(CAL, "getEventsForMonth", [n.lower() for n in FAMILY], str(month), str(year), "all")
        return {int(e["StartDate"].split("/")[1]): e.get("Reminder")
                for entries in view.values() for e in entries if e["EventName"] == title}

    # ---- the browser ----
    def find(self, css):
        return wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, css))

    def open_day(self, day):
        self.driver.get(app_url(self.svc, "day/%s" % day.isoformat()))
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, ".day-columns[aria-busy=false]"))

    def wait_status(self, pattern, element="day-status"):
        return wait_for(self.driver, lambda d: re.search(pattern, d.find_element(By.ID, element).text))

    def set_value(self, element, value):
        self.driver.execute_script("arguments[0].value = arguments[1];"
                                   "arguments[0].dispatchEvent(new Event('change', {bubbles: true}));", element, value)

    def reminder(self, form):
        """The form's reminder choice, found by its label."""
        label = next(l for l in form.find_elements(By.CSS_SELECTOR, "label.form-field")
                     if l.text.strip().startswith("Reminder"))
        return Select(label.find_element(By.TAG_NAME, "select"))

    def change(self, day, title):
        """Opens the form of the title's entry from its row on the day."""
        self.open_day(day)

        def row(d):
            try:
                tr = next((tr for tr in d.find_elements(By.CSS_SELECTOR, "#day-popup tr.PopLink") if title in tr.text),
                          None)
                if tr is None:
                    return None
                tr.find_element(By.CSS_SELECTOR, "button").click()
                return True
            except StaleElementReferenceException:
                return None
        wait_for(self.driver, row)
        self.find("#entry-menu .menu-change").click()
        form = self.find("#entry-form")
        wait_for(self.driver, lambda d: d.find_element(By.NAME, "date").is_enabled())
        return form

    def save(self, form, title):
        self.assertEqual(axe_violations(self.driver), [], title)
        form.find_element(By.ID, "entry-save").click()
        self.wait_status(re.escape(title) + " saved")

    def add(self, kind, title, start, reminder):
        self.open_day(DAY)
        self.find("#add-entry").click()
        form = self.find("#entry-form")
        Select(form.find_element(By.NAME, "kind")).select_by_visible_text(kind)
        form.find_element(By.NAME, "title").send_keys(title)
        if start:
            self.set_value(form.find_element(By.NAME, "start"), start)
        if kind == "Weekly":
            self.set_value(form.find_element(By.NAME, "until"), "2031-01-31")
        self.reminder(form).select_by_visible_text(reminder)
        return form

    # ---- the test ----
    def test_reminder_set_stored_and_shown_on_change(self):
        for size in (PHONE, DESKTOP):
            resize(self.driver, size)
            tag = "phone" if size == PHONE else "desk"
            with self.subTest(size=tag):
                # Without a start time the form refuses the reminder and keeps the family's values.
                title = "Dentist " + tag
                form = self.add("Appointment", title, "", "10 minutes before")
                form.find_element(By.ID, "entry-save").click()
                wait_for(self.driver, lambda d: "A reminder needs a start time." in form.text)
                self.assertEqual(self.occurrences(title), {})
                self.set_value(form.find_element(By.NAME, "start"), "09:30")
                self.save(form, title)
                self.assertEqual(self.occurrences(title), {8: "-PT10M"})

                form = self.change(DAY, title)
                self.assertEqual(self.reminder(form).first_selected_option.text, "10 minutes before")
                self.reminder(form).select_by_visible_text("1 hour before")
                self.save(form, title)
                self.assertEqual(self.occurrences(title), {8: "-PT1H"})

                # A weekly entry: every occurrence carries it, and any of its days shows it.
                title = "Choir " + tag
                self.save(self.add("Weekly", title, "19:00", "1 day before"), title)
                self.assertEqual(self.occurrences(title), {d: "-P1D" for d in (8, 15, 22, 29)})
                form = self.change(D(2031, 1, 22), title)
                self.assertEqual(self.reminder(form).first_selected_option.text, "1 day before")
                self.reminder(form).select_by_visible_text("At the time")
                self.save(form, title)
                self.assertEqual(self.occurrences(title), {d: "PT0M" for d in (8, 15, 22, 29)})
                form = self.change(D(2031, 1, 15), title)
                self.assertEqual(self.reminder(form).first_selected_option.text, "At the time")
                self.reminder(form).select_by_visible_text("None")
                self.save(form, title)
                self.assertEqual(self.occurrences(title), {d: None for d in (8, 15, 22, 29)})
        self.assertEqual(console_errors(self.driver), [])


if __name__ == "__main__":
    unittest.main()
