"""The contacts page of the web app in headless chromium against the real service on a fresh store: a
plain contact file with a header row picked in the page, imported and listed with a message naming how
many were imported; a refused row reported truly; a contact with only a first name shown where it was
saved; a delete that asks first, by keyboard; and the page at phone and desktop width, neither
scrolling sideways nor holding critical or serious accessibility findings. The family is set up, and
what the page did is checked, through Python's XML-RPC client."""

import os
import shutil
import tempfile
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, screenshot, start_browser, wait_for
from domivo_harness import FamilyTestCase

BOOK = "handler.AddressBookHandler"


def csv_row(cells, count=34):
    """One row of a file in the fixed column layout (0 first name, 2 last name, 4 e-mail, 8 home phone)."""
    return ",".join(cells.get(i, "") for i in range(count)) + "\n"


def contact_values(first="", last="", email="", phone="", company=""):
    """The twenty values of saveContact, by position."""
    values = [""] * 20
    values[0], values[1], values[3], values[10], values[12] = first, last, email, phone, company
    return values


class WebContactsTest(FamilyTestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        super().setUp()
        resize(self.driver, DESKTOP)
        self.folder = tempfile.mkdtemp(prefix="web_contacts_")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def book(self, method, *args):
        return self.svc.call(BOOK, method, *args)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", newline="") as f:
            f.write(text)
        return path

    def open(self, route):
        self.driver.get(app_url(self.svc, route))
        self.driver.refresh()  # a new hash alone would not reload a page already open
        wait_for(self.driver, lambda d: d.find_element(By.ID, "contacts"))

    def status(self):
        return self.driver.find_element(By.CSS_SELECTOR, "#page .status").text

    def wait_status(self, text):
        return wait_for(self.driver, lambda d: text in self.status() and self.status())

    def labelled(self, text):
        """The control a label names, as a person finds it."""
        return self.driver.find_element(
            By.XPATH, "//label[normalize-space(.)='%s']//*[self::input or self::select] | "
                      "//*[@id=//label[normalize-space(.)='%s']/@for]" % (text, text))

    def button(self, text, within=None):
        return (within or self.driver).find_element(By.XPATH, ".//button[normalize-space(.)='%s']" % text)

    def listed(self):
        """The names of the contacts the page lists."""
        return [e.text for e in self.driver.find_elements(By.CSS_SELECTOR, "#contacts tr.contact td.name")]

    def chosen_letter(self):
        return self.driver.find_element(By.CSS_SELECTOR, "nav.letters a.chosen").text

    def test_plain_header_file_imported_through_the_page_and_counted(self):
        self.open("contacts/Ann")
        self.assertIn("No contacts yet", self.driver.find_element(By.ID, "contacts").text)
        path = self.write("family contacts.csv",
                          "First Name,Last Name,E-mail,Phone,Mobile\r\n"
                          "John,Smith,js@example.org,508.555.1234,\r\n"
                          "Sue,Stone,sue@example.org,,555-9876\r\n"
                          "\r\n"
                          "Mary,Shaw,,,\r\n")
        self.labelled("Import a contact file (CSV)").send_keys(path)
        self.wait_status("Imported family contacts.csv: 3 contacts.")
        wait_for(self.driver, lambda d: len(self.listed()) == 3)
        self.assertEqual(self.listed(), ["Shaw, Mary", "Smith, John", "Stone, Sue"])
        self.assertEqual(self.chosen_letter(), "S")
        keys, contacts = self.book("getContactList", "Ann", "s")
        self.assertEqual(keys, ["ShawMary", "SmithJohn508.555.1234js@example.org", "StoneSuesue@example.org"])
        self.assertEqual(contacts["StoneSuesue@example.org"]["Mobile"], "555-9876")
        self.assertEqual(self.book("getAllContactNames", ["Bob"]), [])

        # The same file again adds nothing, and says so.
        self.labelled("Import a contact file (CSV)").send_keys(path)
        self.wait_status("Imported family contacts.csv: no new contacts")

        # A file in the fixed layout stops at a row too short for it: the message counts what it added.
        fixed = self.write("export.csv", csv_row({0: "First", 2: "Last"}) + csv_row({0: "Bo", 2: "Brown"})
                           + "Al,,Short\r\n" + csv_row({0: "Cy", 2: "Cole"}))
        self.labelled("Import a contact file (CSV)").send_keys(fixed)
        message = self.wait_status("stopped at a row it could not read")
        self.assertIn("1 contact before it was added (the first under B)", message)
        self.assertEqual(self.book("getContactList", "Ann", "b")[0], ["BrownBo"])
        self.assertEqual(self.book("getContactList", "Ann", "c"), [[], {}])
        self.assertEqual(console_errors(self.driver), [])

    def test_contact_with_a_first_name_only_is_shown_where_it_was_saved(self):
        self.open("contacts/Ann/a")
        self.labelled("First name").send_keys("Grandma")
        self.labelled("Phone").send_keys("555-0000")
        self.button("Add contact").click()
        self.wait_status("Saved Grandma under G.")
        wait_for(self.driver, lambda d: self.listed() == ["Grandma"])
        self.assertEqual(self.chosen_letter(), "G")
        self.assertEqual(self.book("getContactList", "Ann", "g")[0], ["Grandma555-0000"])

        # Opened without a letter, the page shows the first letter that has contacts.
        self.book("saveContact", ["Ann"], contact_values(first="Zoe", last="Young"))
        self.open("contacts/Ann")
        self.assertEqual((self.chosen_letter(), self.listed()), ("G", ["Grandma"]))

    def test_delete_asks_first_and_is_reachable_by_keyboard(self):
        self.book("saveContact", ["Ann"], contact_values(first="John", last="Smith", email="js@example.org"))
        self.open("contacts/Ann/s")
        row = self.driver.find_element(By.CSS_SELECTOR, "#contacts tr.contact")
        self.button("Delete", row).send_keys(Keys.ENTER)
        question = wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#contacts [role=group]"))
        self.assertIn("Delete Smith, John?", question.text)
        self.assertEqual(self.driver.switch_to.active_element.text, "Keep")
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        wait_for(self.driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "#contacts [role=group]"))
        self.assertEqual(self.driver.switch_to.active_element.text, "Delete")
        self.assertEqual(self.book("getContactList", "Ann", "s")[0], ["SmithJohnjs@example.org"])

        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        wait_for(self.driver, lambda d: d.switch_to.active_element.text == "Keep")
        self.driver.switch_to.active_element.send_keys(Keys.SHIFT, Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element.text, "Yes, delete")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait_status("Deleted Smith, John.")
        self.assertEqual(self.book("getContactList", "Ann", "s"), [[], {}])

    def test_page_fits_the_screen_and_has_no_serious_accessibility_findings(self):
        self.book("saveContact", ["Ann"], contact_values(
            first="Alexandra", last="Stanislawska-Montgomery", email="alexandra.stanislawska-montgomery@example.org",
            phone="(508) 555-1234", company="Montgomery Landscaping and Garden Design"))
        self.book("saveContact", ["Ann"], contact_values(first="Sue", last="Stone", phone="555-9876"))
        self.assertEqual(self.book("addGroup", "Ann", "Neighbours"), "Success")
        self.assertEqual(self.book("addToGroup", "Ann", "Neighbours", ["StoneSue555-9876"]), "Success")
        for size, name in ((PHONE, "contacts-phone"), (DESKTOP, "contacts-desktop")):
            with self.subTest(size=size):
                resize(self.driver, size)
                self.open("contacts/Ann/s")
                wait_for(self.driver, lambda d: len(self.listed()) == 2 and "Stone, Sue" in
                         d.find_element(By.ID, "groups").text)
                widths = self.driver.execute_script(
                    "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
                self.assertLessEqual(widths[0], widths[1], "the page scrolls sideways")
                self.assertEqual(axe_violations(self.driver), [])
                screenshot(self.driver, name)
                # The confirm step too.
                self.button("Delete", self.driver.find_element(By.CSS_SELECTOR, "#contacts tr.contact")).click()
                wait_for(self.driver, lambda d: d.find_element(By.CSS_SELECTOR, "#contacts [role=group]"))
                self.assertEqual(axe_violations(self.driver), [])
                widths = self.driver.execute_script(
                    "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
                self.assertLessEqual(widths[0], widths[1], "the page scrolls sideways with the question open")
                self.assertEqual(console_errors(self.driver), [])


if __name__ == "__main__":
    unittest.main()
