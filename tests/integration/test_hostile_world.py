"""Everything hostile at once: the real service with every outside server hanging and every kind of
misbehaving client, all started here on loopback, while an allowed client is served.

- Outside servers (testing/feed_server.py, testing/hanging_peers.py): the weather page answers but its
  pictures never do; the incident page, the airport document and the maker's topic files never answer;
  the messaging server accepts and never speaks.
- Clients (testing/hostile_clients.py): 64 that ask for a 20 MB picture and never read it, 300 slowloris
  clients, 600 idle connections from a host outside allowedClients.
- A display that keeps asking for the weather, traffic and airport panels, and the messaging operations.

Meanwhile the allowed client's testMethod and month view must each be answered promptly, and the
service's peak memory must stay under 200 MB. The latency figures are the benchmarks' (a few
milliseconds); the bound here is far above them and far below what any of these used to cost (2 s to
100 s a call)."""

import os
import threading
import time
import unittest
import xmlrpc.client

from domivo_harness import CAL, SETUP, DomivoService, primary_page
from feed_server import FeedServer
from hanging_peers import SilentServer
from hostile_clients import HostilePeers, raise_descriptor_limit

SS = "handler.ScreenSaverHandler"
LAYOUT = "handler.HtmlLayoutMgr"
JBOT = "handler.JBotHandler"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "screensaver")
PICTURE = "/photoPanel/jane/Pictures/big.jpg"
PICTURE_BYTES = 20 * 1024 * 1024
PROMPT_S = 1.5
CALL_TIMEOUT_S = 30.0
MEMORY_CAP_MB = 200
BOT_PASSWORD = "Bot-pw-4417-secret"


class _Transport(xmlrpc.client.Transport):
    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = CALL_TIMEOUT_S
        return conn


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    raise AssertionError("no VmHWM for %d" % pid)


class HostileWorldTest(unittest.TestCase):
    def setUp(self):
        raise_descriptor_limit()  # before the service starts, so that it inherits the limit too
        with open(os.path.join(FIXTURES, "forecast.html"), "rb") as f:
            self.feeds = FeedServer({"/zipcity.php": f.read()})
        self.feeds.__enter__()
        self.addCleanup(self.feeds.__exit__, None, None, None)
        for path in ("/sa_stcc.asp", "/flyfaa/xmlAirportStatus.jsp", "/screensaver/screenSaver.xml",
                     "/screensaver/playlist.xml", "/images/radar/BOX_loop.gif"):
            self.feeds.set_silent(path)
        for name in ("nbkn", "sn", "bkn", "nfew", "skc", "nskc", "rasn", "ovc"):
            self.feeds.set_silent("/forecast/images/%s.jpg" % name)
        self.messaging = SilentServer()
        self.messaging.__enter__()
        self.addCleanup(self.messaging.__exit__, None, None, None)

        url = self.feeds.base_url
        self.svc = DomivoService(conf={
            "allowedClients": "127.0.0.1,::1", "weatherServiceUrl": url, "trafficServiceUrl": url,
            "airportServiceUrl": url, "screenSaverServerUrl": url, "jabberServerPort": self.messaging.port,
            "jabberServerUrl": "127.0.0.1/default", "jbotPassword": BOT_PASSWORD})
        self.addCleanup(self.svc.cleanup)
        # A sparse file: 20 MB to read and send, none of it on the disk.
        with open(self.svc.write_file(PICTURE.replace("/photoPanel/", "home/"), b""), "r+b") as f:
            f.truncate(PICTURE_BYTES)
        with open(os.path.join(FIXTURES, "zips.txt"), "rb") as f:
            self.svc.write_file("prefs/zips.txt", f.read())
        self.svc.start()
        self.addCleanup(self.svc.stop)
        self.client = self.proxy()
        page = primary_page(["Ann", "Bob"])
        page["AddArr"] = ["1 Market St", "San Francisco, CA 94102"]
        page["ZipCode"] = "94102"
        self.assertEqual(self.call(SETUP, "savePrimaryInfo", "familyinfo", page), "familyinfo")
        self.assertEqual(self.call(CAL, "saveregisterdetails", ["login", "bot", "guid-1", "Boston", 1]), 1)

    def proxy(self):
        return xmlrpc.client.ServerProxy(self.svc.url, transport=_Transport())

    def call(self, obj, method, *args, client=None):
        return (client or self.client).requestHandler(obj, method, list(args))

    def keep_the_display_asking(self, stop, failures):
        display = self.proxy()
        requests = [(CAL, "getDisplayPanel", "weather", ""), (SS, "getDisplayPanel", "trafficincidents", ""),
                    (SS, "getDisplayPanel", "airport", ""), (LAYOUT, "getDisplayPanel", "weather", ""),
                    (CAL, "getWeatherDetailsForPrint"), (JBOT, "getJBSession"), (JBOT, "SendMsg", "mom", "hi")]
        while not stop.is_set():
            for request in requests:
                try:
                    self.call(*request, client=display)
                except (OSError, xmlrpc.client.Error) as e:
                    failures.append("%s: %s" % (request[:3], e))

    def timed(self, what, *request):
        start = time.monotonic()
        try:
            answer = self.call(*request)
        except OSError as e:
            self.fail("%s: no answer within %.0f s (%s)" % (what, CALL_TIMEOUT_S, e))
        took = time.monotonic() - start
        self.assertLess(took, PROMPT_S, "%s took %.2f s" % (what, took))
        return answer

    def test_an_allowed_client_is_served_while_everything_hostile_runs_at_once(self):
        stop, failures = threading.Event(), []
        display = threading.Thread(target=self.keep_the_display_asking, args=(stop, failures), daemon=True)
        with HostilePeers(self.svc.port, target=PICTURE, non_readers=64, slowloris=300, refused_idle=600) as peers:
            display.start()
            try:
                peers.wait_applied(timeout=30)
                # The hanging fetches are under way on the refresh worker while the client is served.
                deadline = time.monotonic() + 20
                while self.feeds.hits("/forecast/images/nbkn.jpg") < 1 and time.monotonic() < deadline:
                    time.sleep(0.05)
                for _ in range(5):
                    self.assertEqual(self.timed("testMethod", CAL, "testMethod"), "Hello..............")
                    self.assertIsInstance(self.timed("month view", CAL, "getEventsForMonth", ["ann"], 12, 2026, "all"),
                                          dict)
                    self.assertEqual(self.timed("the messaging flag", JBOT, "getJbSessionFlag"), 0)
            finally:
                stop.set()
                display.join(timeout=CALL_TIMEOUT_S + 5)
        self.assertFalse(display.is_alive(), "the display's request hung")
        self.assertEqual(failures, [])
        self.assertLess(peak_memory_mb(self.svc.process.pid), MEMORY_CAP_MB)
        self.assertGreaterEqual(self.messaging.connections(), 1)  # the session did try its silent server


if __name__ == "__main__":
    unittest.main()
