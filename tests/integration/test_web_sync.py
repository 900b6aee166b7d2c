"""The settings page's sync passwords in headless chromium against the real service, at phone and
desktop size, on a family's week with members named "Zoë" and "ann-marie".

A member's password is made on the page (by click and by the keyboard alone), read once from the
page and tried as a real phone's account would: PROPFIND of /.well-known/caldav, its redirect
followed to the principal with HTTP Basic. The QR code next to it is read by a real decoder (zbarimg
on a screenshot of the element) and must be the address shown. "Stop syncing", and a newer password,
make the old one fail with 401. The password is never in the address, the browser's storage or its
console, and is gone from the page once the page is left. axe-core and the console are checked with
the password shown."""

import base64
import datetime
import http.client
import os
import shutil
import subprocess
import unittest
import urllib.parse

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import DESKTOP, PHONE, app_url, artifacts_dir, axe_violations, resize, screenshot, start_browser, wait_for
from domivo_harness import CAL, HOST, SETUP, TEST_DAY, DomivoService, primary_page

FAMILY = ["Zoë", "ann-marie", "Bob"]
PROPFIND = (b'<?xml version="1.0"?><x:propfind xmlns:x="DAV:"><x:prop><x:current-user-principal/></x:prop>'
            b'</x:propfind>')


def entry(title, tag, start, members, stime="", etime="", end="", days=""):
    """The event value array the day page's form sends."""
    v = [""] * 25
    v[0:12] = [title, tag, start, stime, etime, "", list(members), "0", "", "", "", ""]
    v[12:15] = [end, days, ""]
    v[15:25] = [title, 0, 0, 0, 0, "0", 1, "", "", ""]
    return v


def basic(user, password):
    return "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()


