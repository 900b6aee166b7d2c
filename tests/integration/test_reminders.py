"""The service's own reminders and daily digests through a real SMTP server (aiosmtpd): each entry's
reminder at its moment, once, even across a restart; a reminder missed while the service was stopped
is sent at start when less than an hour late and dropped with a log line otherwise; each member's
digest at their mail time, once a day.

Each service run starts its clock at a chosen moment (DOMIVO_CLOCK_START, in UTC with TZ=UTC), which
then runs at the real pace. The entries and settings are made in a first run long before their
moments, so that a later run needs only to start before the moment it is tested at."""

import calendar
import os
import shutil
import sys
import tempfile
import unittest

from domivo_harness import CAL, SETUP, DomivoService, primary_page, wait_until

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)) + "/../../testing")
from smtp_peer import SmtpPeer  # noqa: E402
from test_mail import entry, parse  # noqa: E402

PASSWORD = "Rm4-mail-secret"
ALL_DAYS = ["M", "Tu", "W", "Th", "F", "Sa", "Su"]
DAY = "3/10/2027"  # a Wednesday
REMIND = "THIS IS TO REMIND YOU THE FOLLOWING  EVENT"


def at(hour, minute, second=0, day=10):
    """Seconds of a UTC moment in March 2027."""
    return calendar.timegm((2027, 3, day, hour, minute, second))


def item(title, day, stime, reminder, members=("Ann",)):
    """A list item shown in the calendar, as saveListEvent takes it."""
    return [title, "", "ListMakerItem", list(members), "0", "", "0", "0", "0", "0", reminder, 0, "Chores",
            stime, "", day, day, "", 1]


class ReminderTestCase(unittest.TestCase):
    def setUp(self):
        self.peer = SmtpPeer(login=("mum", PASSWORD)).start()
        self.addCleanup(self.peer.stop)
        self.workdir = tempfile.mkdtemp(prefix="domivo_reminders_")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.svc = None

    def run_at(self, moment):
        """Starts the service (stopping a running one) with its clock at moment."""
        if self.svc is not None:
            self.svc.stop()
        self.svc = DomivoService(workdir=self.workdir, env={"DOMIVO_CLOCK_START": str(moment), "TZ": "UTC"})
        self.addCleanup(self.svc.stop)
        self.svc.start()
        return self.svc

    def cal(self, method, *args):
        return self.svc.call(CAL, method, *args)

    def family(self):
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])),
                         "familyinfo")

    def mail_settings(self, mail_time="7:00a", ann_digest="no"):
        rows = [{"UserName": n, "mailadd": n.lower() + "@example.org", "phoneNo": "555-0100",
                 "phoneProvidermail": "5550100@sms.example.org", "sendemail": "yes", "sendsms": "no",
                 "mailtimeval": [ALL_DAYS, [mail_time]], "senttimeval": [ALL_DAYS, [mail_time]]}
                for n in ("Ann", "Bob")]
        self.assertEqual(self.svc.call(SETUP, "saveServerInfo", "mailpage", rows), "mailpage")
        rows = [{"UserName": n, "sendChanges": "no", "sendChangesSMS": "no",
                 "servername": "127.0.0.1:%d" % self.peer.port, "smtpuname": "mum", "smtppassw": PASSWORD,
                 "sendCalView": digest, "userCal": "0"} for n, digest in (("Ann", ann_digest), ("Bob", "no"))]
        self.assertEqual(self.svc.call(SETUP, "saveRemindersInfo", "reminderpage", rows), "reminderpage")

    def save(self, *items):
        for values in items:
            self.assertNotEqual(self.cal("saveListEvent", values, -1), False, self.svc.log_tail())

    def ident(self, title, month=3, year=2027):
        view = self.cal("getEventsForMonth", ["ann"], month, year, "all")
        return next(e["EventID"] for day in view.values() for e in day if e["EventName"] == title)

    def received(self, count):
        got = self.peer.wait_for(count, timeout=90)
        self.assertGreaterEqual(len(got), count, self.svc.log_tail())
        return got

    @staticmethod
    def reminded(messages):
        """(recipient, reminder lines) of each reminder mail."""
        out = []
        for m in messages:
            text = next(parse(m).iter_parts()).get_content().replace("\r\n", "\n")
            if REMIND in text:
                out.append((m["rcpt_tos"][0], [line for line in text.split("\n")[2:] if line]))
        return out


