"""The mail settings pages and the installation values through Python's XML-RPC client against the
running service: settings kept per lower-cased member name, SMTP passwords sealed at rest and in answers
and never logged, the daily mail gate, and an installation identifier that survives a restart."""

import glob
import re
import unittest

from domivo_harness import DomivoService, primary_page

SETUP = "handler.SetupHandler"
SECRET = "Smtp-Secret-4711"
HEX40 = re.compile(r"^[0-9a-f]{40}$")


def reminder_row(name, password=SECRET):
    return {"UserName": name, "sendChanges": "yes", "sendChangesSMS": "no", "servername": "127.0.0.1:2525",
            "smtpuname": "mailer", "smtppassw": password, "sendCalView": "yes", "userCal": "0"}


def mail_row(name, gateway):
    return {"UserName": name, "mailadd": name.lower() + "@example.org", "phoneNo": "5085551234",
            "phoneProvidermail": gateway, "sendemail": "yes", "sendsms": "no",
            "mailtimeval": [["Mon", "Tue"], ["08:00"]], "senttimeval": [[], []]}


class SetupMailTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.call("savePrimaryInfo", "familyinfo", primary_page(["AnnMarie", "Bob"])),
                         "familyinfo")

    def call(self, method, *args):
        return self.svc.call(SETUP, method, *args)

    def restart(self):
        self.assertEqual(self.svc.stop(), 0)
        self.svc.start()

    def test_smtp_password_is_sealed_at_rest_and_in_answers_and_never_logged(self):
        rows = [reminder_row("AnnMarie"), reminder_row("Bob")]
        self.assertEqual(self.call("saveRemindersInfo", "reminders", rows), "reminders")
        shown = self.call("getPageDetails", "reminders")
        self.assertEqual(sorted(shown), ["AnnMarie", "Bob"])
        self.assertEqual(shown["AnnMarie"]["servername"], "127.0.0.1:2525")
        for row in shown.values():
            self.assertNotEqual(row["smtppassw"], SECRET)
            self.assertNotIn(SECRET, row["smtppassw"])
        # The page saved again as it was shown keeps the same sealed password.
        self.assertEqual(self.call("saveRemindersInfo", "reminders", [shown["AnnMarie"]]), "reminders")
        self.assertEqual(self.call("getPageDetails", "reminders")["AnnMarie"]["smtppassw"],
                         shown["AnnMarie"]["smtppassw"])
        self.restart()
        self.assertEqual(self.call("getPageDetails", "reminders")["AnnMarie"]["smtppassw"],
                         shown["AnnMarie"]["smtppassw"])
        self.assertEqual(self.svc.stop(), 0)

        files = glob.glob(self.svc.path("data", "*")) + [self.svc.path("log.txt"), self.svc.service_log_path,
                                                         self.svc.output_path]
        for path in files:
            with open(path, "rb") as f:
                self.assertNotIn(SECRET.encode(), f.read(), path)

    def test_mail_settings_per_member_and_a_smaller_save_removes_the_others(self):
        self.assertEqual(self.call("getPhoneProviderMail", "Bob"), "false")  # no mail settings yet
        rows = [mail_row("AnnMarie", "5085551234@sms.example.org"), mail_row("Bob", "5085550000@sms.example.org")]
        self.assertEqual(self.call("saveServerInfo", "mailsettings", rows), "mailsettings")
        self.assertEqual(self.call("getPhoneProviderMail", "annmarie"), "5085551234@sms.example.org")
        self.assertEqual(self.call("getPhoneProviderMail", "ANNMARIE"), "5085551234@sms.example.org")
        self.assertEqual(self.call("getPageDetails", "mailsettings")["Bob"], rows[1])

        self.assertEqual(self.call("saveServerInfo", "mailsettings", [rows[1]]), "mailsettings")
        self.assertIs(self.call("getPhoneProviderMail", "AnnMarie"), False)
        self.assertEqual(self.call("getPhoneProviderMail", "bob"), "5085550000@sms.example.org")
        # A row without a member name fails the save and replaces nothing.
        self.assertIs(self.call("saveServerInfo", "mailsettings", [rows[0], {"mailadd": "x@example.org"}]), False)
        self.assertIs(self.call("getPhoneProviderMail", "AnnMarie"), False)
        self.assertIn("error :  class  setupHandler;  method   saveServerInfo;", self.svc.app_log())

        selected = ["mail.example.org:587", "2"]
        self.assertEqual(self.call("saveURLInfo", "servers", ["smtp.example.org", selected[0]], selected), "servers")
        self.assertEqual(self.call("getPageDetails", "servers"),
                         {"serverUrl": ["smtp.example.org", selected[0]], "selectedServerUrl": selected[0],
                          "selectedUrlVal": "2"})

    def test_mail_date_gate_answers_once_per_date(self):
        for date, answer in [("7/4/2003", 1), ("7/4/2003", 0), (" 7/4/2003  ", 0), ("7/5/2003", 1),
                             ("7/5/2003", 0)]:
            self.assertEqual(self.call("getmaildate", date), answer, date)
        self.restart()
        self.assertEqual(self.call("getmaildate", "7/5/2003"), 0)
        self.assertEqual(self.call("getmaildate", "7/6/2003"), 1)

    def test_installation_identifier_is_kept_across_restarts(self):
        guid = self.call("getAppInfo", "GUID")
        self.assertRegex(guid, HEX40)
        self.assertEqual(self.call("getAppInfo", "GUID"), guid)
        self.restart()
        self.assertEqual(self.call("getAppInfo", "GUID"), guid)

        self.assertEqual(self.call("getAppInfo", "JABBERSERVER"), self.svc.conf["jabberServerUrl"])
        self.assertEqual(self.call("getAppInfo", "something"), "error")
        registration = [self.call("getreg") for _ in range(3)]
        for value in registration:
            self.assertRegex(value, HEX40)
        self.assertEqual(len(set(registration + [guid])), 4)
        self.assertEqual(self.call("getAppInfo", "GUID"), guid)


if __name__ == "__main__":
    unittest.main()
