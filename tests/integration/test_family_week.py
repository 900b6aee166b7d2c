"""A family's first week, as the family meets it: four members set up through the first-run pages in
headless chromium, then a week of records (a shared appointment with a long title, a weekly activity,
a chore, a birthday, a shopping list with an item on the calendar, an appointment whose date was typed
out in words), and every page of the app looked at on a phone and on a desktop. Each page must draw
the week's records, have no critical or serious accessibility finding, log no error, and never scroll
sideways. The screenshots in the artifacts folder are named week-<page>-<phone|desktop>.

The week is the one the test runs in: the birthday is today's date in 1990, so it only shows if it
comes back every year."""

import datetime
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, screenshot, start_browser, wait_for
from domivo_harness import TEST_DAY, DomivoService

SETUP = "handler.SetupHandler"
CAL = "handler.CalendarHandler"

FAMILY = ["Ann", "Bob", "Cara", "Dan"]
TODAY = TEST_DAY  # the service's and the browser's today
IN_TWO_DAYS = TODAY + datetime.timedelta(days=2)
LONG_TITLE = "Parent-teacher conference at Lincoln Elementary"


def slash(day):
    return "%02d/%02d/%04d" % (day.month, day.day, day.year)


def entry_values(title, tag, start, members, stime=" ", end="", days=""):
    """The value array the day page's entry form sends."""
    v = [""] * 25
    v[0:12] = [title, tag, start, stime, "", "", list(members), "0", "", "", "", ""]
    v[12:15] = [end, days, ""]
    v[15:25] = [title, 0, 0, 0, 0, "0", 1, "", "", ""]
    return v


class FamilyWeekTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService(today=TODAY).start()
        cls.driver = start_browser(today=TODAY)
        try:
            cls.set_up_family()
            cls.plant_week()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.svc.stop()
        cls.svc.cleanup()

    # ---- the family's first hour ----
    @classmethod
    def shown(cls, css):
        return wait_for(cls.driver, lambda d: next((e for e in d.find_elements(By.CSS_SELECTOR, css)
                                                     if e.is_displayed()), None))

    @classmethod
    def route_is(cls, route):
        wait_for(cls.driver, lambda d: d.execute_script("return location.hash") == "#/" + route)

    @classmethod
    def type_into(cls, element, text):
        element.clear()
        element.send_keys(text)

    @classmethod
    def set_up_family(cls):
        d = cls.driver
        d.get(app_url(cls.svc, "month"))
        cls.route_is("setup")
        cls.type_into(cls.shown(".member-name"), FAMILY[0])
        for name in FAMILY[1:]:
            d.find_element(By.CSS_SELECTOR, "#add-member").click()
            cls.type_into(d.find_elements(By.CSS_SELECTOR, ".member-name")[-1], name)
        for field, text in (("#family-name", "Doe"), ("#street", "1 Elm St"), ("#city", "Springfield"),
                            ("#state", "IL"), ("#zip", "62704")):
            cls.type_into(d.find_element(By.CSS_SELECTOR, field), text)
        d.find_element(By.CSS_SELECTOR, "#next").click()
        cls.route_is("setup/members")
        ann = cls.shown('.member-card[data-member="Ann"]')
        # The date field of an en-US browser takes month, day and year typed in a row.
        ann.find_element(By.CSS_SELECTOR, ".dob").send_keys("%02d%02d1990" % (TODAY.month, TODAY.day))
        d.find_element(By.CSS_SELECTOR, "#next").click()
        cls.route_is("setup/preferences")
        d.find_element(By.CSS_SELECTOR, "#next").click()
        cls.route_is("month")

    @classmethod
    def call(cls, obj, method, *args):
        answer = cls.svc.call(obj, method, *args)
        assert answer is not False, (method, cls.svc.log_tail())
        return answer

    @classmethod
    def plant_week(cls):
        cls.call(CAL, "SaveEvent", entry_values(LONG_TITLE, "SimpleEntry", slash(TODAY), ["Ann", "Bob"], "4:00p"), "None")
        cls.call(CAL, "SaveEvent", entry_values("Swim practice", "RepeatingEntry", slash(TODAY - datetime.timedelta(days=7)),
                                                ["Cara"], "5:30p", end=slash(TODAY + datetime.timedelta(days=60)),
                                                days=TODAY.strftime("%a")), "None")
        # Typed out in words by another client: the views must still show everything else.
        cls.call(CAL, "SaveEvent", entry_values("Dentist", "SimpleEntry", TODAY.strftime("%b %d, %Y"), ["Dan"], "9:00a"),
                 "None")
        chore = {"StartDate": slash(TODAY - datetime.timedelta(days=1)), "StartTime": "7:00p",
                 "EndDate": slash(TODAY + datetime.timedelta(days=30)), "EndTime": "", "UserName": "Dan",
                 "EventDesc": "Dishes", "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": TODAY.strftime("%a")}
        activity = [{"UserName": n, "activityarr": {}, "chorearr": {"0": chore} if n == "Dan" else {}} for n in FAMILY]
        cls.call(SETUP, "saveActivityInfo", "activity", activity)

        # The shopping list and its items are made on the Lists page, as the family made them.
        d = cls.driver
        d.get(app_url(cls.svc, "lists"))
        cls.type_into(cls.shown("#new-list-form input[name=listname]"), "Groceries")
        d.find_element(By.CSS_SELECTOR, "#new-list-form button[type=submit]").click()
        cls.route_is("lists/Groceries")
        for title, details, on_calendar in (("Milk", "2 litres", True), ("Bread", "", False)):
            form = cls.shown("#add-item-form")
            cls.type_into(form.find_element(By.NAME, "title"), title)
            d.execute_script("document.querySelector('#add-item-form details').open = true")  # date, details, who
            if details:
                form.find_element(By.NAME, "details").send_keys(details)
            if on_calendar:
                form.find_element(By.NAME, "display").click()
            form.find_element(By.NAME, "title").send_keys(Keys.ENTER)
            wait_for(d, lambda d, t=title: t in d.find_element(By.ID, "items").text)

    # ---- looking at every page ----
    def look(self, route, size, expect_texts, name):
        d = self.driver
        console_errors(d)  # only what this page logs counts
        resize(d, size)
        d.get(app_url(self.svc, route))
        wait_for(d, lambda d: all(t in d.find_element(By.ID, "page").text for t in expect_texts), timeout=20)
        self.assertEqual([e.text for e in d.find_elements(By.CSS_SELECTOR, "#page [role=alert].error")], [])
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth - window.innerWidth"), 0,
                             "the page scrolls sideways")
        d.execute_script("window.scrollTo(0, 0)")
        screenshot(d, "week-%s-%s" % (name, "phone" if size == PHONE else "desktop"))
        self.assertEqual(axe_violations(d), [])
        self.assertEqual(console_errors(d), [])

    def test_every_page_shows_the_week_on_a_phone_and_a_desktop(self):
        today = TODAY.isoformat()
        pages = [
            ("month", ["Swim practice", "Milk", "Ann's birthday", "Parent-teacher"], "month"),
            ("day/" + today, ["Swim practice", "Milk", "Ann's birthday", LONG_TITLE, "Dishes"], "day"),
            ("lists/Groceries", ["Milk", "2 litres", "Bread"], "lists"),
            ("contacts", [], "contacts"),
            ("settings", ["Ann", "Dan"], "settings"),
            ("display", [], "display"),
        ]
        for size in (DESKTOP, PHONE):
            for route, texts, name in pages:
                with self.subTest(page=name, width=size[0]):
                    self.look(route, size, texts, name)

    def test_the_services_month_holds_the_whole_week(self):
        # The month hash: day number text -> the field maps placed on that day.
        month = self.svc.call(CAL, "getEventsForMonth", [n.lower() for n in FAMILY], TODAY.month, TODAY.year, "all")
        self.assertIsInstance(month, dict, self.svc.log_tail())
        names = {e.get("EventName") for e in month.get(str(TODAY.day), [])}
        # The appointment whose date was typed out in words is placed on its day too.
        for title in ("Swim practice", "Milk", "Ann's birthday", LONG_TITLE, "Dentist"):
            self.assertIn(title, names)


if __name__ == "__main__":
    unittest.main()
