"""The entry form's repeats in headless chromium against the real service, at phone and desktop size.

On a store seeded with a family's week (appointments with odd titles, a weekly entry, a chore of the
activity page, list items and a birthday), each repeat is made on the day page's form: every day until
a day, weekly without end, every 3 weeks on two days across a year's end, monthly on the 31st, on the
2nd Tuesday and on the last Friday, yearly on February 29. Each must show on its days in the month
page and in the service's month views over a window of months (counted by repeat_days.py); then one
day is moved, one deleted, and the whole series deleted from the entry menu. axe-core finds nothing
critical or serious on the form and the console stays empty."""

import datetime
import re
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser import DESKTOP, PHONE, axe_violations, console_errors, resize, screenshot, wait_for
from domivo_harness import CAL
import family_week
from family_week import WeekPageTest
from repeat_days import days_of

FAMILY = family_week.FAMILY[:3]
D = datetime.date
TODAY = D(2027, 11, 20)  # the service's and the browser's: before the first day of every repeat
WINDOW = (D(2030, 12, 1), D(2031, 3, 31))

# (kind label, title, first day, form settings, rule for repeat_days, last day or None, month shown,
#  day moved, day deleted)
CASES = [
    ("Every day", "Feed the cat", D(2030, 12, 30), {}, ("daily",), D(2031, 1, 5), (2031, 1),
     D(2031, 1, 5), D(2031, 1, 3)),
    ("Weekly", "Swim <club> & co", D(2030, 12, 2), {}, ("weeks", 1, {0}), None, (2031, 1),
     D(2031, 1, 6), D(2031, 1, 13)),
    ("Every few weeks", "Chess club", D(2030, 12, 17), {"weeks": 3, "days": ["Thu"]}, ("weeks", 3, {1, 3}), None,
     (2031, 1), D(2031, 1, 7), D(2031, 1, 9)),
    ("Monthly", "Pay rent", D(2030, 12, 31), {"by": "On a date", "date": 31}, ("date", 31), None, (2031, 1),
     D(2031, 1, 31), D(2031, 3, 31)),
    ("Monthly", "Book club", D(2030, 12, 10), {"by": "On a weekday"}, ("weekday", 2, 1), None, (2031, 1),
     D(2031, 1, 14), D(2031, 2, 11)),
    ("Monthly", "Pizza night", D(2030, 12, 27), {"by": "On a weekday", "ordinal": "last"}, ("weekday", -1, 4),
     D(2031, 3, 31), (2031, 1), D(2031, 1, 31), D(2031, 2, 28)),
    ("Yearly", "Leap birthday", D(2028, 2, 29), {}, ("yearly",), None, (2032, 2), D(2028, 2, 29), D(2036, 2, 29)),
]


def months(start, end):
    y, m = start.year, start.month
    while (y, m) <= (end.year, end.month):
        yield y, m
        y, m = (y + 1, 1) if m == 12 else (y, m + 1)