@unittest.skipUnless(shutil.which("zbarimg"), "zbarimg (zbar-tools) reads the QR code")
class SyncPasswordPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser(*DESKTOP)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.svc = DomivoService(today=TEST_DAY).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.seed_week()
        resize(self.driver, DESKTOP)
        self.driver.get(app_url(self.svc, "month"))
        self.driver.execute_script("localStorage.clear(); sessionStorage.clear()")
        self.driver.get_log("browser")  # the log starts here

    def call(self, handler, method, *args):
        answer = self.svc.call(handler, method, *args)
        self.assertNotEqual(answer, False, "%s: %s" % (method, self.svc.log_tail()))
        return answer

    def seed_week(self):
        self.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(FAMILY))
        monday = TEST_DAY.toordinal() - TEST_DAY.weekday()

        def day(n):
            return datetime.date.fromordinal(monday + n).strftime("%m/%d/%Y")
        for values in (entry("Dentist", "SimpleEntry", day(0), ["Zoë"], stime="8:00a"),
                       entry("Piano lesson", "SimpleEntry", day(2), ["ann-marie"], stime="4:30p", etime="5:15p"),
                       entry("Family dinner at Gran's", "SimpleEntry", day(5), FAMILY, stime="6:00p"),
                       entry("Swimming", "RepeatingEntry", day(0), ["ann-marie", "Bob"], stime="5:00p",
                             end=day(27), days="Mon,Thu"),
                       entry("Buy milk", "ListMakerItem", day(1), ["Bob"], end=day(1))):
            self.call(CAL, "SaveEvent", values, "None")

    # ---- a phone's account, by raw HTTP ----
    def sync_status(self, user, password):
        """What a phone's first sign-in gets: /.well-known/caldav, then its redirect with the password."""
        conn = http.client.HTTPConnection(HOST, self.svc.port, timeout=30)
        self.addCleanup(conn.close)
        conn.request("PROPFIND", "/.well-known/caldav", PROPFIND, {"Depth": "0", "Content-Type": "application/xml"})
        reply = conn.getresponse()
        reply.read()
        self.assertIn(reply.status, (301, 308))
        location = urllib.parse.urlsplit(reply.getheader("Location"))
        conn.request("PROPFIND", location.path or "/", PROPFIND,
                     {"Depth": "0", "Content-Type": "application/xml", "Authorization": basic(user, password)})
        reply = conn.getresponse()
        reply.read()
        return reply.status

    # ---- the page ----
    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def member_button(self, member, text):
        """A member's button in the sync section, found by the member's group and the button's text."""
        return self.driver.find_element(
            By.XPATH, "//section[@id='phone-sync']//*[@role='group'][@aria-labelledby = //*[normalize-space()=%s]/@id]"
                      "//button[normalize-space()=%s]" % (xpath_text(member), xpath_text(text)))

    def labelled(self, label):
        """The control whose label reads label, in the shown sync account."""
        return self.driver.find_element(
            By.XPATH, "//section[@id='sync-account']//input[@id = //label[normalize-space()=%s]/@for]" % xpath_text(label))

    def status_text(self):
        return self.driver.find_element(By.CSS_SELECTOR, "#phone-sync > .status").text

    def open_settings(self):
        self.driver.get(app_url(self.svc, "settings"))
        wait_for(self.driver, lambda d: self.member_button("Zoë", "New sync password"))

    def make_password(self, member, keyboard=False):
        button = wait_for(self.driver, lambda d: self.member_button(member, "New sync password"))
        if keyboard:
            self.js("arguments[0].focus()", button)
            self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        else:
            button.click()
        wait_for(self.driver, lambda d: ("A new sync password for %s" % member) in self.status_text())
        self.assertEqual(self.js("return document.activeElement.id"), "sync-account-heading")
        self.assertEqual(self.labelled("User name").get_attribute("value"), member)
        return self.labelled("Password").get_attribute("value")

    def qr_text(self, name):
        """What zbarimg reads from a screenshot of the page's QR code."""
        code = self.driver.find_element(By.CSS_SELECTOR, "#sync-account [role=img]")
        self.assertTrue(code.get_attribute("aria-label").startswith("QR code"))
        path = os.path.join(artifacts_dir(), name + "_qr.png")
        self.js("arguments[0].scrollIntoView({block: 'center'})", code)
        code.screenshot(path)
        done = subprocess.run(["zbarimg", "--raw", "-q", path], capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip()

    def check_page(self, name, secrets):
        self.assertEqual(axe_violations(self.driver), [], name)
        log = self.driver.get_log("browser")
        self.assertEqual([e["message"] for e in log if e.get("level") == "SEVERE"], [], name)
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), self.js("return innerWidth"), name)
        kept = self.js("return [location.href, JSON.stringify({...localStorage}), JSON.stringify({...sessionStorage}),"
                       " document.cookie, history.state === null ? '' : JSON.stringify(history.state)].join(' ')")
        for secret in secrets:
            self.assertNotIn(secret, kept, name)
            self.assertFalse([e for e in log if secret in e["message"]], name)
        self.js("document.getElementById('phone-sync').scrollIntoView()")
        screenshot(self.driver, name)

    def page_holds(self, secret):
        return self.js("return document.documentElement.outerHTML.includes(arguments[0]) ||"
                       " [...document.querySelectorAll('input')].some((i) => i.value.includes(arguments[0]))", secret)

    def test_make_use_scan_and_stop_at_phone_and_desktop_size(self):
        address = "http://%s:%d" % (HOST, self.svc.port)
        earlier = None
        for size, name, keyboard in ((PHONE, "web_sync_phone", True), (DESKTOP, "web_sync_desktop", False)):
            with self.subTest(size=size):
                resize(self.driver, size)
                self.open_settings()

                password = self.make_password("Zoë", keyboard=keyboard)
                self.assertRegex(password, r"^[A-Za-z0-9_-]{20,}$")
                self.assertEqual(self.labelled("Server address").get_attribute("value"), address)
                self.assertEqual(self.qr_text(name), address)
                self.assertEqual(self.sync_status("Zoë", password), 207)
                if earlier:
                    self.assertEqual(self.sync_status("Zoë", earlier), 401)  # a new password replaces the old
                self.check_page(name, [password])

                # Another member's password, then that member stops syncing: the old one fails at once.
                other = self.make_password("ann-marie")
                self.assertEqual(self.sync_status("ann-marie", other), 207)
                self.assertFalse(self.page_holds(password))  # one password on the page at a time
                self.driver.find_element(By.XPATH, "//button[normalize-space()='Done, hide the password']").click()
                self.assertFalse(self.page_holds(other))
                self.member_button("ann-marie", "Stop syncing").click()
                wait_for(self.driver, lambda d: "no longer sync as ann-marie" in self.status_text())
                self.assertEqual(self.sync_status("ann-marie", other), 401)
                self.assertEqual(self.sync_status("Zoë", password), 207)  # only that member's
                self.check_page(name + "_stopped", [password, other])

                # Shown again, then left: the password is gone from the page, and the way back finds none.
                self.make_password("Zoë")  # replaces the one above
                password = self.labelled("Password").get_attribute("value")
                self.driver.find_element(By.XPATH, "//nav[@id='nav']//a[normalize-space()='Month']").click()
                wait_for(self.driver, lambda d: self.js("return document.body.dataset.page") == "month")
                self.assertFalse(self.page_holds(password))
                self.driver.back()
                wait_for(self.driver, lambda d: self.member_button("Zoë", "New sync password"))
                self.assertFalse(self.page_holds(password))
                self.check_page(name + "_left", [password])
                earlier = password


def xpath_text(text):
    """text as an XPath string literal."""
    if "'" not in text:
        return "'%s'" % text
    return "concat('%s')" % "', \"'\", '".join(text.split("'"))


if __name__ == "__main__":
    unittest.main()
