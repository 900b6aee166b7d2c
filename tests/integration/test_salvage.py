"""A family's store damaged while the service is stopped, salvaged with domivo-salvage, and served again
by the real domivo: the month view and the contact list answer with everything but what was lost, and
the tool said what it lost. While the service runs, the tool refuses the store it holds.

December 2026 holds the family's entries; Ann's address book is large enough to be kept in chunks."""

import os
import shutil
import sqlite3
import subprocess
import unittest

from domivo_harness import FamilyTestCase, tool

BOOK = "handler.AddressBookHandler"
STORE = "data/domivo.db"


def entry(title, tag, start, stime=" ", end="", days=""):
    """An event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, "", "", ["ann"], "0", "note", "", "", ""]
    values[12:15] = [end, days, ""]
    values[15:25] = ["", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


def contact_values(first, last):
    values = [""] * 20
    values[0], values[1] = first, last
    return values


def salvage(damaged, new):
    return subprocess.run([tool("domivo-salvage"), damaged, new], capture_output=True, text=True, timeout=120)


def month_titles(month):
    return {int(day): sorted(str(e["EventName"]) for e in entries) for day, entries in month.items()}


class SalvageTest(FamilyTestCase):
    def setUp(self):
        super().setUp()
        for values in (entry("Dentist", "SimpleEntry", "12/04/2026", stime="9:00a"),
                       entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon"),
                       entry("Party", "SimpleEntry", "12/06/2026", stime="7:00p")):
            self.assertIsNot(self.cal("SaveEvent", values, "None"), False, self.svc.log_tail())
        self.names = ["Lee%03d" % i for i in range(300)]
        for last in self.names:
            self.assertEqual(self.svc.call(BOOK, "saveContact", ["Ann"], contact_values("Al", last)), "Success")
        self.month = month_titles(self.cal("getEventsForMonth", ["ann"], 12, 2026, "all"))
        self.contacts = self.svc.call(BOOK, "getContactList", "Ann", "l")[0]
        self.assertEqual(len(self.contacts), 300)

    def test_the_tool_refuses_the_store_the_service_holds(self):
        new = self.svc.path("data", "salvaged.db")
        run = salvage(self.svc.path(STORE), new)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("in use", run.stderr)
        self.assertFalse(os.path.exists(new))
        self.assertEqual(self.svc.call(BOOK, "getContactList", "Ann", "l")[0], self.contacts)

    def test_a_salvaged_store_serves_all_but_what_was_lost(self):
        self.assertEqual(self.svc.stop(), 0)
        store = self.svc.path(STORE)
        with sqlite3.connect(store) as db:
            # The Party entry's row and one chunk of Ann's contacts are damaged.
            party = [oid for oid, data in db.execute("SELECT oid, data FROM records") if b"Party" in data]
            self.assertEqual(len(party), 1)
            db.execute("UPDATE records SET data = x'92c0c0' WHERE oid = ?", party)
            chunk = db.execute("SELECT id FROM chunks WHERE instr(data, ?) > 0", (b"Lee150",)).fetchone()
            self.assertIsNotNone(chunk, "Ann's contacts are not in chunks")
            db.execute("UPDATE chunks SET data = x'c0' WHERE id = ?", chunk)
        sqlite3.connect(store).execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()
        with open(store, "rb") as f:
            damaged = f.read()

        new = self.svc.path("data", "salvaged.db")
        run = salvage(store, new)
        self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
        self.assertIn('lost: root key "Events": record %d (SimpleEntryObj)' % party[0], run.stdout)
        self.assertIn('lost: root key "Ann": chunk %d of record' % chunk[0], run.stdout)
        self.assertIn("lost 1 records and 1 chunks", run.stdout)
        with open(store, "rb") as f:
            self.assertEqual(f.read(), damaged, "the damaged store was changed")

        # The salvaged store in place of the damaged one, which is kept beside it.
        shutil.move(store, store + ".damaged")
        shutil.move(new, store)
        self.svc.start()
        expected = {day: [t for t in titles if t != "Party"] for day, titles in self.month.items()}
        self.assertEqual(month_titles(self.cal("getEventsForMonth", ["ann"], 12, 2026, "all")),
                         {day: titles for day, titles in expected.items() if titles}, self.svc.log_tail())
        kept = self.svc.call(BOOK, "getContactList", "Ann", "l")[0]
        self.assertTrue(set(kept) < set(self.contacts))
        self.assertGreater(len(kept), 300 - 128)  # one chunk of at most 128 entries lost
        self.assertFalse([k for k in kept if "Lee150" in k], kept)
        self.assertEqual(self.svc.call(BOOK, "getContactList", "Bob", "l")[0], [])


if __name__ == "__main__":
    unittest.main()
