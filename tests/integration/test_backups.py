"""Backups of the real service's store while it serves, and their restore: a client writes through
Python's XML-RPC client while a copy is made, the copy is opened by a second real service, the daily
copy is made at its set time on the service's clock, the keep rule lets old copies go, a copy that
cannot be written keeps the previous ones, and restoreDB puts a copy back only while the service is
stopped. The settings page's "Back up now" runs in headless chromium."""

import datetime
import glob
import os
import shutil
import sqlite3
import stat
import subprocess
import threading
import time
import unittest
import xmlrpc.client

from selenium.webdriver.common.by import By

import domivo_harness
from browser import DESKTOP, PHONE, app_url, axe_violations, console_errors, resize, screenshot, start_browser, wait_for
from domivo_harness import SETUP, DomivoService, primary_page, tool, wait_until

CATEGORY = "backup-test"
# A large value stored once, so that the copy takes many steps of the store lock.
BULK = ["bulk entry %05d with some text to fill the pages" % i for i in range(20000)]


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def backups_in(folder):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "domivo-*.db")))


class Writer(threading.Thread):
    """Saves numbered lists continuously on its own connection; acked holds the numbers the service
    answered, in order."""

    def __init__(self, svc):
        super().__init__(daemon=True)
        self.proxy = xmlrpc.client.ServerProxy(svc.url)
        self.acked = []
        self.stop = threading.Event()
        self.error = None

    def run(self):
        n = 0
        try:
            while not self.stop.is_set():
                n += 1
                answer = self.proxy.requestHandler(SETUP, "saveExtList", [CATEGORY, "item-%06d" % n, [n]])
                if answer != CATEGORY:
                    raise AssertionError("saveExtList answered %r" % (answer,))
                self.acked.append(n)
        except Exception as e:  # the test reports it
            self.error = e


class BackupServiceCase(unittest.TestCase):
    def start(self, **kwargs):
        svc = DomivoService(**kwargs)
        self.addCleanup(svc.cleanup)
        self.addCleanup(svc.stop)
        return svc.start()

    def back_up_now(self, svc):
        before = svc.call(SETUP, "getBackupStatus")
        self.assertEqual(svc.call(SETUP, "backUpNow"), "started")
        wait_until(lambda: not svc.call(SETUP, "getBackupStatus")["running"], "the backup to finish")
        status = svc.call(SETUP, "getBackupStatus")
        self.assertNotEqual(status, before)
        return status

    def open_copy(self, path):
        """A second real service on a copy of a store file (and its write-ahead log); answers it started."""
        svc = DomivoService()
        self.addCleanup(svc.cleanup)
        shutil.copyfile(path, svc.path("data", "domivo.db"))
        if os.path.exists(path + "-wal"):
            shutil.copyfile(path + "-wal", svc.path("data", "domivo.db-wal"))
        self.addCleanup(svc.stop)
        return svc.start()