class WebRepeatsTest(WeekPageTest):
    today = TODAY

    def seed_week(self):
        family_week.seed_week(self.svc, D(2031, 1, 13), family=FAMILY, shown=("5", "40", "5"), chore_owner="Bob", entries=[
            ("Dentist; bring the \"forms\"", "SimpleEntry", D(2031, 1, 7), ["Cleo"], {"stime": "8:00a"}),
            ("Ünïcode ☃ lunch", "SimpleEntry", D(2031, 1, 14), ["Ann", "Bob"], {"stime": "12:00p", "etime": "1:00p"}),
            ("Piano", "RepeatingEntry", D(2030, 12, 2), ["Cleo"], {"stime": "4:30p", "end": D(2031, 3, 31), "days": "Wed"}),
            ("Buy milk", "ListMakerItem", D(2031, 1, 8), ["Ann"], {"end": D(2031, 1, 8), "category": "Errands"}),
        ])

    def series_days(self, title, start, end):
        """{date: entry type} of the title's occurrences in the family's month views from start to end
        (a yearly series: in its month and the next of each year)."""
        found = {}
        for y, m in months(start, end):
            if start.month == 2 and start.day == 29 and m not in (2, 3):
                continue
            view = self.call(CAL, "getEventsForMonth", [n.lower() for n in FAMILY], str(m), str(y), "all")
            for entries in view.values():
                for e in entries:
                    if e["EventName"] == title:
                        mo, d, yr = (int(p) for p in e["StartDate"].split("/"))
                        found[D(yr, mo, d)] = e["EventType"]
        return {d: t for d, t in found.items() if start <= d <= end}

    # ---- the browser ----
    def find(self, css):
        return wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, css))

    def click(self, css):
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, css).click() or True)

    def open_day(self, day):
        self.open("day/%s" % day.isoformat())
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, ".day-columns[aria-busy=false]"))

    def wait_status(self, pattern):
        return wait_for(self.driver, lambda d: re.search(pattern, d.find_element(By.ID, "day-status").text))

    def click_row(self, name):
        def row(d):
            try:
                tr = next((tr for tr in d.find_elements(By.CSS_SELECTOR, "#day-popup tr.PopLink") if name in tr.text), None)
                if tr is None:
                    return None
                tr.find_element(By.CSS_SELECTOR, "button").click()
                return True
            except StaleElementReferenceException:
                return None
        wait_for(self.driver, row)

    def set_value(self, element, value):
        self.driver.execute_script("arguments[0].value = arguments[1];"
                                   "arguments[0].dispatchEvent(new Event('change', {bubbles: true}));", element, value)

    def label(self, form, text):
        """The check box of the form's label with this visible text."""
        return next(l for l in form.find_elements(By.CSS_SELECTOR, "label") if l.text.strip() == text)

    def make(self, kind, title, first, settings, until):
        self.open_day(first)
        self.click("#add-entry")
        form = self.find("#entry-form")
        Select(form.find_element(By.NAME, "kind")).select_by_visible_text(kind)
        form.find_element(By.NAME, "title").send_keys(title)
        if until:
            self.set_value(form.find_element(By.NAME, "until"), until.isoformat())
        else:
            self.label(form, "No end").click()
        if "weeks" in settings:
            box = form.find_element(By.NAME, "weeks")
            box.clear()
            box.send_keys(str(settings["weeks"]))
        for day in settings.get("days", []):
            self.label(form, day).click()
        if "by" in settings:
            Select(form.find_element(By.NAME, "by")).select_by_visible_text(settings["by"])
        if "date" in settings:
            self.assertEqual(form.find_element(By.NAME, "month-date").get_attribute("value"), str(settings["date"]))
        if "ordinal" in settings:
            Select(form.find_element(By.NAME, "ordinal")).select_by_visible_text(settings["ordinal"])
        self.assertEqual(axe_violations(self.driver), [], kind)
        form.find_element(By.ID, "entry-save").click()
        self.wait_status(re.escape(title) + " saved")

    def month_days(self, year, month, title):
        self.open("month/%d-%02d" % (year, month))
        # The grid on a desktop, the agenda on a phone: whichever is shown, once drawn.
        wait_for(self.driver, lambda d: d.find_elements(
            By.CSS_SELECTOR, "#month-grid[aria-busy=false]:not([hidden]) td.daynumber, #month-agenda[aria-busy=false]:not([hidden])"))
        return self.driver.execute_script("""
            const days = [];
            const has = (node, css) => [...node.querySelectorAll(css)].some((t) => t.textContent.includes(arguments[0]));
            if (!document.getElementById('month-grid').hidden) {
              for (const table of document.querySelectorAll('#month-grid table[data-day]'))
                if (has(table, 'font.entry .entry-text')) days.push(Number(table.dataset.day.slice(8)));
            } else {
              for (const day of document.querySelectorAll('#month-agenda .agenda-day'))
                if (has(day, '.agenda-title')) days.push(Number(/ (\\d+), \\d{4}$/.exec(day.querySelector('h2').textContent)[1]));
            }
            return days;""", title)

    def menu(self, day, title, button):
        self.open_day(day)
        self.click_row(title)
        self.click("#entry-menu ." + button)

    # ---- the test ----
    def test_each_repeat_made_seen_changed_and_deleted(self):
        for size in (PHONE, DESKTOP):
            resize(self.driver, size)
            for kind, title, first, settings, rule, until, (y, m), moved, deleted in CASES:
                title = "%s %s" % (title, "phone" if size == PHONE else "desk")
                with self.subTest(kind=kind, title=title):
                    self.make(kind, title, first, settings, until)
                    window = (min(first, WINDOW[0]), max(moved, deleted, WINDOW[1]))
                    expected = days_of(rule, first, until, *window)
                    self.assertIn(moved, expected)
                    self.assertIn(deleted, expected)
                    self.assertEqual(sorted(self.series_days(title, *window)), expected)
                    self.assertEqual(self.month_days(y, m, title),
                                     [d.day for d in expected if (d.year, d.month) == (y, m)])
                    self.assertEqual(axe_violations(self.driver), [], "month page")
                    screenshot(self.driver, "web_repeats_month_%s_%s" % (rule[0], size[0]))

                    # One day moved to the next: it leaves the series and is an appointment there.
                    self.menu(moved, title, "menu-move")
                    self.wait_status(re.escape(title) + " moved to")
                    # One day deleted.
                    self.menu(deleted, title, "menu-delete-day")
                    self.wait_status(re.escape(title) + " deleted on this day")
                    after = self.series_days(title, *window)
                    self.assertEqual(sorted(d for d, t in after.items() if t == "RepeatingEntry"),
                                     [d for d in expected if d not in (moved, deleted)])
                    self.assertEqual([d for d, t in after.items() if t == "SimpleEntry"],
                                     [moved + datetime.timedelta(days=1)])

                    # The whole series changed from one of its days keeps its first day and rule.
                    other = next(d for d in expected if d not in (moved, deleted))
                    self.menu(other, title, "menu-change")
                    wait_for(self.driver, lambda d: d.find_element(By.NAME, "date").get_attribute("value")
                             == first.isoformat() and d.find_element(By.NAME, "date").is_enabled())
                    box = self.find("#entry-form input[name=title]")
                    box.send_keys(" (changed)")
                    self.find("#entry-save").click()
                    self.wait_status(re.escape(title) + r" \(changed\) saved")
                    changed = self.series_days(title + " (changed)", *window)
                    self.assertEqual(sorted(changed), [d for d in expected if d not in (moved, deleted)])

                    # The whole series deleted: only the moved day's appointment stays.
                    self.menu(other, title + " (changed)", "menu-delete-all")
                    self.wait_status(re.escape(title) + r" \(changed\) deleted")
                    self.assertEqual(self.series_days(title + " (changed)", *window), {})
                    self.assertEqual(list(self.series_days(title, *window)), [moved + datetime.timedelta(days=1)])
            self.assertEqual(console_errors(self.driver), [])
        # The seeded week is untouched.
        self.assertEqual(sorted(self.series_days("Piano", D(2031, 1, 1), D(2031, 1, 31))),
                         [D(2031, 1, d) for d in (1, 8, 15, 22, 29)])


if __name__ == "__main__":
    unittest.main()
