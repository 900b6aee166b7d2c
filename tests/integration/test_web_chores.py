"""The chore chart and rotating chores in headless chromium against the real service.

The store holds a real week of March 2030, seeded through Python's XML-RPC client as the set-up and day
pages do: four members with colours, an activity-page chore, a tracked item of the Chores list, items of
another list, a birthday and appointments with long and odd titles. A rotation is made on the chart's
form and the turns are checked where the family meets them: on the right member in the month grid and
on the chart, every week; a change moves every turn and keeps the ticks a member still has; a deletion
takes every turn and nothing else. On a phone a member ticks a chore and the counts survive a reload.
Every page passes axe-core with nothing critical or serious and logs no console error.
"""

import datetime
import re
import unittest

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import PHONE, axe_violations, console_errors, resize, screenshot, wait_for
from domivo_harness import CAL
from family_week import FAMILY, WeekPageTest, save_entry, seed_week

MONDAY = datetime.date(2030, 3, 11)
TODAY = datetime.date(2030, 2, 20)  # the service's and the browser's: before the weeks shown
ODD_TITLE = "Rex's bowl & <water>"


class ChoreChartTest(WeekPageTest):
    today = TODAY

    def seed_week(self):
        seed_week(self.svc, MONDAY)
        save_entry(self.svc, "Dentist — Cleo 😬", "SimpleEntry", "03/12/2030", ["Cleo"], stime="8:00a")

    # ---- the service's side ----
    def rotation_items(self):
        """(member, start, end, table id) of the Chores list's rotation items, by start date."""
        items = [i for i in self.call(CAL, "getListEntry", "Chores") if str(i.get("tableEventId", "")).startswith("rotation:")]
        key = lambda i: tuple(int(p) for p in (i["StartDate"].split("/")[2], *i["StartDate"].split("/")[:2]))
        return [(i["UsersArray"][0], i["StartDate"], i["EndDate"], i) for i in sorted(items, key=key)]

    # ---- the browser ----
    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def find(self, xpath):
        return wait_for(self.driver, lambda d: d.find_element(By.XPATH, xpath))

    def by_label(self, text, scope="//form"):
        """The control of the label whose text is `text` (the form's fields and check boxes)."""
        return self.find("%s//label[normalize-space(.)=%s]//*[self::input or self::select]" % (scope, xpath_text(text)))

    def button(self, text):
        return self.find("//button[normalize-space(.)=%s]" % xpath_text(text))

    def wait_status(self, pattern):
        """Waits for the page's status line to say pattern; a timeout names what the status lines said."""
        try:
            return wait_for(self.driver, lambda d: re.search(pattern, d.find_element(By.ID, "chores-status").text))
        except TimeoutException:
            said = [e.text for e in self.driver.find_elements(By.CSS_SELECTOR, ".status")]
            self.fail("no status %r; the page said %r; console %r" % (pattern, said, console_errors(self.driver)))

    def wait_chart(self):
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#chore-chart[aria-busy=false]"))

    def chart(self):
        """{member: (summary, {chore: [(day label, ticked)]})} of the chart as drawn."""
        self.wait_chart()
        return {m: (s, {c: [tuple(d) for d in days] for c, days in chores.items()}) for m, (s, chores) in self.js("""
            const out = {};
            for (const card of document.querySelectorAll('#chore-chart .chart-member')) {
              const chores = {};
              for (const row of card.querySelectorAll('.chart-chore')) {
                chores[row.querySelector('.chore-name').textContent] = [...row.querySelectorAll('.chore-day')].map(
                  (d) => [d.querySelector('.visually-hidden').textContent, d.querySelector('input').checked]);
              }
              out[card.dataset.member] = [card.querySelector('.chart-summary').textContent, chores];
            }
            return out;""").items()}

    def grid_members(self, title):
        """{day: [member names]} of the month grid's entries whose title is `title`."""
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#month-grid[aria-busy=false]"))
        wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#month-grid font.entry .dots"))
        return {int(k): v for k, v in self.js("""
            const out = {};
            for (const table of document.querySelectorAll('#month-grid table[data-day]')) {
              for (const f of table.querySelectorAll('font.entry')) {
                const text = f.querySelector('.entry-text');
                if (!text || text.textContent.trim() !== arguments[0]) continue;
                const names = f.querySelector('.dots .visually-hidden')?.textContent ?? '';
                (out[Number(table.dataset.day.slice(8))] ??= []).push(...names.replace(/[()]/g, '').split(',')
                  .map((n) => n.trim()).filter(Boolean));
              }
            }
            return out;""", title).items()}

    def check_page(self, name):
        self.assertEqual(axe_violations(self.driver), [], name)
        self.assertEqual(console_errors(self.driver), [], name)
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), self.js("return innerWidth"), name)
        screenshot(self.driver, name)

    def set_date(self, control, iso):
        # A date input takes its value from script in every locale; the change is then announced.
        self.js("arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('change'))", control, iso)

    def fill_rotation(self, title, points, first, last, days, members, turns):
        title_box = self.by_label("Chore")
        title_box.clear()
        title_box.send_keys(title)
        points_box = self.by_label("Points")
        points_box.clear()
        points_box.send_keys(str(points))
        self.set_date(self.by_label("First day"), first)
        self.set_date(self.by_label("Last day"), last)
        for scope, wanted in (("Days", days), ("Rotate among", members)):
            fieldset = "//form//fieldset[legend[normalize-space(.)=%s]]" % xpath_text(scope)
            for box in self.driver.find_elements(By.XPATH, fieldset + "//input"):
                if box.is_selected() != (box.accessible_name.strip() in wanted):
                    box.click()
        self.by_label(turns).click()

    # ---- the tests ----
    def test_a_rotation_made_on_the_form_is_on_each_members_weeks_then_changed_and_deleted(self):
        self.open("chores/2030-03-11")
        self.wait_chart()
        self.button("New rotating chore").click()
        self.fill_rotation(ODD_TITLE, 2, "2030-03-04", "2030-03-31", ["Monday", "Wednesday"], ["Ann", "Bob", "Cleo"],
                           "Weekly")
        self.check_page("chores-form-desktop")
        self.button("Save rotation").click()
        self.wait_status(r"is saved: 4 turns among Ann, Bob, Cleo")

        # One ordinary tracked item per week, the turn passing Ann, Bob, Cleo, Ann.
        turns = self.rotation_items()
        self.assertEqual([t[:3] for t in turns], [
            ("Ann", "3/4/2030", "3/10/2030"), ("Bob", "3/11/2030", "3/17/2030"),
            ("Cleo", "3/18/2030", "3/24/2030"), ("Ann", "3/25/2030", "3/31/2030")])
        item = turns[0][3]
        self.assertEqual((item["EventName"], item["TrackFlag"], item["Points"], item["RepeatDays"], item["DisplayFlag"]),
                         (ODD_TITLE, 1, 2, "Mon,Wed", 1))
        # The day view counts it as a chore: Ann's Monday is half done once one of two is ticked.
        self.assertEqual(self.call(CAL, "setChoreCompleted", item["EventID"], "03/04/2030", "ann", "03/04/2030"), 1)

        # The month grid shows each week's turn on its member.
        self.open("month/2030-03")
        self.assertEqual(self.grid_members(ODD_TITLE), {
            4: ["Ann"], 6: ["Ann"], 11: ["Bob"], 13: ["Bob"], 18: ["Cleo"], 20: ["Cleo"], 25: ["Ann"], 27: ["Ann"]})

        # On the chart, the week of the 18th is Cleo's; the others have other chores only.
        self.open("chores/2030-03-18")
        chart = self.chart()
        self.assertEqual(chart["Cleo"][1][ODD_TITLE], [("Monday 18", False), ("Wednesday 20", False)])
        for member in ("Ann", "Bob", "Dan"):
            self.assertNotIn(ODD_TITLE, chart[member][1], member)
        self.assertEqual(chart["Dan"][1]["7:00p Take out the recycling"], [("Thursday 21", False)])
        self.assertIn("Rotating chores", self.find("//h2[@id='rotations-title']").text)
        self.check_page("chores-chart-desktop")

        # A change to turns per occurrence changes every turn; Ann keeps her tick of the 4th.
        self.find("//button[@aria-label=%s]" % xpath_text("Change " + ODD_TITLE)).click()
        self.by_label("Each occurrence").click()
        self.button("Save the change").click()
        self.wait_status(r"is saved: 8 turns")
        turns = self.rotation_items()
        self.assertEqual([(t[0], t[1]) for t in turns], [
            ("Ann", "3/4/2030"), ("Bob", "3/6/2030"), ("Cleo", "3/11/2030"), ("Ann", "3/13/2030"),
            ("Bob", "3/18/2030"), ("Cleo", "3/20/2030"), ("Ann", "3/25/2030"), ("Bob", "3/27/2030")])
        self.assertEqual(turns[0][3]["CompletedFlag"].get("ann"), ["03/04/2030"])
        self.wait_chart()
        self.assertEqual(self.chart()["Bob"][1][ODD_TITLE], [("Monday 18", False)])

        # Deleting asks first, then takes every turn and nothing else of the list.
        delete = self.find("//button[@aria-label=%s]" % xpath_text("Delete " + ODD_TITLE))
        delete.click()
        self.find("//div[contains(@class,'confirm-step')]//button[normalize-space(.)='Delete']").click()
        self.wait_status(r"is deleted")
        self.assertEqual(self.rotation_items(), [])
        day = [e["EventName"] for e in self.call(CAL, "getEventsForDate", [n.lower() for n in FAMILY], "11", "03", "2030")]
        self.assertIn("Water the plants", day)
        self.assertNotIn(ODD_TITLE, day)
        self.find("//p[normalize-space(.)='No chore rotates yet.']")
        self.wait_chart()
        self.assertNotIn(ODD_TITLE, self.chart()["Bob"][1])
        self.check_page("chores-deleted-desktop")

    def test_a_member_ticks_a_chore_on_a_phone_and_the_counts_stay_after_a_reload(self):
        resize(self.driver, PHONE)
        self.open("chores/2030-03-13")
        self.wait_chart()
        # The member picks themselves: the chart shows their card only.
        self.find("//fieldset[contains(@class,'member-filter')]//label[normalize-space(.)='Bob']").click()
        wait_for(self.driver, lambda d: list(self.chart()) == ["Bob"])
        summary, chores = self.chart()["Bob"]
        self.assertEqual(summary, "0 of 7 done (0%) · 0 of 7 points")
        self.assertEqual(len(chores["Water the plants"]), 7)
        self.check_page("chores-chart-phone")

        # Tuesday the 12th, by keyboard: the box keeps the focus after the chart is drawn again.
        box = self.find("//li[contains(@class,'chart-chore')][.//span[@class='chore-name' and .='Water the plants']]"
                        "//label[.//span[.='Tuesday 12']]//input")
        self.js("arguments[0].focus()", box)
        box.send_keys(Keys.SPACE)
        self.wait_status(r"Water the plants, Tuesday, March 12, 2030: done for Bob")
        wait_for(self.driver, lambda d: self.chart()["Bob"][0] == "1 of 7 done (14%) · 1 of 7 points")
        self.assertEqual(self.js("return document.activeElement.closest('label')?.textContent"), "Tue 12Tuesday 12")

        self.driver.refresh()
        self.wait_chart()
        self.assertEqual(self.chart()["Bob"][0], "1 of 7 done (14%) · 1 of 7 points")
        self.assertIn(("Tuesday 12", True), self.chart()["Bob"][1]["Water the plants"])
        # The calendar's own day percentage agrees.
        self.call(CAL, "getEventsForDate", ["bob"], "12", "03", "2030")
        self.assertEqual(self.call(CAL, "getPercentage"), 100.0)
        self.check_page("chores-ticked-phone")


def xpath_text(text):
    """text as an XPath string literal (concat() when it holds both kinds of quote)."""
    if "'" not in text:
        return "'%s'" % text
    if '"' not in text:
        return '"%s"' % text
    return "concat(%s)" % ", \"'\", ".join("'%s'" % part for part in text.split("'"))


if __name__ == "__main__":
    unittest.main()
