"""Requests next to outside servers that hang, timed from an independent XML-RPC client.

Each figure is the wall time of one request (the median of a few) while the peer it reaches hangs:
weather pictures, the incident page, the airport document and the maker's topic files that never
answer; a messaging server that accepts and never answers; a messaging port that drops SYNs; a
registration server that never answers (the start-up's delay). A plain testMethod on an idle service
is printed first: the limit underneath.

    PYTHONPATH=testing python3 bench/hanging_peers_bench.py     (after a build into build/)

DOMIVO_BINARY_DIR names another build to time (for example one made before a change).
"""

import os
import statistics
import sys
import threading
import time
import xmlrpc.client

from domivo_harness import DomivoService, primary_page
from feed_server import FeedServer
from hanging_peers import DroppingListener, SilentServer

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration", "fixtures",
                        "screensaver")
SS, CAL, SETUP, HTML, JBOT = ("handler.ScreenSaverHandler", "handler.CalendarHandler", "handler.SetupHandler",
                              "handler.Htmlrender", "handler.JBotHandler")
MONTH = (HTML, "CalendarDisplay", ["Ann"], 12, 2026, "all", ["Ann"], ["red"], 2, 31, "12/15/2026")
PASSWORD = "Bot-pw-4417-secret"
RUNS = int(os.environ.get("HANGING_BENCH_RUNS", "3"))


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


class Transport(xmlrpc.client.Transport):
    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = 600
        return conn


def timed(client, obj, method, *args):
    start = time.monotonic()
    client.requestHandler(obj, method, list(args))
    return time.monotonic() - start


def alongside(svc, request):
    """The time of request, and of a testMethod from another client sent while it runs (the
    client a freeze would hold)."""
    result = {}
    other = xmlrpc.client.ServerProxy(svc.url, transport=Transport())

    def run():
        result["request"] = timed(xmlrpc.client.ServerProxy(svc.url, transport=Transport()), *request)

    worker = threading.Thread(target=run)
    worker.start()
    time.sleep(0.2)  # the request is in the server by now
    result["other"] = timed(other, CAL, "testMethod")
    worker.join()
    return result["request"], result["other"]


def median_of(client, request, runs=RUNS):
    return statistics.median(timed(client, *request) for _ in range(runs))


def started(conf, workdir=None, start_timeout=20.0):
    svc = DomivoService(conf=conf, workdir=workdir, start_timeout=start_timeout)
    svc.start()
    return svc, xmlrpc.client.ServerProxy(svc.url, transport=Transport())


def row(name, seconds):
    print("%-58s %10.1f ms" % (name, seconds * 1000.0), flush=True)


def bench_idle():
    svc, client = started({})
    try:
        client.requestHandler(SETUP, "savePrimaryInfo", ["familyinfo", primary_page(["Ann"])])
        row("plain testMethod, idle service (median of 20)", median_of(client, (CAL, "testMethod"), 20))
        row("month view, idle service", median_of(client, MONTH))
    finally:
        svc.stop()
        svc.cleanup()


def bench_feeds():
    with FeedServer({"/zipcity.php": fixture("forecast.html")}) as feeds:
        for path in ("/sa_stcc.asp", "/flyfaa/xmlAirportStatus.jsp", "/screensaver/screenSaver.xml",
                     "/screensaver/playlist.xml", "/images/radar/BOX_loop.gif"):
            feeds.set_silent(path)
        for name in ["nbkn", "sn", "bkn", "nfew", "skc", "nskc", "rasn", "ovc"]:
            feeds.set_silent("/forecast/images/%s.jpg" % name)
        url = feeds.base_url
        svc, client = started({"weatherServiceUrl": url, "trafficServiceUrl": url, "airportServiceUrl": url,
                               "screenSaverServerUrl": url})
        try:
            svc.write_file("prefs/zips.txt", fixture("zips.txt"))
            page = primary_page(["Ann"])
            page["AddArr"] = ["1 Market St", "San Francisco, CA 94102"]
            page["ZipCode"] = "94102"
            client.requestHandler(SETUP, "savePrimaryInfo", ["familyinfo", page])
            for name, request in [
                ("weather summary, pictures never answer", (CAL, "getDisplayPanel", "weather", "")),
                ("incident panel, page never answers", (SS, "getDisplayPanel", "trafficincidents", "")),
                ("airport panel, document never answers", (SS, "getDisplayPanel", "airport", "")),
                ("photo panel, topic files never answer", (SS, "getDisplayPanel", "album1", "")),
            ]:
                took, other = alongside(svc, request)
                row(name, took)
                row("  testMethod sent 0.2 s into it", other)
            row("month view while the feeds hang", median_of(client, MONTH))
        finally:
            svc.stop()
            svc.cleanup()


def bench_messaging(peer, label, port_check_only=False):
    svc, client = started({"jabberServerPort": peer.port, "jabberServerUrl": "127.0.0.1/default",
                           "jbotPassword": PASSWORD})
    try:
        if not port_check_only:
            client.requestHandler(CAL, "saveregisterdetails", [["login", "bot", "guid-1", "Boston", 1]])
            row("getJBSession, " + label, timed(client, JBOT, "getJBSession"))
            took, other = alongside(svc, (JBOT, "SendMsg", "mom", "dinner at six"))
            row("SendMsg, " + label, took)
            row("  testMethod sent 0.2 s into it", other)
        took, other = alongside(svc, (JBOT, "portCheck", "127.0.0.1/default"))
        row("portCheck, " + label, took)
        row("  testMethod sent 0.2 s into it", other)
    finally:
        svc.stop()
        svc.cleanup()


def bench_registration():
    first, client = started({"jbotPassword": PASSWORD})
    client.requestHandler(CAL, "saveregisterdetails", [["login", "bot", "guid-1", "Boston", 1]])
    first.stop()
    with SilentServer() as silent:
        start = time.monotonic()
        second, _ = started({"jbotPassword": PASSWORD, "registrationServerUrl": silent.base_url},
                            workdir=first.workdir, start_timeout=120)
        row("start until serving, registration server never answers", time.monotonic() - start)
        second.stop()
    first.cleanup()


def main():
    bench_idle()
    bench_feeds()
    with SilentServer() as silent:
        bench_messaging(silent, "server accepts, never answers")
    with DroppingListener() as dropping:
        bench_messaging(dropping, "port drops SYNs", port_check_only=True)
    bench_registration()
    return 0


if __name__ == "__main__":
    sys.exit(main())
