"""The Lists page as a family shops with it, in two headless chromium sessions against the real service
on a store seeded with a real week (four members, a birthday, chores, an appointment, a groceries list
partly on the calendar): an item ticked in one browser is ticked in the other after a reload and kept
in the item's completion map; "Clear ticked" removes the ticked items only; "2 milk" is kept whole,
added with one box and Enter while the box keeps the focus; a list's short key changed, the list
published, subscribed to and made the family's own; the page at phone and desktop size with axe-core
clean and nothing in the console."""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, screenshot, start_browser,
                     wait_for)
from domivo_harness import TEST_DAY, DomivoService
import test_web_pages as week

CALENDAR = "handler.CalendarHandler"
NO_SIDEWAYS_SCROLL = "return document.documentElement.scrollWidth <= window.innerWidth"

# The rows of the list drawn, as {title: ticked}; None while the page is not drawn.
ROWS = """
const rows = document.querySelectorAll('#items li.item');
if (!document.getElementById('add-item-form')) return null;
return Object.fromEntries([...rows].filter((r) => r.querySelector('input.tick')).map((r) => [
                                                r.querySelector('.title').textContent,
                                                r.querySelector('input.tick').checked && r.classList.contains('ticked')]));
"""


def list_item(title, list_name, members, day, display=0):
    values = week.list_item(title, day, members, display, details="")
    values[12] = list_name
    return values


class ListsPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService(today=TEST_DAY).start()
        cls.drivers = []
        try:
            week.FamilyWeekTest.seed.__func__(cls)
            cls.first = start_browser(today=TEST_DAY)
            cls.drivers.append(cls.first)
            cls.second = start_browser(today=TEST_DAY)
            cls.drivers.append(cls.second)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            for driver in cls.drivers:
                driver.quit()
        finally:
            cls.svc.stop()
            cls.svc.cleanup()

    def calendar(self, method, *args):
        return self.svc.call(CALENDAR, method, *args)

    def make_list(self, name, key, titles, members=("Ann", "Bob")):
        ids = self.calendar("saveListEventArr", [list_item(t, name, members, self.today) for t in titles],
                            [name, key, "", "", "Private", "", "", "No", "No"])
        self.assertTrue(len(ids) == len(titles) and all(ids), ids)

    def open(self, driver, route):
        driver.get(app_url(self.svc, route))
        driver.refresh()  # a new hash alone would not reload a page already open
        wait_for(driver, lambda d: d.find_element(By.ID, "add-item-form"))
        return wait_for(driver, lambda d: (d.execute_script(ROWS),) if d.execute_script(ROWS) is not None else None)[0]

    def rows(self, driver):
        return wait_for(driver, lambda d: d.execute_script(ROWS))

    def row(self, driver, title):
        return wait_for(driver, lambda d: next(r for r in d.find_elements(By.CSS_SELECTOR, "#items li.item")
                                               if r.find_element(By.CSS_SELECTOR, ".title").text == title))

    def stored(self, name):
        return {i["EventName"]: i for i in self.calendar("getListEntry", name)}

    def test_a_tick_is_seen_by_another_browser_and_clear_ticked_removes_the_ticked_only(self):
        first, second = self.first, self.second
        self.assertEqual(self.open(first, "lists/Groceries"), {"Milk": False, "Bread": False, "Candles": False})
        # Ticked with the keyboard: the box is labelled with the item's title.
        box = self.row(first, "Bread").find_element(By.CSS_SELECTOR, "input.tick")
        self.assertEqual(box.accessible_name, "Bread")
        box.send_keys(Keys.SPACE)
        wait_for(first, lambda d: d.execute_script(ROWS)["Bread"])
        self.assertEqual(first.switch_to.active_element.get_attribute("class"), "tick")
        done = "%02d/%02d/%d" % (self.today.month, self.today.day, self.today.year)
        self.assertEqual(self.stored("Groceries")["Bread"]["CompletedFlag"].get("bob"), [done])

        # The second browser sees it after a reload, and ticks another by a tap on its title.
        self.assertEqual(self.open(second, "lists/Groceries"), {"Milk": False, "Bread": True, "Candles": False})
        self.row(second, "Candles").find_element(By.CSS_SELECTOR, ".title").click()
        wait_for(second, lambda d: d.execute_script(ROWS)["Candles"])
        # A ticked item changed keeps its tick.
        self.row(second, "Candles").find_element(By.CSS_SELECTOR, "button.edit").click()
        title = wait_for(second, lambda d: d.find_element(By.CSS_SELECTOR, "#items form.item-edit [name=title]"))
        title.send_keys(" & matches", Keys.ENTER)
        wait_for(second, lambda d: d.execute_script(ROWS).get("Candles & matches"))
        self.assertEqual(self.open(first, "lists/Groceries"),
                         {"Milk": False, "Bread": True, "Candles & matches": True})

        # Taken off again, then ticked again: the tick follows the box.
        self.row(first, "Bread").find_element(By.CSS_SELECTOR, "input.tick").click()
        wait_for(first, lambda d: d.execute_script(ROWS)["Bread"] is False)
        self.assertFalse(any("/" in d for d in sum(self.stored("Groceries")["Bread"]["CompletedFlag"].values(), [])))
        self.row(first, "Bread").find_element(By.CSS_SELECTOR, "input.tick").click()
        wait_for(first, lambda d: d.execute_script(ROWS)["Bread"])

        # "Clear ticked" asks, then removes the two ticked items; the other browser sees it after a reload.
        clear = first.find_element(By.ID, "clear-ticked")
        self.assertEqual(clear.text, "Clear ticked (2)")
        clear.click()
        question = wait_for(first, lambda d: d.find_element(By.CSS_SELECTOR, ".clear-ticked .confirm-step"))
        self.assertIn("Remove the 2 ticked items from Groceries?", question.text)
        question.find_element(By.CSS_SELECTOR, "button.confirm-yes").click()
        wait_for(first, lambda d: d.execute_script(ROWS) == {"Milk": False})
        self.assertEqual(list(self.stored("Groceries")), ["Milk"])
        self.assertFalse(first.find_element(By.ID, "clear-ticked").is_enabled())
        self.assertEqual(self.open(second, "lists/Groceries"), {"Milk": False})
        self.assertEqual(console_errors(first) + console_errors(second), [])

    def test_b_one_box_and_enter_adds_items_with_their_quantity_and_keeps_the_focus(self):
        self.make_list("Market", "", [])
        driver = self.first
        resize(driver, PHONE)
        try:
            self.assertEqual(self.open(driver, "lists/Market"), {})
            box = driver.find_element(By.CSS_SELECTOR, "#add-item-form [name=title]")
            self.assertEqual(box.accessible_name, "New item")
            box.click()
            # Typed one after another without waiting: each kept, in order, and the box stays focused.
            for typed in ("2 milk", "1.5 kg apples", "<b>7up</b> & co", "   "):
                driver.switch_to.active_element.send_keys(typed, Keys.ENTER)
            wait_for(driver, lambda d: len(d.execute_script(ROWS)) == 3)
            self.assertEqual(driver.switch_to.active_element, box)
            self.assertEqual(box.get_attribute("value"), "   ")
            self.assertEqual([i["EventName"] for i in self.calendar("getListEntry", "Market")],
                             ["2 milk", "1.5 kg apples", "<b>7up</b> & co"])
            quantities = {r.find_element(By.CSS_SELECTOR, ".title").text:
                          [q.text for q in r.find_elements(By.CSS_SELECTOR, ".qty")]
                          for r in driver.find_elements(By.CSS_SELECTOR, "#items li.item")}
            self.assertEqual(quantities, {"2 milk": ["2"], "1.5 kg apples": ["1.5 kg"], "<b>7up</b> & co": []})
            self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "#items b"), [])
            [milk] = [i for i in self.calendar("getListEntry", "Market") if i["EventName"] == "2 milk"]
            self.assertEqual((milk["UsersArray"], milk["DisplayFlag"], milk["Category"]), (week.FAMILY, 0, "Market"))
        finally:
            resize(driver, DESKTOP)

    def test_c_short_key_publish_subscribe_and_our_own_round_trip(self):
        self.make_list("Camping", "cp", ["Tent", "2 torches"])
        driver = self.first
        self.open(driver, "lists/Camping")

        def submit(form_id, values):
            form = driver.find_element(By.ID, form_id)
            for name, value in values.items():
                box = form.find_element(By.NAME, name)
                box.clear()
                box.send_keys(value)
            form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()

        # A key another list has is refused and changes nothing.
        submit("short-key-form", {"newkey": "gr"})
        wait_for(driver, lambda d: 'The short key "gr" is taken' in d.find_element(By.CSS_SELECTOR, ".status.error").text)
        self.assertEqual((self.calendar("checkListKey", "cp"), self.calendar("checkListKey", "gr")), ("Camping", "Groceries"))
        submit("short-key-form", {"newkey": "camp"})
        wait_for(driver, lambda d: d.find_element(By.CSS_SELECTOR, ".list-body h2 .key").text == "camp")
        self.assertEqual((self.calendar("checkListKey", "camp"), self.calendar("checkListKey", "cp")), ("Camping", "NOKEY"))
        self.assertEqual(self.calendar("getListEventcate", "Camping")["listShortName"], "camp")

        submit("publish-form", {"publisher": "Ann", "copublisher": "Bob"})
        wait_for(driver, lambda d: d.find_element(By.ID, "share-state").text == "Published by Ann and Bob.")
        definition = self.calendar("getListEventcate", "Camping")
        self.assertEqual((definition["publisher"], definition["coPublisher"], definition["isShared"]), ("Ann", "Bob", "Yes"))

        driver.find_element(By.ID, "subscribe-list").click()
        wait_for(driver, lambda d: d.find_element(By.CSS_SELECTOR, ".list-body h2").text == "Subscribed:Camping")
        self.assertEqual(self.rows(driver), {"Tent": False, "2 torches": False})
        copy = self.calendar("getListEventcate", "Subscribed:Camping")
        self.assertEqual((copy["listType"], copy["publisher"]), ("Subscribed", "Ann"))
        self.row(driver, "Tent").find_element(By.CSS_SELECTOR, "input.tick").click()
        wait_for(driver, lambda d: d.execute_script(ROWS)["Tent"])

        submit("privatize-form", {"ownname": "Groceries"})
        wait_for(driver, lambda d: 'A list named "Groceries" exists' in d.find_element(By.CSS_SELECTOR, ".status.error").text)
        submit("privatize-form", {"ownname": "Our camping"})
        wait_for(driver, lambda d: d.find_element(By.CSS_SELECTOR, ".list-body h2").text == "Our camping")
        self.assertEqual(self.rows(driver), {"Tent": True, "2 torches": False})
        own = self.calendar("getListEventcate", "Our camping")
        self.assertEqual((own["listType"], own["publisher"]), ("Private", ""))
        self.assertNotIn("Subscribed:Camping", self.calendar("getListKeys"))
        self.assertEqual({i["Category"] for i in self.calendar("getListEntry", "Our camping")}, {"Our camping"})
        self.assertEqual(list(self.stored("Camping")), ["Tent", "2 torches"])  # the published list is untouched
        self.assertEqual(console_errors(driver), [])

    def test_d_the_page_at_phone_and_desktop_size(self):
        self.make_list("Party", "pt", ["12 balloons", "Cake", "A very long item title without any break" * 2])
        [cake] = [i for i in self.calendar("getListEntry", "Party") if i["EventName"] == "Cake"]
        done = "%d/%d/%d" % (self.today.month, self.today.day, self.today.year)
        self.assertEqual(self.calendar("setChoreCompleted", str(cake["EventID"]), done, "ann", done), 1)
        driver = self.first
        for size, name in ((PHONE, "phone"), (DESKTOP, "desktop")):
            with self.subTest(size=name):
                resize(driver, size)
                self.assertEqual(self.open(driver, "lists/Party")["Cake"], True)
                driver.find_element(By.CSS_SELECTOR, ".add-more summary").click()
                self.assertEqual(axe_violations(driver), [], name)
                self.assertEqual(console_errors(driver), [], name)
                self.assertTrue(driver.execute_script(NO_SIDEWAYS_SCROLL), name)
                screenshot(driver, "lists-shopping-" + name)
        resize(driver, DESKTOP)


if __name__ == "__main__":
    unittest.main()