class RemindersTest(ReminderTestCase):
    def test_sent_on_time_once_and_after_a_restart_only_when_under_an_hour_late(self):
        self.run_at(at(8, 0))
        self.family()
        self.save(item("Dentist", DAY, "10:00a", "-PT10M", members=("Ann", "Bob")),  # due 9:50
                  item("Piano", DAY, "10:01a", "-PT10M"),                            # due 9:51
                  item("Trip", "3/11/2027", "11:00a", "-P1D"),                       # due 11:00
                  item("Lunch", DAY, "12:10p", "-PT10M"),                            # due 12:00
                  item("Groceries", DAY, "12:10p", "1"))                             # no timed reminder
        self.mail_settings()
        trip = self.ident("Trip")

        self.run_at(at(9, 49, 50))
        self.assertEqual(self.peer.wait_for(1, timeout=0), [])
        got = self.received(3)
        # Piano's reminder comes a minute after Dentist's: the round between sent nothing again.
        self.assertEqual(sorted(self.reminded(got)),
                         [("ann@example.org", ["10:00a\t\tDentist"]), ("ann@example.org", ["10:01a\t\tPiano"]),
                          ("bob@example.org", ["10:00a\t\tDentist"])])
        self.assertEqual(self.reminded(got)[-1], ("ann@example.org", ["10:01a\t\tPiano"]))
        parts = list(parse(got[0]).iter_parts())
        self.assertEqual(parts[1].get_content_type(), "text/calendar")

        # Stopped from 9:51 to 12:20: Lunch (12:00) is 20 minutes late, Trip (11:00) 80 minutes.
        self.run_at(at(12, 20))
        got = self.received(4)
        self.assertEqual(self.reminded(got[3:]), [("ann@example.org", ["12:10p\t\tLunch"])])
        wait_until(lambda: "dropped the reminder of entry %s on 03/11/2027 for Ann" % trip in self.svc.app_log(),
                   "the line of the dropped reminder")
        self.assertEqual(self.svc.app_log().count("dropped the reminder"), 1, self.svc.log_tail())

        # A later start sends nothing again and logs no second line; a reminder due after it still goes.
        self.save(item("Call", DAY, "12:40p", "PT0M"))
        self.run_at(at(12, 39, 57))
        got = self.received(5)
        self.assertEqual(self.reminded(got[4:]), [("ann@example.org", ["12:40p\t\tCall"])])
        self.assertEqual(len(got), 5)
        self.assertEqual(self.svc.app_log().count("dropped the reminder"), 1, self.svc.log_tail())


def event(title, tag, day, stime, reminder, members=("Ann",), end="", days=""):
    """An appointment or repeating entry as the entry form sends it to SaveEvent."""
    values = [""] * 25
    values[0:15] = [title, tag, day, stime, "", "", list(members), "0", "", "", "", "", end, days, ""]
    values[20] = reminder
    return values


class EntryRemindersTest(ReminderTestCase):
    def test_appointments_and_repeating_entries_are_reminded_at_their_moment(self):
        self.run_at(at(8, 49, 35))
        self.family()
        self.mail_settings()
        for values in (event("Vet", "SimpleEntry", DAY, "9:00a", "-PT10M"),                       # due 8:50
                       event("Choir", "RepeatingEntry", "3/1/2027", "8:50a", "PT0M", members=("Bob",),
                             end="3/31/2027", days="W"),                                           # due 8:50
                       event("Swim", "SimpleEntry", DAY, "8:55a", "1")):                           # none
            self.assertNotEqual(self.cal("SaveEvent", values, "None"), False, self.svc.log_tail())
        got = self.received(2)
        self.assertEqual(sorted(self.reminded(got)),
                         [("ann@example.org", ["9:00a\t\tVet"]), ("bob@example.org", ["8:50a\t\tChoir"])])
        self.assertEqual(self.peer.wait_for(3, timeout=0)[2:], [])


class DigestTimeTest(ReminderTestCase):
    def test_digest_at_the_members_mail_time_once_a_day(self):
        self.run_at(at(5, 0))
        self.family()
        self.assertNotEqual(self.cal("SaveEvent", entry("Dentist", DAY, stime="9:00a"), "None"), False)
        self.save(item("Call", DAY, "7:15a", "-PT10M"),  # due 7:05
                  item("Tea", DAY, "7:21a", "PT0M"))
        self.mail_settings(mail_time="7:00a", ann_digest="yes")

        self.run_at(at(6, 59, 57))
        got = self.received(1)
        self.assertEqual(got[0]["rcpt_tos"], ["ann@example.org"])  # Bob takes no digest
        text = next(parse(got[0]).iter_parts()).get_content().replace("\r\n", "\n")
        self.assertEqual([line for line in text.split("\n") if line],
                         ["Ann", "Call scheduled at 7:15a", "Tea scheduled at 7:21a", "Dentist scheduled at 9:00a"])

        # Restarted at 7:20: the digest (7:00) is not sent again, the reminder due at 7:05 is, and the
        # one due at 7:21 comes after anything the start's round sent.
        self.run_at(at(7, 20, 50))
        got = self.received(3)
        self.assertEqual(self.reminded(got[1:]), [("ann@example.org", ["7:15a\t\tCall"]),
                                                  ("ann@example.org", ["7:21a\t\tTea"])])
        self.assertEqual(len(got), 3)


if __name__ == "__main__":
    unittest.main()
