"""The lists, contacts and display pages of the web app in headless chromium against the real service on
a fresh store: a list made, opened by its short key, an item added, changed and deleted (after the
page asked); a contact file picked in the file field, uploaded and imported; the wall display showing
two screen-saver panels in turn and the family's week ahead. The family is set up through Python's
XML-RPC client.

FamilyWeekTest seeds a real week (four members with colours, a birthday, list items with and without
details, some on the calendar, chores, an appointment) and drives the set-up, lists, settings and
display pages at phone and desktop size: axe-core finds no critical or serious fault, the page logs
no error, nothing scrolls sideways, and each page shows the week as the family entered it."""

import datetime
import os
import shutil
import struct
import tempfile
import unittest
import zlib

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from browser import (DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, screenshot, start_browser,
                     wait_for as browser_wait)
from domivo_harness import TEST_DAY, DomivoService, primary_page

SETUP = "handler.SetupHandler"
CALENDAR = "handler.CalendarHandler"
BOOK = "handler.AddressBookHandler"
LAYOUT = "handler.HtmlLayoutMgr"

# Two screen-saver topics that need no outside service: a page from a file and a picture from a member's
# picture folder, each shown for a short time so the rotation turns within seconds.
SCREEN_SAVER = """<?xml version="1.0"?>
<ScreenSaver><Panel><Name>TopRightPanel</Name>
  <Topic><ID>album1</ID><Title>Family Album</Title><Type>ALBUM</Type><Ddtr>0</Ddtr><Duration>3000</Duration>
    <Data>None</Data></Topic>
  <Topic><ID>tv</ID><Title>Television</Title><Type>HTML</Type><Ddtr>0</Ddtr><Duration>1500</Duration>
    <Data>None</Data></Topic>
</Panel></ScreenSaver>
"""
PLAY_LIST = "<?xml version=\"1.0\"?><PlayLists><Item>album1</Item><Item>tv</Item></PlayLists>\n"
TV_PAGE = "<div id='tv-page' style='padding:20px;font-size:32px'><h1>Evening news</h1><p>Channel 5</p></div>"
# The weather box's file as the weather feed leaves it: the forecast picture copied to the picture route.
WEATHER = """<?xml version="1.0"?>
<weatherdata><weather>
  <forecast><period>Today</period><periodCondition>Sunny</periodCondition><periodHi>Hi 41</periodHi>
    <periodLo></periodLo><periodImage>/weatherImg/forecast_images_skc.png</periodImage>
    <periodText>Sunny, with a high near 41.</periodText></forecast>
  <current><Condition>Fair</Condition><Visibility>10 mi</Visibility><FeelsLike>38</FeelsLike></current>
</weather></weatherdata>
"""


