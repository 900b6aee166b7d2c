"""The calendar through the real service, timed from an independent XML-RPC client.

Prints: 1,000 SaveEvent calls (one call per entry), then the month view over them; then the month
view with 50 free-form entries (10 distinct expressions) the first time (date script runs) and once
warm, next to the same view without them; the first month view after a start of the service, of a
member with one free-form expression and of one with ten (the date script answers nothing yet), next
to the bare start of the date script; and what a series' change form asks to learn the series' first
day: the stored entry at once (getEvent), next to walking the member's month views back until a month
without the series, as the form did before.

    PYTHONPATH=testing python3 bench/calendar_service_bench.py     (after a build into build/)
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, "tests/integration")
from domivo_harness import DomivoService, primary_page  # noqa: E402
from test_calendar import CAL, SETUP, entry  # noqa: E402

MEMBERS = ["ann", "bob", "cy", "dee"]
EXPRESSIONS = ["every tuesday", "every week on friday", "1st monday of every month", "last day of every month",
               "every 2nd tuesday of every month", "every monday and wednesday", "12/20/2026 - 12/23/2026",
               "1st day of every month", "every day", "every other friday"]


def timed(fn, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        samples.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(samples), min(samples)


def main():
    with DomivoService() as svc:
        proxy = svc.proxy()
        call = lambda handler, method, *args: proxy.requestHandler(handler, method, list(args))  # noqa: E731
        call(SETUP, "savePrimaryInfo", "familyinfo", primary_page([m.capitalize() for m in MEMBERS]))

        start = time.perf_counter()
        for i in range(1000):
            who = [MEMBERS[i % 4]]
            day = "12/%02d/2026" % (i % 28 + 1)
            kind = i % 3
            if kind == 0:
                values = entry("Appt %d" % i, "SimpleEntry", day, members=who, stime="9:00a", etime="10:00a")
            elif kind == 1:
                values = entry("Act %d" % i, "RepeatingEntry", "09/01/2026", members=who, end="06/30/2027",
                               days=["Mon", "Tue,Thu", "Wed", "Fri", "weekend"][i % 5])
            else:
                values = entry("Item %d" % i, "ListMakerItem", day, members=who, end=day)
            if call(CAL, "SaveEvent", values, "None") is False:
                raise SystemExit("SaveEvent failed:\n" + svc.log_tail())
        saves = time.perf_counter() - start
        print("1000 SaveEvent calls: %.2f s total, %.2f ms per call" % (saves, saves))

        month = lambda: call(CAL, "getEventsForMonth", MEMBERS, 12, 2026, "all")  # noqa: E731
        view = month()
        occurrences = sum(len(v) for v in view.values())
        median, best = timed(month, 20)
        print("month view after them (%d occurrences, 4 members): median %.1f ms, best %.1f ms"
              % (occurrences, median, best))

        series = next(e for entries in view.values() for e in entries if e["EventName"].startswith("Act "))
        who = [str(m).lower() for m in series["UsersArray"]]

        def walk_back():
            month, year, first = 12, 2026, None
            while True:
                found = [e["StartDate"] for entries in call(CAL, "getEventsForMonth", who, month, year, "all").values()
                         for e in entries if e["EventID"] == series["EventID"]]
                if not found:
                    return first
                first = min(found, key=lambda d: (d[6:], d[:5]))
                month, year = (month - 1, year) if month > 1 else (12, year - 1)

        walked, _ = timed(walk_back, 5)
        asked, _ = timed(lambda: call(CAL, "getEvent", series["EventID"]), 20)
        print("a series' first day (from 09/01/2026, seen in 12/2026): getEvent median %.2f ms; walking the "
              "member's month views back %.1f ms (%.0fx)" % (asked, walked, walked / asked))

        few = lambda: call(CAL, "getEventsForMonth", ["ann"], 1, 2027, "all")  # noqa: E731
        plain, _ = timed(few, 20)
        for i in range(50):
            call(CAL, "SaveEvent", entry("Free %d" % i, "RepeatingEntry", "", members=["ann"],
                                         freeform=EXPRESSIONS[i % len(EXPRESSIONS)]), "None")
        cold, _ = timed(few, 1)
        warm, _ = timed(few, 20)
        print("month view of one member (1 month, %d days with entries): without free-form %.1f ms; with 50 free-form "
              "entries (10 expressions): cold %.1f ms, warm %.1f ms (%.2fx)"
              % (len(few()), plain, cold, warm, warm / plain))

        call(CAL, "SaveEvent", entry("Piano", "RepeatingEntry", "", members=["bob"], freeform="every tuesday"), "None")
        firsts = {"bob": [], "ann": []}
        for _ in range(3):
            svc.stop()
            svc.start()
            proxy = svc.proxy()
            for who in ("bob", "ann"):
                firsts[who].append(timed(lambda: call(CAL, "getEventsForMonth", [who], 1, 2027, "all"), 1)[0])
        warm_bob, _ = timed(lambda: call(CAL, "getEventsForMonth", ["bob"], 1, 2027, "all"), 20)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "FormatDate.pl")
        bare, _ = timed(lambda: subprocess.run(["perl", script, "ParseRecur", "every day", "202701", "202701",
                                                "202702"], check=True, capture_output=True), 5)
        print("first month view after a start (median of 3 starts): one free-form expression %.1f ms (warm %.1f ms); "
              "ten expressions %.1f ms; one start of the date script %.1f ms"
              % (statistics.median(firsts["bob"]), warm_bob, statistics.median(firsts["ann"]), bare))


if __name__ == "__main__":
    main()
