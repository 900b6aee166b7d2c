"""The web app's first-run and settings pages in a real browser (headless chromium) against the real
service on a fresh store: a family is set up by clicking and typing through the set-up pages, and read
back through Python's XML-RPC client; the settings page sends a test mail to a real SMTP server on
loopback and saves the mail settings. Screenshots of the pages go to the artifacts folder."""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser import DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, screenshot, start_browser, wait_for
from domivo_harness import DomivoService
from smtp_peer import SmtpPeer

SETUP = "handler.SetupHandler"
LAYOUT = "handler.HtmlLayoutMgr"
CAL = "handler.CalendarHandler"
BOOK = "handler.AddressBookHandler"
LOGIN = ("ann", "Sm7p-secret")


class WebSetupTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.driver = start_browser()
        self.addCleanup(self.driver.quit)

    def call(self, obj, method, *args):
        return self.svc.call(obj, method, *args)

    def find(self, css, within=None):
        return (within or self.driver).find_element(By.CSS_SELECTOR, css)

    def find_all(self, css, within=None):
        return (within or self.driver).find_elements(By.CSS_SELECTOR, css)

    def type_into(self, element, text):
        element.clear()
        element.send_keys(text)

    def wait_route(self, route):
        wait_for(self.driver, lambda d: d.execute_script("return location.hash") == "#/" + route)

    def wait_shown(self, css):
        return wait_for(self.driver, lambda d: next((e for e in d.find_elements(By.CSS_SELECTOR, css)
                                                      if e.is_displayed()), None))

    def member_card(self, name):
        return self.wait_shown('.member-card[data-member="%s"]' % name)

    def mail_outcome(self, name):
        """The outcome line of a member card's test mail, once the mail server has answered."""
        css = '.member-card[data-member="%s"] .status' % name
        return wait_for(self.driver, lambda d: next(
            (e.text for e in d.find_elements(By.CSS_SELECTOR, css) if e.is_displayed() and e.text != "Sending…"),
            None))

    def page_text(self):
        return self.find("#page").text

    def set_up_family(self):
        """Clicks and types through the three set-up pages for Ann and Bob Doe."""
        # A fresh store has no household: any route leads to the set-up pages.
        self.driver.get(app_url(self.svc, "month"))
        self.wait_route("setup")
        self.type_into(self.wait_shown(".member-name"), "Ann")
        self.find("#add-member").click()
        self.type_into(self.find_all(".member-name")[1], "Bob")
        self.find("#add-member").click()
        self.type_into(self.find_all(".member-name")[2], "Typo")
        for field, text in (("#family-name", "Doe"), ("#street", "1 Elm St"), ("#city", "Springfield"),
                            ("#state", "IL"), ("#zip", "62704"), ("#phone", "555-0101"),
                            ("#family-email", "doe@example.org")):
            self.type_into(self.find(field), text)
        self.find_all(".remove-member")[2].click()
        screenshot(self.driver, "web_setup_family")
        self.find("#next").click()

        self.wait_route("setup/members")
        ann = self.member_card("Ann")
        self.find(".dob", ann).send_keys("12161990")  # the date field of an en-US browser: month, day, year
        Select(self.find(".sex", ann)).select_by_visible_text("Female")
        self.type_into(self.find(".home-email", ann), "ann@example.org")
        Select(self.find("#default-user")).select_by_visible_text("Bob")
        screenshot(self.driver, "web_setup_members")
        self.find("#next").click()

        self.wait_route("setup/preferences")
        self.type_into(self.find(".wireless", self.member_card("Bob")), "555-0199")
        self.type_into(self.find("#per-day-this-week"), "4")
        screenshot(self.driver, "web_setup_preferences")
        self.find("#next").click()
        self.wait_route("month")

    def test_family_set_up_through_the_first_run_pages(self):
        self.set_up_family()

        primary = self.call(SETUP, "getPageDetails", "familyinfo")
        self.assertEqual(primary["UserArr"], ["Ann", "Bob"])
        self.assertEqual((primary["LName"], primary["AddArr"], primary["ZipCode"], primary["PhoneNumber"],
                          primary["emailId"]),
                         ("Doe", ["1 Elm St", "Springfield, IL 62704"], "62704", "555-0101", "doe@example.org"))
        home = self.call(BOOK, "getHomeAddress", "Ann")
        self.assertEqual((home["Street"], home["City"], home["State"]), ("1 Elm St", "Springfield", "IL"))

        # Member records: name, family name, birthday, picture, colour (one of their own each).
        members = self.call(LAYOUT, "getFamilyUsers")
        self.assertEqual([m[:3] for m in members], [["Ann", "Doe", "12/16/1990"], ["Bob", "Doe", ""]])
        colours = [m[4] for m in members]
        self.assertRegex(colours[0], "^#[0-9a-f]{6}$")
        self.assertNotEqual(colours[0], colours[1])
        personal = self.call(SETUP, "getPageDetails", "personal")
        self.assertEqual((personal["Ann"]["sex"], personal["Ann"]["homeemail"]), ("F", "ann@example.org"))
        self.assertEqual(personal["defaultuser"], {"UserName": "Bob"})
        self.assertEqual([e["EventName"] for e in self.call(CAL, "getListEntry", "Birthdays and Anniversaries")],
                         ["Ann's birthday"])
        self.assertEqual(sorted(self.call(BOOK, "getGroupNames", "Bob")),
                         ["Co-workers", "Family", "Friends", "Neighbors"])
        prefs = self.call(SETUP, "getPageDetails", "preferences")
        self.assertEqual((prefs["Bob"]["wirelessno"], prefs["Bob"]["noEntcw"], prefs["Ann"]["noEntcw"],
                          prefs["Ann"]["noEntow"]), ("555-0199", "4", "4", "3"))

        # Once set up, the app no longer sends the family to the set-up pages; they open filled in.
        self.driver.get(app_url(self.svc, "lists"))
        self.driver.refresh()
        wait_for(self.driver, lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-household"))
        self.assertEqual(self.find("body").get_attribute("data-household"), "yes")
        self.assertEqual(self.driver.execute_script("return location.hash"), "#/lists")
        self.driver.get(app_url(self.svc, "setup/members"))
        ann = self.member_card("Ann")
        self.assertEqual(self.find(".dob", ann).get_attribute("value"), "1990-12-16")
        self.assertEqual(self.find(".home-email", ann).get_attribute("value"), "ann@example.org")

    def test_first_run_page_serves_a_phone_and_a_desktop(self):
        for size in (PHONE, DESKTOP):
            with self.subTest(size=size):
                resize(self.driver, size)
                self.driver.get(app_url(self.svc, "month"))
                self.wait_route("setup")
                self.wait_shown(".member-name")
                self.assertIn("Welcome", self.page_text())
                self.assertEqual(axe_violations(self.driver), [])
                self.assertEqual(console_errors(self.driver), [])
                self.assertTrue(self.driver.execute_script(
                    "return document.documentElement.scrollWidth <= window.innerWidth"))

    def test_first_run_refuses_a_member_named_like_a_household_record(self):
        self.driver.get(app_url(self.svc, "setup"))
        self.type_into(self.wait_shown(".member-name"), "Family")
        self.find("#next").click()
        alert = self.wait_shown(".status.error")
        self.assertIn("could not be saved", alert.text)
        self.assertEqual(self.driver.execute_script("return location.hash"), "#/setup")
        self.assertIs(self.call(SETUP, "getPageDetails", "familyinfo"), False)

    def test_settings_page_sends_a_test_mail_and_saves_the_mail_settings(self):
        self.set_up_family()
        peer = SmtpPeer(login=LOGIN).start()
        self.addCleanup(peer.stop)
        server = "127.0.0.1:%d" % peer.port

        self.driver.get(app_url(self.svc, "settings"))
        ann = self.member_card("Ann")
        for field, text in ((".mail-address", "ann@example.org"), (".phone-no", "5550101"),
                            (".sms-gateway", "5550101@sms.example.org"), (".server-name", server),
                            (".server-login", LOGIN[0]), (".server-password", LOGIN[1])):
            self.type_into(self.find(field, ann), text)
        for box in (".send-email", ".send-changes", ".day-M", ".day-Th"):
            self.find(box, ann).click()
        self.find(".remind-time", ann).send_keys("0930AM")
        self.find(".test-mail", ann).click()
        self.assertEqual(self.mail_outcome("Ann"), "A test mail was sent to ann@example.org.")
        [got] = peer.wait_for(1)
        self.assertEqual((got["rcpt_tos"], got["login"]), (["ann@example.org"], LOGIN[0]))

        self.find("#save-mail").click()
        wait_for(self.driver, lambda d: "The mail settings are saved." in self.page_text())
        self.driver.execute_script("window.scrollTo(0, 0)")
        screenshot(self.driver, "web_settings")
        self.driver.set_window_size(390, 844)
        self.driver.execute_script("window.scrollTo(0, 0)")
        screenshot(self.driver, "web_settings_phone")
        self.driver.set_window_size(1280, 900)

        mail = self.call(SETUP, "getPageDetails", "mailsettings")
        self.assertEqual(sorted(mail), ["Ann", "Bob"])
        self.assertEqual((mail["Ann"]["mailadd"], mail["Ann"]["phoneNo"], mail["Ann"]["phoneProvidermail"],
                          mail["Ann"]["sendemail"], mail["Ann"]["sendsms"], mail["Ann"]["mailtimeval"]),
                         ("ann@example.org", "5550101", "5550101@sms.example.org", "yes", "no",
                          [["M", "Th"], ["9:30a"]]))
        self.assertEqual(self.call(SETUP, "getPhoneProviderMail", "ANN"), "5550101@sms.example.org")
        reminders = self.call(SETUP, "getPageDetails", "reminders")
        ann_row = reminders["Ann"]
        self.assertEqual((ann_row["servername"], ann_row["smtpuname"], ann_row["sendChanges"],
                          ann_row["sendChangesSMS"], ann_row["userCal"]), (server, LOGIN[0], "yes", "no", "0"))
        sealed = ann_row["smtppassw"]
        self.assertNotIn(LOGIN[1], sealed)

        # Shown again: filled in, the password not shown; left empty it stays as stored and still logs in.
        self.driver.refresh()
        ann = self.member_card("Ann")
        self.assertEqual(self.find(".server-name", ann).get_attribute("value"), server)
        self.assertEqual(self.find(".server-password", ann).get_attribute("value"), "")
        self.assertTrue(self.find(".day-Th", ann).is_selected())
        self.assertEqual(self.find(".remind-time", ann).get_attribute("value"), "09:30")
        self.find("#save-mail").click()
        wait_for(self.driver, lambda d: "The mail settings are saved." in self.page_text())
        self.assertEqual(self.call(SETUP, "getPageDetails", "reminders")["Ann"]["smtppassw"], sealed)
        self.find(".test-mail", ann).click()
        self.assertEqual(self.mail_outcome("Ann"), "A test mail was sent to ann@example.org.")
        self.assertEqual(len(peer.wait_for(2)), 2)

        # The phone calendar's address, where the service offers the calendar feed.
        token = self.call(SETUP, "getFeedToken")
        if isinstance(token, str) and token:
            self.assertEqual(self.find("#feed-url").get_attribute("value"),
                             "http://127.0.0.1:%d/ical/%s/family.ics" % (self.svc.port, token))
        else:
            self.assertEqual(self.find_all("#phone-calendar"), [])
        self.assertEqual(self.find_all("#page .error"), [])


if __name__ == "__main__":
    unittest.main()