class OnlineBackupTest(BackupServiceCase):
    def test_backup_while_a_client_writes_holds_every_acknowledged_commit(self):
        svc = self.start()
        self.assertEqual(svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])), "familyinfo")
        self.assertEqual(svc.call(SETUP, "saveExtList", "bulk", "all", BULK), "bulk")
        writer = Writer(svc)
        writer.start()
        self.addCleanup(writer.stop.set)
        wait_until(lambda: len(writer.acked) >= 50, "the writer to get going")
        acked_before = list(writer.acked)
        status = self.back_up_now(svc)
        wait_until(lambda: len(writer.acked) >= len(acked_before) + 50, "writes after the backup")
        writer.stop.set()
        writer.join(30)
        self.assertIsNone(writer.error)
        self.assertTrue(status["ok"], status)
        self.assertEqual(status["result"], "ok")
        self.assertIn("written and checked", svc.app_log())

        folder = svc.path("data", "backups")
        self.assertEqual(backups_in(folder), [status["file"]])
        copy = os.path.join(folder, status["file"])
        # The key of the sealed passwords travels with the copy; every file is the user's own.
        self.assertEqual(mode_of(folder), 0o700)
        self.assertEqual(mode_of(copy), 0o600)
        self.assertEqual(mode_of(copy + ".passwords.key"), 0o600)
        with open(copy + ".passwords.key", "rb") as a, open(svc.path("data", "passwords.key"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(sorted(os.listdir(folder)), [status["file"], status["file"] + ".passwords.key"])
        # SQLite itself finds the copy whole.
        with sqlite3.connect("file:%s?mode=ro" % copy, uri=True) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")

        # The service opens the copy: every item acknowledged before the backup was asked for is there,
        # and what is there is a run of acknowledged items without a hole.
        other = self.open_copy(copy)
        items = other.call(SETUP, "getExtList", CATEGORY)
        numbers = sorted(int(name.split("-")[1]) for name in items)
        self.assertTrue(set(acked_before) <= set(numbers))
        self.assertEqual(numbers, list(range(1, len(numbers) + 1)))
        self.assertTrue(set(numbers) <= set(writer.acked))
        self.assertEqual(other.call(SETUP, "getExtList", "bulk")["all"], BULK)


class ScheduledBackupTest(BackupServiceCase):
    def test_the_daily_copy_is_made_at_backup_time_and_the_keep_rule_prunes(self):
        day = domivo_harness.TEST_DAY
        # The service's clock starts ten seconds before 12:00 of the test day.
        start = time.mktime((day.year, day.month, day.day, 11, 59, 50, 0, 0, -1))
        monday = day - datetime.timedelta(days=day.weekday())
        # Copies of earlier days, each with its key (the keep rule goes by the names): the newest
        # copy of last week (its Sunday) is kept as the second week's; the rest goes.
        old = ["domivo-%s-030000.db" % (monday - datetime.timedelta(days=k)).strftime("%Y%m%d")
               for k in (1, 2, 8, 15)]
        svc = DomivoService(conf={"backupTime": "12:00", "backupKeep": "2,2", "backupDir": "saved"},
                            env={"DOMIVO_CLOCK_START": "%.0f" % start})
        self.addCleanup(svc.cleanup)
        folder = svc.path("saved")
        os.makedirs(folder)
        for name in old:
            for f in (name, name + ".passwords.key"):
                with open(os.path.join(folder, f), "w") as out:
                    out.write("old")
        self.addCleanup(svc.stop)
        svc.start()
        self.assertEqual(svc.call(SETUP, "getBackupStatus")["file"], old[0])
        stamp = "domivo-" + day.strftime("%Y%m%d") + "-1200"
        wait_until(lambda: any(n.startswith(stamp) for n in backups_in(folder)),
                   "the copy at 12:00 on the service's clock")
        wait_until(lambda: len(backups_in(folder)) == 2, "the keep rule to let the old copies go")
        [kept_old, new] = backups_in(folder)
        self.assertEqual(kept_old, old[0])
        self.assertTrue(new.startswith(stamp), new)
        for name in old[1:]:
            self.assertFalse(os.path.exists(os.path.join(folder, name + ".passwords.key")))
        self.assertIn("let go by the keep rule", svc.app_log())
        status = svc.call(SETUP, "getBackupStatus")
        self.assertEqual((status["file"], status["ok"], status["result"]), (new, True, "ok"))

    def test_bad_settings_are_logged_and_the_defaults_used(self):
        svc = self.start(conf={"backupTime": "25:61", "backupKeep": "seven"})
        log = svc.app_log()
        self.assertIn('setting backupTime ; "25:61" is not a local time HH:MM ; 03:00 is used', log)
        self.assertIn('setting backupKeep ; "seven" is not "daily,weekly"', log)
        self.assertEqual(svc.call(SETUP, "getBackupStatus")["time"], "")


class FailedBackupTest(BackupServiceCase):
    def test_a_copy_that_cannot_be_written_is_logged_and_the_previous_copies_stay(self):
        svc = self.start(conf={"backupDir": "vault", "backupKeep": "1,0"})
        svc.call(SETUP, "saveExtList", "c", "l", ["x"])
        first = self.back_up_now(svc)
        self.assertTrue(first["ok"], first)
        folder = svc.path("vault")
        before = {n: read_bytes(os.path.join(folder, n)) for n in os.listdir(folder)}
        # The folder can no longer be written (root is held back by the immutable flag).
        os.chmod(folder, 0o500)
        immutable = os.geteuid() == 0
        if immutable:
            subprocess.run(["chattr", "+i", folder], check=True)
            self.addCleanup(subprocess.run, ["chattr", "-i", folder])
        self.addCleanup(os.chmod, folder, 0o700)
        svc.call(SETUP, "saveExtList", "c", "l", ["y"])
        second = self.back_up_now(svc)
        self.assertFalse(second["ok"], second)
        self.assertIn("IOError ==> cannot create the backup file", second["result"])
        self.assertIn("the copy is removed and the previous copies are kept", svc.app_log())
        after = {n: read_bytes(os.path.join(folder, n)) for n in os.listdir(folder)}
        self.assertEqual(after, before)
        # The service still serves and the next good copy is made once the folder can be written.
        if immutable:
            subprocess.run(["chattr", "-i", folder], check=True)
        os.chmod(folder, 0o700)
        third = self.back_up_now(svc)
        self.assertTrue(third["ok"], third)
        self.assertEqual(backups_in(folder), [third["file"]])


class RestoreTest(BackupServiceCase):
    def restore(self, backup, store):
        return subprocess.run([tool("restoreDB"), backup, store], capture_output=True, text=True, timeout=60)

    def test_restore_refuses_while_the_service_runs_and_restores_when_stopped(self):
        svc = self.start()
        self.assertEqual(svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])), "familyinfo")
        svc.call(SETUP, "saveExtList", CATEGORY, "before", ["kept"])
        status = self.back_up_now(svc)
        backup = svc.path("data", "backups", status["file"])
        svc.call(SETUP, "saveExtList", CATEGORY, "after", ["lost by the restore"])
        store = svc.path("data", "domivo.db")
        key = read_bytes(svc.path("data", "passwords.key"))

        run = self.restore(backup, store)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("in use by another process", run.stderr)
        self.assertEqual(svc.call(SETUP, "getExtList", CATEGORY)["after"], ["lost by the restore"])

        # A damaged backup is refused before anything is touched.
        damaged = svc.path("damaged.db")
        data = bytearray(read_bytes(backup))
        data[4096 + 8:4096 + 400] = b"\xa5" * 392
        with open(damaged, "wb") as f:
            f.write(bytes(data))
        svc.stop()
        os.remove(svc.path("data", "passwords.key"))
        run = self.restore(damaged, store)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(glob.glob(store + ".replaced-*"), [])

        run = self.restore(backup, store)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        [replaced] = [p for p in glob.glob(store + ".replaced-*") if not p.endswith("-wal")]
        self.assertIn("kept the replaced store as " + replaced, run.stdout)
        self.assertIn("restored " + backup + " as " + store, run.stdout)
        self.assertIn("passwords.key", run.stdout)
        self.assertEqual(read_bytes(svc.path("data", "passwords.key")), key)
        self.assertEqual(mode_of(store), 0o600)

        svc.start()
        self.assertEqual(svc.call(SETUP, "getExtList", CATEGORY), {"before": ["kept"]})
        # The replaced store still holds what was written after the backup.
        other = self.open_copy(replaced)
        self.assertEqual(other.call(SETUP, "getExtList", CATEGORY)["after"], ["lost by the restore"])


