"""The family's secrets on disk, against the real service: every file it creates is private to its
user, and a lost password key file never costs the sealed passwords (a real prosody for the messaging
log, aiosmtpd on 127.0.0.1 for the logins, which still go in clear to a loopback server)."""

import os
import shutil
import stat
import unittest

from selenium.webdriver.common.by import By

from browser import app_url, start_browser, wait_for
from domivo_harness import CAL, SETUP, DomivoService, primary_page, wait_until
from smtp_peer import SmtpPeer
from xmpp_peer import DOMAIN, ProsodyPeer

BOT, BOT_PASSWORD = "bot", "Bot-pw-9920-secret"
LOGIN = ("mum", "Smtp-pw-5531")


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def reminder_row(name, server, password):
    return {"UserName": name, "sendChanges": "no", "sendChangesSMS": "no", "servername": server,
            "smtpuname": LOGIN[0], "smtppassw": password, "sendCalView": "no", "userCal": "0"}


class FileModesTest(unittest.TestCase):
    def test_files_the_service_creates_are_readable_by_its_user_only(self):
        prosody = ProsodyPeer()
        self.addCleanup(prosody.cleanup)
        prosody.register(BOT, BOT_PASSWORD)
        prosody.start()
        svc = DomivoService(conf={"jabberServerPort": prosody.port, "jbotPassword": BOT_PASSWORD,
                                  "jabberServerUrl": DOMAIN + "/default"})
        self.addCleanup(svc.cleanup)
        self.addCleanup(svc.stop)
        svc.start()
        # The store and its write-ahead log, the password key (the registration seals the messaging
        # password), and the messaging session's protocol log.
        self.assertEqual(svc.call(CAL, "saveregisterdetails", ["login", BOT, "guid-1", "Boston", 1]), 1)
        # getJBSession answers at once; the session's Connect raises the flag.
        svc.call("handler.JBotHandler", "getJBSession")
        wait_until(lambda: svc.call("handler.JBotHandler", "getJbSessionFlag") == 1, "the session to be created")

        created = ["data/domivo.db", "data/domivo.db-wal", "data/passwords.key", "log.txt", "service.log",
                   "jbotlog.txt"]
        for name in created:
            with self.subTest(file=name):
                self.assertEqual(oct(mode_of(svc.path(name))), oct(0o600))
        # Whatever else it made beside the store is private too.
        for name in os.listdir(svc.path("data")):
            with self.subTest(file=name):
                self.assertEqual(mode_of(svc.path("data", name)) & 0o077, 0)


class LostKeyFileTest(unittest.TestCase):
    def setUp(self):
        self.peer = SmtpPeer(login=LOGIN).start()
        self.addCleanup(self.peer.stop)
        self.server = "127.0.0.1:%d" % self.peer.port
        self.svc = DomivoService()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.svc.start()

    def call(self, method, *args):
        return self.svc.call(SETUP, method, *args)

    def send_test_mail(self):
        """A test mail with the mail row as the page shows it (its sealed password): 1 when sent with
        the login (3 when the password cannot be opened)."""
        row = self.call("getPageDetails", "reminders")["Ann"]
        before = len(self.peer.messages)
        code = self.call("testMail", "Mail", {"userName": "Ann", "servername": row["servername"],
                                              "smtpuname": row["smtpuname"], "smtppassw": row["smtppassw"],
                                              "emailAddress": "ann@example.org", "message": "hello"})
        if code == 1:
            got = self.peer.wait_for(before + 1)
            self.assertEqual(got[-1]["login"], LOGIN[0])
        return code

    def test_sealed_passwords_outlive_a_lost_key_file_and_open_once_it_is_back(self):
        self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        self.call("saveRemindersInfo", "reminders", [reminder_row("Ann", self.server, LOGIN[1])])
        self.assertEqual(self.send_test_mail(), 1)
        family = self.call("getPageDetails", "familyinfo")["passwd"]
        mail = self.call("getPageDetails", "reminders")["Ann"]["smtppassw"]

        key = self.svc.path("data", "passwords.key")
        kept = self.svc.path("passwords.key.saved")
        self.assertEqual(self.svc.stop(), 0)
        shutil.move(key, kept)
        self.svc.start()

        # The pages answer the sealed values, and saved back as shown they keep them; the test mail
        # cannot open the password, and no new key is made for it.
        self.assertEqual(self.send_test_mail(), 3)
        self.assertIn("the password key file %s is missing: the stored passwords cannot be opened and must be "
                      "entered again (or the key file put back)" % os.path.join("data", "passwords.key"),
                      self.svc.app_log())
        for page in ("familyinfo", "reminders"):
            shown = self.call("getPageDetails", page)
            if page == "familyinfo":
                self.call("savePrimaryInfo", page, shown)
            else:
                self.call("saveRemindersInfo", page, list(shown.values()))
        self.assertEqual(self.call("getPageDetails", "familyinfo")["passwd"], family)
        self.assertEqual(self.call("getPageDetails", "reminders")["Ann"]["smtppassw"], mail)
        self.assertFalse(os.path.exists(key))
        self.assertEqual(len(self.peer.messages), 1)

        # The key file put back: the same sealed values open again.
        self.assertEqual(self.svc.stop(), 0)
        shutil.move(kept, key)
        self.svc.start()
        self.assertEqual(self.send_test_mail(), 1)

    def test_a_password_entered_again_makes_a_new_key_and_says_the_others_are_lost(self):
        self.call("savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        self.call("saveRemindersInfo", "reminders", [reminder_row("Ann", self.server, "old-" + LOGIN[1])])
        self.assertEqual(self.svc.stop(), 0)
        os.remove(self.svc.path("data", "passwords.key"))
        self.svc.start()

        self.call("saveRemindersInfo", "reminders", [reminder_row("Ann", self.server, LOGIN[1])])
        self.assertIn("was missing: a new key is made for the password entered now; the passwords sealed with "
                      "the lost key must be entered again", self.svc.app_log())
        self.assertEqual(mode_of(self.svc.path("data", "passwords.key")), 0o600)
        self.assertEqual(self.send_test_mail(), 1)
        self.assertNotIn(LOGIN[1], self.svc.app_log())



class WebSetupPasswordTest(unittest.TestCase):
    def test_family_page_saved_again_in_the_web_app_keeps_the_sealed_password(self):
        svc = DomivoService().start()
        self.addCleanup(svc.cleanup)
        self.addCleanup(svc.stop)
        svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        sealed = svc.call(SETUP, "getPageDetails", "familyinfo")["passwd"]
        self.assertTrue(sealed.startswith("dvpw1:"), "answered in the clear")
        driver = start_browser()
        self.addCleanup(driver.quit)

        # The family page sends back what it was shown, the password field's sealed value included.
        driver.get(app_url(svc, "setup/family"))
        wait_for(driver, lambda d: next((e for e in d.find_elements(By.CSS_SELECTOR, "#next") if e.is_displayed()),
                                        None)).click()
        wait_for(driver, lambda d: d.execute_script("return location.hash") == "#/setup/members")
        self.assertEqual(svc.call(SETUP, "getPageDetails", "familyinfo")["passwd"], sealed)
        self.assertEqual(svc.app_log().count("savePrimaryInfo  done"), 2)  # saved by the page too


if __name__ == "__main__":
    unittest.main()
