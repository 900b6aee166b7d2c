"""The calendar's mail through the running service to a real SMTP server: change notices of new and
changed entries, the sender threads and their queue, memos and text messages, the daily digest, and
the SMTP password kept out of every log."""

import base64
import email
import email.policy
import os
import sys
import unittest

from domivo_harness import TEST_DAY, FamilyTestCase, primary_page

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)) + "/../../testing")
from smtp_peer import SmtpPeer  # noqa: E402

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
PASSWORD = "Kx7-mail-secret"
ALL_DAYS = ["M", "Tu", "W", "Th", "F", "Sa", "Su"]
# A window around the whole day: mail time at any minute strictly inside it.
ALL_DAY = [ALL_DAYS, ["12:00a", "11:59p"]]


def entry(title, start, members=("ann",), ident="0", stime="", etime=""):
    """An appointment's event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, "SimpleEntry", start, stime, etime, "", list(members), ident, "note", "", "", ""]
    values[15:25] = [title + " item", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


def parse(message):
    return email.message_from_string(message["data"], policy=email.policy.default)


class MailTestCase(FamilyTestCase):
    """A family of Ann and Bob whose mail goes through a local SMTP server with a login. The service's
    day is TEST_DAY from its noon on: inside the members' mail time, the window strictly inside
    12:00a-11:59p."""

    today = TEST_DAY

    def setUp(self):
        self.peer = SmtpPeer(login=("mum", PASSWORD), refuse={"nobody@example.org"}).start()
        self.addCleanup(self.peer.stop)
        self.start_family()

    def mail_settings(self, ann_changes="yes", bob_changes="no", digest="no"):
        server = "127.0.0.1:%d" % self.peer.port
        mail_rows = [{"UserName": name, "mailadd": name.lower() + "@example.org", "phoneNo": "555-0100",
                      "phoneProvidermail": "5550100@sms.example.org", "sendemail": "yes", "sendsms": "no",
                      "mailtimeval": ALL_DAY, "senttimeval": ALL_DAY} for name in ("Ann", "Bob")]
        self.assertEqual(self.setup("saveServerInfo", "mailpage", mail_rows), "mailpage", self.svc.log_tail())
        reminder_rows = [{"UserName": name, "sendChanges": changes, "sendChangesSMS": "no", "servername": server,
                          "smtpuname": "mum", "smtppassw": PASSWORD, "sendCalView": digest, "userCal": "0"}
                         for name, changes in (("Ann", ann_changes), ("Bob", bob_changes))]
        self.assertEqual(self.setup("saveRemindersInfo", "reminderpage", reminder_rows), "reminderpage",
                         self.svc.log_tail())

    def assert_no_password_anywhere(self):
        for text in (self.svc.app_log(), self.svc.service_log(), self.svc.read_text("data/domivo.db.log")
                     if os.path.exists(self.svc.path("data/domivo.db.log")) else ""):
            self.assertNotIn(PASSWORD, text)
        with open(self.svc.path("data/domivo.db"), "rb") as f:
            self.assertNotIn(PASSWORD.encode(), f.read())


class ChangeNoticeTest(MailTestCase):
    def test_new_entry_notice_arrives_with_its_calendar_part(self):
        self.mail_settings()
        self.assertNotEqual(self.cal("SaveEvent", entry("Dentist", "7/4/2003", stime="10:30a", etime="11:00a"),
                                     "None"), False, self.svc.log_tail())
        for _ in range(10):  # any number of calls: a small fixed number of senders
            self.cal("startThread")
        received = self.peer.wait_for(1)
        self.assertEqual(len(received), 1, self.svc.log_tail())
        got = received[0]
        self.assertEqual(got["rcpt_tos"], ["ann@example.org"])
        self.assertEqual(got["login"], "mum")
        msg = parse(got)
        self.assertEqual(msg["To"], "ann@example.org")
        self.assertEqual(msg["From"], "ann@example.org")  # no sender: the recipient's own address
        self.assertEqual(msg["Subject"],
                         "Dentist, scheduled for 7/4/2003 at 10:30a-11:00a was entered by ann")
        self.assertEqual(msg.get_content_type(), "multipart/mixed")
        parts = list(msg.iter_parts())
        self.assertEqual(parts[0].get_content_type(), "text/plain")
        self.assertIn("was entered by ann", parts[0].get_content())
        self.assertEqual(parts[1]["Content-Transfer-Encoding"], "base64")
        self.assertEqual(parts[1].get_content_type(), "text/calendar")
        self.assertEqual(parts[1].get_param("name"), "attFile.vcs")
        vcs = base64.b64decode(parts[1].get_payload()).decode()
        self.assertTrue(vcs.startswith("BEGIN:VCALENDAR\n"))
        self.assertEqual(vcs.count("BEGIN:VEVENT"), 1)
        self.assertIn("DTSTART:200307", vcs.replace("DTSTART:2003070", "DTSTART:200307"))
        self.assertIn("DTSTART:20030704T", vcs)
        self.assertIn("SUMMARY;ENCODING=QUOTED-PRINTABLE:Dentist\n", vcs)
        self.assert_no_password_anywhere()

    def test_only_members_who_take_change_notices_get_them_and_changes_carry_no_part(self):
        self.mail_settings(ann_changes="yes", bob_changes="no")
        self.cal("startThread")
        self.cal("SaveEvent", entry("Swim", "12/16/2026", members=("ann", "bob"), stime="4:00p"), "None")
        self.assertEqual(len(self.peer.wait_for(1)), 1, self.svc.log_tail())
        view = self.cal("getEventsForMonth", ["ann"], 12, 2026, "all")
        ident = next(e["EventID"] for day in view.values() for e in day if e["EventName"] == "Swim")
        changed = entry("Swim lesson", "12/16/2026", members=("ann", "bob"), ident=ident, stime="5:00p")
        self.assertNotEqual(self.cal("SaveEvent", changed, "None"), False, self.svc.log_tail())
        received = self.peer.wait_for(2)
        self.assertEqual([m["rcpt_tos"] for m in received], [["ann@example.org"], ["ann@example.org"]])
        change = parse(received[1])
        self.assertIn("was changed to Swim lesson", change["Subject"])
        self.assertEqual([p.get_content_type() for p in change.iter_parts()], ["text/plain"])


class MemoAndDigestTest(MailTestCase):
    def test_memo_as_mail_and_as_text_message(self):
        self.mail_settings()
        self.cal("startThread")
        self.assertEqual(self.cal("sendMailFromMemo", ["bob@example.org", "dad@example.org"], ["Ann"],
                                  "Milk, please", "memo"), "Message Sent")
        self.assertEqual(self.cal("sendMailFromMemo", ["5550100@sms.example.org"], ["Ann"], "Home at 6", " sms "),
                         "Message Sent")
        received = self.peer.wait_for(3)
        self.assertEqual(sorted(r for m in received for r in m["rcpt_tos"]),
                         ["5550100@sms.example.org", "bob@example.org", "dad@example.org"])
        mails = [parse(m) for m in received if m["rcpt_tos"] != ["5550100@sms.example.org"]]
        self.assertEqual({m["Subject"] for m in mails}, {"Message"})
        self.assertEqual({m["From"] for m in mails}, {"ann@example.org"})
        text = next(m for m in received if m["rcpt_tos"] == ["5550100@sms.example.org"])
        self.assertEqual(text["mail_from"], "ann@example.org")
        self.assertTrue(text["data"].rstrip().endswith("Home at 6"))
        self.assertNotIn("Subject:", text["data"])
        self.assert_no_password_anywhere()

    def test_daily_digest_lists_the_day_in_time_order(self):
        today = self.svc.today
        start = "%d/%d/%d" % (today.month, today.day, today.year)
        # Saved before the mail settings exist, so they send no notices.
        for title, stime in (("Lunch", "12:15p"), ("Night feed", "12:30a"), ("Walk", "11:45a"),
                             ("Breakfast", "1:00a"), ("Water plants", "")):
            self.assertNotEqual(self.cal("SaveEvent", entry(title, start, stime=stime), "None"), False,
                                self.svc.log_tail())
        self.mail_settings(digest="yes")
        self.cal("startThread")
        self.cal("remindermail", "dailyview", "")
        received = self.peer.wait_for(2)
        self.assertEqual(sorted(m["rcpt_tos"][0] for m in received), ["ann@example.org", "bob@example.org"])
        digest = parse(next(m for m in received if m["rcpt_tos"] == ["ann@example.org"]))
        self.assertEqual(digest["Subject"], "Domivo Reminder")
        text = next(digest.iter_parts()).get_content()
        lines = [line for line in text.replace("\r\n", "\n").split("\n") if line]
        self.assertEqual(lines, ["Ann", "Water plants", "Night feed scheduled at 12:30a",
                                 "Breakfast scheduled at 1:00a", "Walk scheduled at 11:45a",
                                 "Lunch scheduled at 12:15p"])

    def test_reminders_stop_at_a_member_without_mail_settings(self):
        # Cy comes after Ann and Bob in the family and has no mail settings.
        self.setup("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob", "Cy"]))
        self.mail_settings()
        today = self.svc.today
        self.cal("SaveEvent", entry("Piano", "%d/%d/%d" % (today.month, today.day, today.year), stime="3:00p"),
                 "None")
        view = self.cal("getEventsForMonth", ["ann"], today.month, today.year, "all")
        ident = next(e["EventID"] for day in view.values() for e in day if e["EventName"] == "Piano")
        self.cal("startThread")
        self.assertEqual(len(self.peer.wait_for(1)), 1)  # the new entry's notice to Ann
        self.assertEqual(self.cal("remindermail", "remind", ident), 0)
        received = self.peer.wait_for(3)
        reminders = [parse(m) for m in received[1:]]
        self.assertEqual(sorted(m["To"] for m in reminders), ["ann@example.org", "bob@example.org"])
        for m in reminders:
            self.assertIn("THIS IS TO REMIND YOU THE FOLLOWING  EVENT", next(m.iter_parts()).get_content())
            self.assertIn("Piano", next(m.iter_parts()).get_content())

    def test_memo_without_mail_settings_answers_false(self):
        self.assertEqual(self.cal("sendMailFromMemo", ["bob@example.org"], ["Ann"], "hi", "memo"), "false")


if __name__ == "__main__":
    unittest.main()