class BackupPageTest(BackupServiceCase):
    def test_back_up_now_on_the_settings_page(self):
        svc = self.start()
        self.assertEqual(svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])), "familyinfo")
        driver = start_browser()
        self.addCleanup(driver.quit)
        for size in (DESKTOP, PHONE):
            with self.subTest(size=size):
                resize(driver, size)
                driver.get(app_url(svc, "settings"))
                wait_for(driver, lambda d: d.find_element(By.ID, "backups"))
                before = svc.call(SETUP, "getBackupStatus")
                button = wait_for(driver, lambda d: next(
                    b for b in d.find_elements(By.TAG_NAME, "button") if b.text == "Back up now"))
                driver.execute_script("arguments[0].scrollIntoView()", button)
                button.click()
                wait_for(driver, lambda d: "The backup is made." in d.find_element(By.ID, "backups").text, timeout=60)
                status = svc.call(SETUP, "getBackupStatus")
                text = driver.find_element(By.ID, "last-backup").text
                self.assertIn("complete and checked", text)
                self.assertIn(" ".join(status["time"].split()), text)
                # A second copy of one day replaces the first (the keep rule keeps one a day).
                self.assertNotEqual(status["file"], before["file"])
                self.assertEqual(backups_in(svc.path("data", "backups")), [status["file"]])
                self.assertEqual(axe_violations(driver), [])
                self.assertEqual(console_errors(driver), [])
                screenshot(driver, "web_settings_backups_%dx%d" % size)


if __name__ == "__main__":
    unittest.main()