def png(width, height):
    """A small picture file: a colour gradient."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"".join(bytes((x * 255 // width, y * 255 // height, 160)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def wait_for(driver, condition, timeout=30):
    """Waits until condition(driver) is truthy; an element replaced while it was read (the pages render
    again after each change) counts as not yet."""
    return browser_wait(driver, condition, timeout)


# The rotation panel as one reading: its caption, the shown picture's width once loaded (0 before, None
# without a picture) and the text of the panel's first heading.
ROTATION_STATE = """
const caption = document.getElementById('display-caption');
const body = document.getElementById('display-body');
if (!caption || !body) return null;
const img = body.querySelector('img');
const heading = body.querySelector('h1');
return [caption.textContent, img ? (img.complete ? img.naturalWidth : 0) : null, heading ? heading.textContent : null];
"""


def csv_row(cells, count=34):
    """One row of a contact file in the import's column layout (0 first name, 2 last name, 4 e-mail,
    8 home phone, 21 company)."""
    return ",".join(cells.get(i, "") for i in range(count)) + "\n"


class WebPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService()
        cls.svc.write_file("prefs/screenSaver.xml", SCREEN_SAVER)
        cls.svc.write_file("prefs/playlist.xml", PLAY_LIST)
        cls.svc.write_file("prefs/traffic-tv-live.htm", TV_PAGE)
        cls.svc.write_file("home/ann/Pictures/Domivo/sunset.png", png(160, 120))
        cls.svc.write_file("prefs/weather.xml", WEATHER)
        cls.svc.write_file("ui/images/forecast_images_skc.png", png(40, 40))
        cls.svc.start()
        try:
            assert cls.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])) == "familyinfo"
            cls.driver = start_browser()
        except BaseException:
            cls.svc.stop()
            cls.svc.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            cls.svc.stop()
            cls.svc.cleanup()

    def open(self, route, ready_css):
        self.driver.get(app_url(self.svc, route))
        self.driver.refresh()  # a new hash alone would not reload a page already open
        return wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, ready_css))

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def calendar(self, method, *args):
        return self.svc.call(CALENDAR, method, *args)

    def test_list_made_opened_by_short_key_and_its_item_added_changed_and_deleted(self):
        self.open("lists", "#new-list-form")
        self.find("#new-list-form [name=listname]").send_keys("Groceries")
        self.find("#new-list-form [name=listkey]").send_keys("gr")
        self.find("#new-list-form button").click()
        wait_for(self.driver, lambda d: d.find_element(By.ID, "add-item-form"))
        self.assertEqual(self.calendar("checkListKey", "gr"), "Groceries")

        # Opened again by its short key from the page without a list.
        self.open("lists", "#list-key-form")
        self.find("#list-key-form [name=shortkey]").send_keys("gr\n")
        form = wait_for(self.driver, lambda d: d.find_element(By.ID, "add-item-form"))
        self.assertIn("Groceries", self.find(".list-body h2").text)

        # What the family types is shown as text, never taken as markup.
        title = "<i>Oat</i> milk & bread"
        form.find_element(By.NAME, "title").send_keys(title)
        form.find_element(By.TAG_NAME, "summary").click()  # date, details and who
        form.find_element(By.NAME, "details").send_keys("two litres")
        form.find_element(By.NAME, "display").click()
        form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        row = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items li.item"))
        self.assertEqual(row.find_element(By.CSS_SELECTOR, ".title").text, title)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#items i"), [])
        [stored] = self.calendar("getListEntry", "Groceries")
        self.assertEqual((stored["EventName"], stored["details"], stored["Category"], stored["DisplayFlag"]),
                         (title, "two litres", "Groceries", 1))
        self.assertEqual(stored["UsersArray"], ["Ann", "Bob"])

        # Changed: the item keeps its identifier; Bob no longer on it.
        row.find_element(By.CSS_SELECTOR, "button.edit").click()
        edit = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items form.item-edit"))
        name = edit.find_element(By.NAME, "title")
        name.clear()
        name.send_keys("Oat milk")
        edit.find_element(By.CSS_SELECTOR, ".members input[value=Bob]").click()
        edit.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items li.item .title").text == "Oat milk")
        [changed] = self.calendar("getListEntry", "Groceries")
        self.assertEqual((changed["EventID"], changed["EventName"], changed["UsersArray"], changed["details"]),
                         (stored["EventID"], "Oat milk", ["Ann"], "two litres"))

        # Deleting asks first, in the page; Keep (focused first) and Escape keep the item.
        self.find("#items li.item button.delete").click()
        question = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items .confirm-step"))
        self.assertIn('Delete "Oat milk" from Groceries?', question.text)
        self.assertEqual(self.driver.switch_to.active_element.text, "Keep")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        again = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items li.item button.delete"))
        self.assertEqual(self.driver.switch_to.active_element, again)  # the focus is back where it was
        again.send_keys(Keys.ENTER)
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items .confirm-step"))
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items li.item button.delete"))
        self.assertEqual(len(self.calendar("getListEntry", "Groceries")), 1)

        self.find("#items li.item button.delete").click()
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items .confirm-step button.confirm-yes")).click()
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "p#items"))
        self.assertEqual(self.calendar("getListEntry", "Groceries"), [])
        self.assertIn('"Oat milk" is deleted.', self.find(".status").text)

    def test_contact_file_picked_uploaded_and_imported(self):
        folder = tempfile.mkdtemp(prefix="contacts_")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "family contacts.csv")
        with open(path, "w") as f:
            f.write(csv_row({0: "First", 2: "Last"})
                    + csv_row({0: "John", 2: "Smith", 4: "js@example.org", 8: "555-1234"})
                    + csv_row({0: "Sue", 2: "Stone", 21: "<b>Stone</b> & Co"}))

        self.open("contacts/Ann/s", "#import-file")
        self.find("#import-file").send_keys(path)
        wait_for(self.driver, lambda d: "Imported family contacts.csv" in d.find_element(By.CSS_SELECTOR, ".status").text)

        keys, contacts = self.svc.call(BOOK, "getContactList", "Ann", "s")
        self.assertEqual(keys, ["SmithJohn555-1234js@example.org", "StoneSue"])
        self.assertEqual(contacts["StoneSue"]["Comp"], "<b>Stone</b> & Co")
        self.assertEqual(self.svc.call(BOOK, "getContactList", "Bob", "s"), [[], {}])  # only the chosen member's book
        uploads = os.listdir(self.svc.path("uploads"))
        self.assertEqual(len(uploads), 1)

        rows = wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#contacts tr.contact"))
        self.assertEqual([r.find_element(By.CSS_SELECTOR, ".name").text for r in rows], ["Smith, John", "Stone, Sue"])
        self.assertIn("<b>Stone</b> & Co", rows[1].text)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#contacts b"), [])

        # The imported contact put into a new group from its row.
        self.find("#add-group-form [name=group]").send_keys("Neighbours\n")
        wait_for(self.driver, lambda d: "Neighbours" in d.find_element(By.ID, "groups").text)
        select = wait_for(self.driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#contacts tr.contact select.to-group"))[0]
        Select(select).select_by_value("Neighbours")
        wait_for(self.driver, lambda d: "Smith, John" in d.find_element(By.ID, "groups").text)
        self.assertEqual(self.svc.call(BOOK, "getMembers", "Ann", "Neighbours"),
                         [["SmithJohn555-1234js@example.org", "Smith, John"]])

    def test_display_shows_the_panels_in_turn(self):
        self.open("display", "#display")
        self.assertFalse(self.find("#nav").is_displayed())
        state = lambda d: d.execute_script(ROTATION_STATE)

        # The first topic of the play list: a picture of Ann's album folder, named in the caption and
        # fetched through the picture route (the picture loaded: its width known).
        album = ["sunset.png", 160, None]
        wait_for(self.driver, lambda d: state(d) == album)
        screenshot(self.driver, "display")
        # Its display time over, the next topic, from a file; after the round the family's week ahead
        # (the display's own panel), then the play list again from its top.
        wait_for(self.driver, lambda d: state(d) == ["Television", None, "Evening news"])
        wait_for(self.driver, lambda d: state(d) == ["The week ahead", None, None])
        wait_for(self.driver, lambda d: state(d) == album)
        sources = self.driver.execute_script("return [...document.querySelectorAll('#display-body img')].map(i => i.src)")
        self.assertEqual(sources, [app_url(self.svc).split("/app/")[0] + "/photoPanel/ann/Pictures/Domivo/sunset.png"])

        # The layout manager's other panels: the members and the weather box from its file, with the
        # forecast picture the feed copied.
        self.assertEqual(self.find("#panel-familyPanel").text.split(), ["Ann", "Bob"])
        self.assertIn("FORECAST", self.find("#panel-weatherPanel").text)
        wait_for(self.driver, lambda d: d.execute_script(
            "const i = document.querySelector('#panel-weatherPanel img'); return i && i.complete && i.naturalWidth") == 40)
        self.assertEqual(console_errors(self.driver), [])


# ---------------------------------------------------------------- a family's real week

FAMILY = ["Ann", "Bob", "Cleo", "Dan"]
COLOURS = ["#3b7dd8", "#d8513b", "#3ba55c", "#8e4fc7"]
# The pages as the family opens them: route, what shows once the page is drawn, screenshot name.
PAGES = [("setup", ".member-name", "setup"), ("lists/Groceries", "#add-item-form", "lists"),
         ("settings", "#save-mail", "settings"), ("display", "#display-body", "display")]

NO_SIDEWAYS_SCROLL = "return document.documentElement.scrollWidth <= window.innerWidth"


def mdy(day):
    return "%d/%d/%d" % (day.month, day.day, day.year)


def appointment(title, day, members, start, end):
    """An appointment's event value array as the day page sends it."""
    values = [""] * 25
    values[0:12] = [title, "SimpleEntry", mdy(day), start, end, "", list(members), "0", "", "", "", ""]
    values[15:25] = [title, 0, 0, 0, 0, 0, 1, "", "", ""]
    return values


