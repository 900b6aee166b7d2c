"""A backup of a large store while a client writes, through the real service.

Seeds a store of 100,000 calendar entries and a member's address book of 10,000 contacts
(backup_bench_seed), starts the service on it, and runs a client that writes continuously (saveExtList,
one commit per call) on its own connection. Prints the client's call times (median, p99, max) without
a backup and while backups run ("Back up now", several in a row), each backup's time as the page sees
it (asked until it is no longer running), and next to them the bare operation: Python's sqlite3 online
backup of the same store file, in one step, with nothing else going on.

    PYTHONPATH=testing python3 bench/backup_bench.py     (after a build into build/)
"""

import os
import sqlite3
import statistics
import subprocess
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, "tests/integration")
from domivo_harness import SETUP, DomivoService, tool  # noqa: E402

ENTRIES, CONTACTS = 100000, 10000
QUIET_SECONDS = 10
BACKUPS = 3


class Writer(threading.Thread):
    def __init__(self, url):
        super().__init__(daemon=True)
        self.proxy = xmlrpc.client.ServerProxy(url)
        self.samples = []  # (start, seconds)
        self.stop = threading.Event()

    def run(self):
        n = 0
        while not self.stop.is_set():
            n += 1
            start = time.perf_counter()
            self.proxy.requestHandler(SETUP, "saveExtList", ["bench", "item-%d" % (n % 500), [n]])
            self.samples.append((start, time.perf_counter() - start))


def figures(samples):
    ms = sorted(s * 1000.0 for s in samples)
    p99 = ms[min(len(ms) - 1, int(len(ms) * 0.99))]
    return "%6d calls, median %6.2f ms, p99 %6.2f ms, max %7.2f ms" % (len(ms), statistics.median(ms), p99, ms[-1])


def main():
    svc = DomivoService(start_timeout=120)
    try:
        store = svc.path("data", "domivo.db")
        subprocess.run([tool("backup_bench_seed"), store, str(ENTRIES), str(CONTACTS)], check=True,
                       stdout=subprocess.DEVNULL)
        for leftover in (store + ".lock",):
            if os.path.exists(leftover):
                os.remove(leftover)
        size = os.path.getsize(store) + (os.path.getsize(store + "-wal") if os.path.exists(store + "-wal") else 0)
        print("store: %d entries, %d contacts, %.1f MB with its log" % (ENTRIES, CONTACTS, size / 1e6))
        svc.start()
        status_proxy = svc.proxy()

        def status():
            return status_proxy.requestHandler(SETUP, "getBackupStatus", [])

        writer = Writer(svc.url)
        writer.start()
        time.sleep(2)  # warm: the first calls grow the written map
        quiet_from = time.perf_counter()
        time.sleep(QUIET_SECONDS)
        quiet_to = time.perf_counter()

        windows, times = [], []
        for _ in range(BACKUPS):
            before = status()["file"]
            start = time.perf_counter()
            if status_proxy.requestHandler(SETUP, "backUpNow", []) != "started":
                raise SystemExit("the backup did not start")
            while True:
                s = status()
                if not s["running"] and s["file"] != before:
                    break
                time.sleep(0.02)
            end = time.perf_counter()
            if not s["ok"]:
                raise SystemExit("the backup failed: %s" % s["result"])
            windows.append((start, end))
            times.append(end - start)
            time.sleep(1)
        writer.stop.set()
        writer.join()

        quiet = [d for t, d in writer.samples if quiet_from <= t < quiet_to]
        during = [d for t, d in writer.samples if any(a <= t < b for a, b in windows)]
        print("client without a backup: " + figures(quiet))
        print("client during backups:   " + figures(during))
        print("backup (write, check, key file), as the page sees it: " +
              ", ".join("%.2f s" % t for t in times))
        backups = sorted(os.listdir(svc.path("data", "backups")))
        last = svc.path("data", "backups", [n for n in backups if n.endswith(".db")][-1])
        svc.stop()

        # The bare operation: one-step online copy of the same store, then its integrity check.
        with sqlite3.connect(last) as src:
            bare = svc.path("bare.db")
            start = time.perf_counter()
            with sqlite3.connect(bare) as dst:
                src.backup(dst)
            copied = time.perf_counter() - start
            start = time.perf_counter()
            with sqlite3.connect(bare) as dst:
                dst.execute("PRAGMA integrity_check").fetchone()
            checked = time.perf_counter() - start
        print("bare sqlite3 online backup of the copy: %.2f s, its integrity_check %.2f s" % (copied, checked))
    finally:
        svc.stop()
        svc.cleanup()


if __name__ == "__main__":
    main()
