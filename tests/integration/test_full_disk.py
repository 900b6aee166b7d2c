"""Every kind of write on a full disk, through Python's XML-RPC client against the running service: each
answers false (never an identifier or success), what the family then sees is what is stored, a later
good write stores none of it, and after a restart the store holds exactly what was answered as success.

The disk is full in two ways: the running service's file size limit is lowered (prlimit on its process,
no root needed; its writes then fail with EFBIG), and, when the test runs as root and may mount, the
store lives on a small tmpfs that a filler file has filled (ENOSPC)."""

import errno
import os
import resource
import subprocess
import tempfile
import unittest

from domivo_harness import DomivoService, primary_page

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
BOOK = "handler.AddressBookHandler"
MEMBERS = ["ann", "bob"]


def entry(title, tag, start, ident="0", stime="9:00a", etime="10:00a", end="", days=""):
    """An event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, etime, "Clinic", ["ann"], ident, "note", "", "", ""]
    values[12:15] = [end, days, ""]
    values[15:25] = [title + " item", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


def list_item(title, list_name):
    return [title, title + " notes", "ListMakerItem", ["Ann"], "0", "", "0", "0", "0", "0", "0", 1,
            list_name, "9:00a", "10:00a", "12/05/2026", "12/05/2026", "", 1, "kitchen", "", "0", ""]


def list_definition(name, short_key):
    return [name, short_key, "food", "weekly shop", "Public", "", "", "No", "No"]


def contact(first, last):
    values = ["v%d" % i for i in range(20)]
    values[0], values[1] = first, last
    return values


def reminder_row(name, server):
    return {"UserName": name, "sendChanges": "no", "sendChangesSMS": "no", "servername": server,
            "smtpuname": "mailer", "smtppassw": "", "sendCalView": "no", "userCal": "0"}


def mail_row(name, address):
    return {"UserName": name, "mailadd": address, "phoneNo": "5085551234", "phoneProvidermail": "",
            "sendemail": "no", "sendsms": "no", "mailtimeval": [[], []], "senttimeval": [[], []]}


class FullDiskCase:
    """The table of writes; a subclass says how the disk fills and empties (fill(), make_room())."""

    conf = None

    def setUp(self):
        self.svc = DomivoService(conf=self.conf).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])),
                         "familyinfo")
        self.dentist = self.cal("SaveEvent", entry("Dentist", "SimpleEntry", "12/04/2026"), "None")
        self.swim = self.cal("SaveEvent", entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026",
                                                days="Mon,Wed"), "None")
        self.assertEqual(len(self.cal("saveListEventArr", [list_item("milk", "Groceries")],
                                      list_definition("Groceries", "groc"))), 1)
        self.assertEqual(self.book("saveContact", ["Ann"], contact("Al", "Adams")), "Success")
        [self.al] = self.book("getContactList", "Ann", "")[0]
        self.assertEqual(self.setup("saveRemindersInfo", "reminders", [reminder_row("Ann", "127.0.0.1:25")]),
                         "reminders")
        self.assertEqual(self.setup("saveServerInfo", "mailsettings", [mail_row("Ann", "ann@example.org")]),
                         "mailsettings")

    def cal(self, method, *args):
        return self.svc.call(CAL, method, *args)

    def setup(self, method, *args):
        return self.svc.call(SETUP, method, *args)

    def book(self, method, *args):
        return self.svc.call(BOOK, method, *args)

    def seen(self):
        """What the family sees of everything the writes below change."""
        return {
            "month": self.cal("getEventsForMonth", MEMBERS, 12, 2026, "all"),
            "journal": self.cal("getJournalForDate", ["ann"], "15", "12", "2026"),
            "lists": self.cal("getListEntryDict"),
            "list keys": self.cal("getListEventArrKeys"),
            "contacts": [self.book("getContactList", m, "") for m in ("Ann", "Bob")],
            "groups": self.book("getGroupNames", "Ann"),
            "pages": [self.setup("getPageDetails", p) for p in ("familyinfo", "reminders", "mailsettings")],
        }

    def writes(self):
        """(what, call) for every kind of write the family makes."""
        return [
            ("SaveEvent, a new appointment", lambda: self.cal("SaveEvent", entry("New", "SimpleEntry", "12/08/2026"),
                                                               "None")),
            ("SaveEvent, a changed appointment",
             lambda: self.cal("SaveEvent", entry("Dentist", "SimpleEntry", "12/04/2026", ident=self.dentist,
                                                 stime="11:00a"), "None")),
            ("SaveEvent, a changed repeating entry",
             lambda: self.cal("SaveEvent", entry("Swim", "RepeatingEntry", "12/01/2026", ident=self.swim,
                                                 end="12/31/2026", days="Tue"), "None")),
            ("inlineSaveEvent", lambda: self.cal("inlineSaveEvent", [entry("One", "SimpleEntry", "12/09/2026"),
                                                                     entry("Two", "SimpleEntry", "12/10/2026")])),
            ("DeleteEvent, the whole entry", lambda: self.cal("DeleteEvent", [self.dentist, "12/04/2026", 1])),
            ("DeleteEvent, one day", lambda: self.cal("DeleteEvent", [self.swim, "12/07/2026", 2])),
            ("MoveEvent", lambda: self.cal("MoveEvent", [self.dentist, "12/05/2026", "12/04/2026"])),
            ("MoveEvent, one day of a repeating entry",
             lambda: self.cal("MoveEvent", [self.swim, "12/10/2026", "12/09/2026"])),
            ("CopyEvent", lambda: self.cal("CopyEvent", [self.dentist, ["12/18/2026", "12/19/2026"]])),
            ("saveJournalEntry", lambda: self.cal("saveJournalEntry", ["Snow", "Journal", "12/15/2026", "12/15/2026",
                                                                       "", ["ann"], "a snowman", "bob"])),
            ("saveListEvent", lambda: self.cal("saveListEvent", list_item("jam", "Groceries"))),
            ("saveListEventArr", lambda: self.cal("saveListEventArr", [list_item("nails", "Tools")],
                                                  list_definition("Tools", "tool"))),
            ("saveContact", lambda: self.book("saveContact", ["Ann", "Bob"], contact("Bo", "Brown"))),
            ("deleteContact", lambda: self.book("deleteContact", "Ann", self.al)),
            ("addGroup", lambda: self.book("addGroup", "Ann", "Club")),
            ("savePrimaryInfo, a new member",
             lambda: self.setup("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob", "Cy"]))),
            ("saveRemindersInfo", lambda: self.setup("saveRemindersInfo", "reminders",
                                                     [reminder_row("Ann", "smtp.example.org")])),
            ("saveServerInfo", lambda: self.setup("saveServerInfo", "mailsettings",
                                                  [mail_row("Ann", "ann@example.net")])),
        ]

    def restart(self):
        self.assertEqual(self.svc.stop(), 0)
        self.svc.start()

    def test_every_write_on_a_full_disk_answers_false_and_nothing_of_it_is_stored(self):
        stored = self.seen()
        self.fill()
        for what, write in self.writes():
            with self.subTest(what):
                self.assertIs(write(), False)
                self.assertEqual(self.seen(), stored, "what the family sees is what is stored")
        self.make_room()
        # The disk has room again: a good write stores itself and none of the failed ones.
        later = self.cal("SaveEvent", entry("Later", "SimpleEntry", "12/22/2026"), "None")
        self.assertIsNot(later, False, self.svc.log_tail())
        stored = self.seen()
        self.assertEqual(sorted(e["EventName"] for e in stored["month"]["22"]), ["Later"])
        self.restart()
        self.assertEqual(self.seen(), stored)


class FileSizeLimitTest(FullDiskCase, unittest.TestCase):
    """The limit applies to every file of the process, and a read that cannot write its log line fails
    as the application log's callers do: the limit is set at the end of the store's WAL, which a large
    journal entry has made far longer than the logs will grow. Every store write appends to the WAL (no
    checkpoint runs before the service stops), so every one fails, while the logs stay writable."""

    def setUp(self):
        super().setUp()
        big = ["Diary", "Journal", "11/15/2026", "11/15/2026", "", ["ann"], "x" * 2000000, "bob"]
        self.assertIsNot(self.cal("saveJournalEntry", big), False)

    def fill(self):
        wal = os.path.getsize(self.svc.path("data", "domivo.db-wal"))
        logs = max(os.path.getsize(self.svc.path(name)) for name in ("log.txt", "service.log", "output.txt"))
        self.assertLess(logs + 1000000, wal, "the logs must stay below the limit")
        resource.prlimit(self.svc.process.pid, resource.RLIMIT_FSIZE, (wal, resource.RLIM_INFINITY))

    def make_room(self):
        resource.prlimit(self.svc.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY,
                                                                       resource.RLIM_INFINITY))


def can_mount():
    if os.geteuid() != 0:
        return False
    probe = tempfile.mkdtemp(prefix="domivo_mount_")
    try:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return False
        subprocess.run(["umount", probe], check=True)
        return True
    finally:
        os.rmdir(probe)


@unittest.skipUnless(can_mount(), "a tmpfs needs root and mount; the file size limit test covers the same")
class SmallTmpfsTest(FullDiskCase, unittest.TestCase):
    def setUp(self):
        self.mount = tempfile.mkdtemp(prefix="domivo_tmpfs_")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", self.mount], check=True)
        self.addCleanup(os.rmdir, self.mount)
        self.addCleanup(subprocess.run, ["umount", "-l", self.mount], check=True)
        self.filler = os.path.join(self.mount, "filler")
        # The store alone on the small file system; the logs stay in the working directory.
        self.conf = {"databaseFile": os.path.join(self.mount, "data", "domivo.db")}
        super().setUp()

    def fill(self):
        fd = os.open(self.filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError as e:
            self.assertEqual(e.errno, errno.ENOSPC)
        finally:
            os.close(fd)

    def make_room(self):
        os.unlink(self.filler)


if __name__ == "__main__":
    unittest.main()
