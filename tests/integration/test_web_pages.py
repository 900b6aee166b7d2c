"""The lists, contacts and display pages of the web app in headless chromium against the real service on
a fresh store: a list made, opened by its short key, an item added, changed and deleted; a contact file
picked in the file field, uploaded and imported; the wall display showing two screen-saver panels in
turn. The family is set up through Python's XML-RPC client."""

import os
import shutil
import struct
import tempfile
import unittest
import zlib

from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser import app_url, screenshot, start_browser
from domivo_harness import DomivoService, primary_page

SETUP = "handler.SetupHandler"
CALENDAR = "handler.CalendarHandler"
BOOK = "handler.AddressBookHandler"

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
    return WebDriverWait(driver, timeout, ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)
                         ).until(condition)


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

        self.find("#items li.item button.delete").click()
        wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "p#items"))
        self.assertEqual(self.calendar("getListEntry", "Groceries"), [])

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
        # Its display time over, the next topic, from a file; then the play list wraps around.
        wait_for(self.driver, lambda d: state(d) == ["Television", None, "Evening news"])
        wait_for(self.driver, lambda d: state(d) == album)
        sources = self.driver.execute_script("return [...document.querySelectorAll('#display-body img')].map(i => i.src)")
        self.assertEqual(sources, [app_url(self.svc).split("/app/")[0] + "/photoPanel/ann/Pictures/Domivo/sunset.png"])

        # The layout manager's other panels: the members and the weather box from its file.
        self.assertEqual(self.find("#panel-familyPanel").text.split(), ["Ann", "Bob"])
        self.assertIn("FORECAST", self.find("#panel-weatherPanel").text)


if __name__ == "__main__":
    unittest.main()