def list_item(title, day, members, display, details=None):
    """A list item's value array; without details it stops before them, as older clients send it."""
    values = [title, "", "ListMakerItem", list(members), "0", "", "0", "0", "0", "0", "0", 0, "Groceries", "", "",
              mdy(day), mdy(day), "", display]
    return values if details is None else values + ["", details, "0", ""]


class FamilyWeekTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService(today=TEST_DAY).start()
        try:
            cls.seed()
            cls.driver = start_browser(today=TEST_DAY)
        except BaseException:
            cls.svc.stop()
            cls.svc.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            cls.svc.stop()
            cls.svc.cleanup()

    @classmethod
    def seed(cls):
        call = cls.svc.call
        today = TEST_DAY
        cls.today = today
        in_days = lambda n: today + datetime.timedelta(days=n)
        assert call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(FAMILY)) == "familyinfo"
        rows = [{"UserName": n, "url": "", "color": c, "dob": "", "sex": "", "homeemail": "", "birthday": ""}
                for n, c in zip(FAMILY, COLOURS)]
        rows[2].update(dob="5/14/2016", birthday={
            "StartDate": "5/14/2016", "EndDate": "5/14/2016", "EndTime": "", "UserName": "Cleo",
            "EventDesc": "Cleo's birthday", "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": ""})
        assert call(SETUP, "savePersonalInfo", "personal", rows + [{"UserName": "Ann"}]) == "personal"
        prefs = [{"UserName": n, "urlh": "", "color": c, "wirelessno": "", "noEntcw": "5", "noChr": "15",
                  "noEntow": "3"} for n, c in zip(FAMILY, COLOURS)]
        assert call(SETUP, "savePreferenceInfo", "preferences", prefs) == "preferences"
        chore = {"StartDate": mdy(in_days(-1)), "StartTime": "4:00p", "EndDate": mdy(in_days(30)), "EndTime": "5:00p",
                 "EventDesc": "Dishes", "FreeFormSchedule": "", "FreeText": "",
                 "DayOfWeek": "Mon,Tue,Wed,Thu,Fri,Sat,Sun"}
        assert call(SETUP, "saveActivityInfo", "activity", [
            {"UserName": "Dan", "activityarr": {}, "chorearr": {"0": dict(chore, UserName="Dan")}}]) == "activity"
        assert call(CALENDAR, "SaveEvent", appointment("Dentist", today, ["Bob"], "9:30a", "10:30a"), "None")
        assert call(CALENDAR, "SaveEvent", appointment("Swimming", in_days(2), ["Cleo", "Dan"], "5:00p", "6:00p"), "None")
        ids = call(CALENDAR, "saveListEventArr", [
            list_item("Milk", in_days(1), ["Ann"], 1, details="two litres, oat"),
            list_item("Bread", in_days(1), ["Bob"], 1),
            list_item("Candles", in_days(4), ["Cleo"], 0, details=""),
        ], ["Groceries", "gr", "", "", "Private", "", "", "No", "No"])
        assert len(ids) == 3 and all(ids), ids
        # Dan did today's dishes.
        dishes = [e for e in call(CALENDAR, "getEventsForDate", ["dan"], "%02d" % today.day, "%02d" % today.month,
                                  str(today.year)) if e["EventType"] == "Chore"]
        assert len(dishes) == 1, dishes
        done = "%02d/%02d/%d" % (today.month, today.day, today.year)
        assert call(CALENDAR, "setChoreCompleted", str(dishes[0]["EventID"]), done, "dan", done) == 1

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def open(self, route, ready_css):
        self.driver.get(app_url(self.svc, route))
        self.driver.refresh()
        return wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, ready_css))

    def check_page(self, name):
        """What every page owes the family at the size it is shown: no blocking accessibility fault, no
        error in the browser's log, nothing to scroll sideways; and a screenshot."""
        # A focused menu link is drawn as a hovered one: its contrast is checked too.
        self.driver.execute_script("document.querySelector('#nav a:not([aria-current])')?.focus()")
        self.assertEqual(axe_violations(self.driver), [], name)
        self.assertEqual(console_errors(self.driver), [], name)
        self.assertTrue(self.driver.execute_script(NO_SIDEWAYS_SCROLL), name)
        self.driver.execute_script("document.activeElement?.blur(); window.scrollTo(0, 0)")
        screenshot(self.driver, name)

    def test_every_page_at_phone_and_desktop_size(self):
        for size, suffix in ((PHONE, "phone"), (DESKTOP, "desktop")):
            resize(self.driver, size)
            for route, ready, name in PAGES:
                with self.subTest(page=name, size=suffix):
                    self.open(route, ready)
                    if route == "display":
                        wait_for(self.driver, lambda d: d.find_element(By.ID, "display-caption").text == "The week ahead")
                    else:
                        # The whole menu is on the screen: its last link too.
                        display = self.driver.find_element(By.LINK_TEXT, "Display")
                        self.assertTrue(display.is_displayed())
                        self.assertLessEqual(self.driver.execute_script(
                            "return arguments[0].getBoundingClientRect().right", display),
                            self.driver.execute_script("return window.innerWidth"))
                    self.check_page("%s-%s" % (name, suffix))

    def test_list_items_show_their_details_or_nothing(self):
        self.open("lists/Groceries", "#items li.item")
        rows = {r.find_element(By.CSS_SELECTOR, ".title").text: r
                for r in self.driver.find_elements(By.CSS_SELECTOR, "#items li.item")}
        self.assertEqual(sorted(rows), ["Bread", "Candles", "Milk"])
        # The set-up's birthday list has items but no definition: it is listed all the same.
        self.assertIn("Birthdays and Anniversaries", self.find(".list-names").text)
        self.assertEqual(rows["Milk"].find_element(By.CSS_SELECTOR, ".details").text, "two litres, oat")
        for title in ("Bread", "Candles"):
            self.assertEqual(rows[title].find_elements(By.CSS_SELECTOR, ".details"), [], title)
            self.assertNotIn("null", rows[title].text)
        rows["Bread"].find_element(By.CSS_SELECTOR, "button.edit").click()
        form = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#items form.item-edit"))
        self.assertEqual(form.find_element(By.NAME, "details").get_attribute("value"), "")
        self.assertTrue(form.find_element(By.NAME, "display").is_selected())
        self.assertEqual([b.get_attribute("value") for b in form.find_elements(By.CSS_SELECTOR, ".members input:checked")],
                         ["Bob"])

    def test_settings_asks_before_it_makes_a_new_calendar_address(self):
        token = self.svc.call(SETUP, "getFeedToken")
        self.open("settings", "#renew-feed")
        confirm = self.find("#confirm-renew-feed")
        self.assertFalse(confirm.is_displayed())
        self.find("#renew-feed").click()
        wait_for(self.driver, lambda d: confirm.is_displayed())
        self.driver.find_element(By.XPATH, "//button[text()='Keep the old one']").click()
        wait_for(self.driver, lambda d: not confirm.is_displayed())
        self.assertEqual(self.svc.call(SETUP, "getFeedToken"), token)

    def test_display_shows_the_week_ahead_and_todays_chores_without_outside_feeds(self):
        self.open("display", "#display-body")
        caption = lambda d: d.find_element(By.ID, "display-caption").text
        # The bundled topics need outside services or pictures the family has none of: all are passed
        # over, and the family's own week shows instead.
        wait_for(self.driver, lambda d: caption(d) == "The week ahead")
        days = self.driver.find_elements(By.CSS_SELECTOR, "#display-body .week-day")
        self.assertEqual(len(days), 7)
        self.assertIn("Dentist", days[0].text)
        self.assertIn("Bob", days[0].text)
        self.assertIn("Milk", days[1].text)
        self.assertIn("Bread", days[1].text)
        self.assertIn("Swimming", days[2].text)
        self.assertNotIn("Candles", days[4].text)  # not on the calendar
        for day in days:
            self.assertIn("Dishes", day.text)
        today = self.find("#panel-dayPlannerPanel")
        chores = today.find_elements(By.CSS_SELECTOR, "ul.chores li")
        self.assertEqual([c.text.split("\n")[0] for c in chores], ["4:00p"])
        self.assertIn("Dishes", chores[0].text)
        self.assertIn("Dan ✓ done", chores[0].text)
        self.assertIn("Dentist", today.text)
        # Nothing the page cannot load is left in it: no frame, no broken picture, no dark weather box.
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#display iframe, #display img"), [])
        self.assertFalse(self.find("#panel-weatherPanel").is_displayed())
        self.assertEqual(console_errors(self.driver), [])


if __name__ == "__main__":
    unittest.main()
