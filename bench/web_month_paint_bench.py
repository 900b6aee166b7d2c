"""The web app's month page in headless chromium against the real service on loopback, with a calendar
of 10,000 entries: how long from navigation until the month is on the screen.

The store is filled through inlineSaveEvent in batches (activities repeating over a school term,
family-list items shown in the month view, appointments; 2016 to 2026, five members). Then the page
#/month/2026-12 is loaded afresh RUNS times; from the Performance API of each load it prints, in ms
from navigation: first-contentful-paint (the app's shell), the mark "month-markup" (the month grid is
in the page) and "month-painted" (the first frame after it has been painted), and the time the
browser spent in the page's XML-RPC requests. Underneath, the limit: the same CalendarDisplay timed
from Python's XML-RPC client.

    PYTHONPATH=testing python3 bench/web_month_paint_bench.py [RUNS]     (after a build into build/)
"""

import random
import statistics
import sys
import time

from selenium.webdriver.support.ui import WebDriverWait

from browser import app_url, start_browser
from domivo_harness import DomivoService, primary_page

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
HTML = "handler.Htmlrender"

FAMILY = ["Mom", "Dad", "Anna", "Ben", "Cleo"]
COLOURS = ["#c03030", "#2060c0", "#208040", "#8040a0", "#d07010"]
ENTRIES = 10000
BATCH = 250
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Mon,Wed", "Tue,Thu", "Mon,Wed,Fri"]


def values(title, tag, start, members, stime=" ", etime="", end="", days="", category=""):
    v = [""] * 25
    v[0:12] = [title, tag, start, stime, etime, "School", list(members), "0", "", "", "", ""]
    v[12:15] = [end, days, ""]
    v[15:25] = [title, 0, 0, 0, 0, "0", 1, category, "", ""]
    return v


def entries(rng):
    for i in range(ENTRIES):
        members = [rng.choice(FAMILY)]
        if rng.randrange(3) == 0:
            members.append(rng.choice(FAMILY))
        year = 2016 + rng.randrange(11)
        kind = rng.randrange(100)
        hour = "%d:%02d%s" % (rng.randrange(1, 13), rng.choice([0, 15, 30, 45]), rng.choice("ap"))
        if kind < 55:
            yield values("Practice %d" % i, "RepeatingEntry", "9/%d/%d" % (1 + rng.randrange(10), year), members,
                         stime=hour, end="12/%d/%d" % (10 + rng.randrange(10), year), days=rng.choice(DAYS))
        elif kind < 70:
            day = "%d/%d/%d" % (1 + rng.randrange(12), 1 + rng.randrange(28), year)
            yield values("Item %d" % i, "ListMakerItem", day, members, end=day, category="Errands")
        else:
            day = "%d/%d/%d" % (1 + rng.randrange(12), 1 + rng.randrange(28), year)
            yield values("Appointment %d" % i, "SimpleEntry", day, members, stime=hour)


def fill(svc):
    svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(FAMILY))
    rows = [{"UserName": n, "urlh": "", "color": c, "wirelessno": "", "noEntcw": "5", "noChr": "15", "noEntow": "3"}
            for n, c in zip(FAMILY, COLOURS)]
    svc.call(SETUP, "savePreferenceInfo", "preferences", rows)
    proxy = svc.proxy()
    batch = []
    for v in entries(random.Random(11)):
        batch.append(v)
        if len(batch) == BATCH:
            if proxy.requestHandler(CAL, "inlineSaveEvent", [batch]) is False:
                raise SystemExit("inlineSaveEvent failed:\n" + svc.log_tail())
            batch = []


PAGE_FIGURES = """
const byName = (n) => (performance.getEntriesByName(n)[0] || {}).startTime;
const rpc = performance.getEntriesByType('resource').filter((r) => r.name.endsWith('/RPC2'));
return {fcp: byName('first-contentful-paint'), markup: byName('month-markup'), painted: byName('month-painted'),
        rpcs: rpc.length, rpcTime: rpc.reduce((t, r) => t + r.duration, 0),
        cells: document.querySelectorAll('#month-grid td.Main').length};
"""


def load(driver, url):
    driver.get("about:blank")
    driver.get(url)
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "return performance.getEntriesByName('month-painted').length > 0"))
    return driver.execute_script(PAGE_FIGURES)


def row(name, samples):
    return "  %-42s median %7.1f ms   best %7.1f   worst %7.1f" % (name, statistics.median(samples), min(samples),
                                                                   max(samples))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    with DomivoService() as svc:
        start = time.perf_counter()
        fill(svc)
        print("filled %d entries in %.1f s (inlineSaveEvent, %d per call)" % (ENTRIES, time.perf_counter() - start,
                                                                                BATCH))
        driver = start_browser()
        try:
            url = app_url(svc, "month/2026-12")
            first = load(driver, url)
            figures = [load(driver, url) for _ in range(runs)]
        finally:
            driver.quit()
        if first["cells"] < 35:
            raise SystemExit("the month grid did not show: %r" % first)
        print("first load (cold browser cache): fcp %.1f ms, month markup %.1f ms, painted %.1f ms"
              % (first["fcp"], first["markup"], first["painted"]))
        print("%d further loads of #/month/2026-12, from navigation:" % runs)
        for key, name in (("fcp", "first-contentful-paint (app shell)"), ("markup", "month grid in the page"),
                          ("painted", "month grid painted"), ("rpcTime", "in XML-RPC requests (sum)")):
            print(row(name, [f[key] for f in figures]))
        print("  XML-RPC requests per load: %d" % figures[-1]["rpcs"])

        proxy = svc.proxy()
        display = lambda: proxy.requestHandler(HTML, "CalendarDisplay", [FAMILY, 12, 2026, "all", FAMILY, COLOURS,  # noqa: E731
                                                                         2, 31, "12/15/2026"])
        samples = []
        for _ in range(runs):
            t = time.perf_counter()
            display()
            samples.append((time.perf_counter() - t) * 1000.0)
        print("limit underneath:")
        print(row("CalendarDisplay from python's xmlrpc.client", samples))


if __name__ == "__main__":
    main()
