"""Outside servers that hang never freeze the serving thread: the real service, Python's xmlrpc.client,
and hanging peers on loopback (testing/hanging_peers.py, testing/feed_server.py) started here.

While the display asks for the weather, traffic and airport panels of feeds that never answer, an
allowed client's testMethod and month view are answered at once; the messaging operations answer at
once with a messaging server that never answers or whose port drops SYNs; a registration server that
never answers delays the start by its short time limit only.

The margins are generous: each hang lasts 10 s or more, and each answer must come within 3 s.
"""

import os
import time
import unittest
import xmlrpc.client

from domivo_harness import DomivoService, primary_page, wait_until
from feed_server import FeedServer
from hanging_peers import DroppingListener, SilentServer

SS = "handler.ScreenSaverHandler"
CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
HTML = "handler.Htmlrender"
LAYOUT = "handler.HtmlLayoutMgr"
JBOT = "handler.JBotHandler"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "screensaver")
MARGIN = 3.0  # seconds; every hang below lasts 10 s or more
GREETING = "Hello.............."
BOT_PASSWORD = "Bot-pw-4417-secret"


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


class _Transport(xmlrpc.client.Transport):
    """A client that gives up after a while, so that a request that hangs fails the test rather
    than holding it."""

    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = 40
        return conn


class HangingPeersCase(unittest.TestCase):
    def start(self, conf, workdir=None):
        svc = DomivoService(conf=conf, workdir=workdir)
        self.addCleanup(svc.cleanup)
        svc.start()
        self.addCleanup(svc.stop)
        self.client = xmlrpc.client.ServerProxy(svc.url, transport=_Transport(), allow_none=False)
        return svc

    def call(self, obj, method, *args):
        """The answer of one request and the seconds it took."""
        start = time.monotonic()
        answer = self.client.requestHandler(obj, method, list(args))
        return answer, time.monotonic() - start

    def assertQuick(self, obj, method, *args):
        answer, took = self.call(obj, method, *args)
        self.assertLess(took, MARGIN, "%s %s took %.1f s" % (obj, method, took))
        return answer


class FeedsThatNeverAnswerTest(HangingPeersCase):
    def setUp(self):
        # The weather page answers, its pictures never do; the incident page, the airport document and
        # the maker's topic files never answer at all.
        self.feeds = FeedServer({"/zipcity.php": fixture("forecast.html")})
        self.feeds.__enter__()
        self.addCleanup(self.feeds.__exit__, None, None, None)
        for path in ("/sa_stcc.asp", "/flyfaa/xmlAirportStatus.jsp", "/screensaver/screenSaver.xml",
                     "/screensaver/playlist.xml", "/images/radar/BOX_loop.gif"):
            self.feeds.set_silent(path)
        for name in ["nbkn", "sn", "bkn", "nfew", "skc", "nskc", "rasn", "ovc"]:
            self.feeds.set_silent("/forecast/images/%s.jpg" % name)
        url = self.feeds.base_url
        self.svc = self.start({"weatherServiceUrl": url, "trafficServiceUrl": url, "airportServiceUrl": url,
                               "screenSaverServerUrl": url})
        self.svc.write_file("prefs/zips.txt", fixture("zips.txt"))
        page = primary_page(["Ann"])
        page["AddArr"] = ["1 Market St", "San Francisco, CA 94102"]
        page["ZipCode"] = "94102"
        self.assertEqual(self.assertQuick(SETUP, "savePrimaryInfo", "familyinfo", page), "familyinfo")

    def test_the_display_asks_for_hanging_feeds_while_a_client_is_served(self):
        display = [
            (CAL, "getDisplayPanel", "weather", ""),
            (SS, "getDisplayPanel", "trafficincidents", ""),
            (SS, "getDisplayPanel", "airport", ""),
            (CAL, "getDisplayPanel", "trafficincidents", ""),
            (CAL, "getDisplayPanel", "airport", ""),
            (CAL, "getWeatherDetailsForPrint"),
            (LAYOUT, "getDisplayPanel", "weather", ""),
            (SS, "getDisplayPanel", "album1", ""),
        ]
        client = [
            (CAL, "testMethod"),
            (HTML, "CalendarDisplay", ["Ann"], 12, 2026, "all", ["Ann"], ["red"], 2, 31, "12/15/2026"),
        ]
        for round_ in range(3):
            for request in display + client:
                with self.subTest(round=round_, request=request[:3]):
                    answer = self.assertQuick(*request)
                    if request[1] == "testMethod":
                        self.assertEqual(answer, GREETING)
                    if request[1] == "CalendarDisplay":
                        self.assertIsInstance(answer, list, self.svc.log_tail())
        # The fetches were made (and hang) on the refresh worker, not by the requests.
        wait_until(lambda: self.feeds.hits("/forecast/images/nbkn.jpg") >= 1, "the weather refresh")
        self.assertEqual(self.assertQuick(CAL, "testMethod"), GREETING)


class MessagingServerThatHangsTest(HangingPeersCase):
    def check_operations(self, peer, port_check):
        self.svc = self.start({"jabberServerPort": peer.port, "jabberServerUrl": "127.0.0.1/default",
                               "jbotPassword": BOT_PASSWORD})
        self.assertEqual(self.assertQuick(CAL, "saveregisterdetails", ["login", "bot", "guid-1", "Boston", 1]), 1)
        self.assertEqual(self.assertQuick(JBOT, "getJBSession"), 0)  # the Connect is under way
        for _ in range(3):
            self.assertIs(self.assertQuick(JBOT, "SendMsg", "mom", "dinner at six"), False)
            self.assertEqual(self.assertQuick(JBOT, "getJBSession"), 0)
        self.assertEqual(self.assertQuick(JBOT, "getJbSessionFlag"), 0)
        self.assertEqual(self.assertQuick(JBOT, "portCheck", "127.0.0.1/default"), port_check)
        self.assertEqual(self.assertQuick(JBOT, "portCheck", "10.255.255.1"), 0)  # not the messaging server
        self.assertEqual(self.assertQuick(JBOT, "setUserNamePasswd", "bot"), 1)
        self.assertEqual(self.assertQuick(JBOT, "jabberDisconnect"), 1)
        self.assertEqual(self.assertQuick(CAL, "testMethod"), GREETING)

    def test_a_server_that_accepts_and_never_answers(self):
        with SilentServer() as silent:
            self.check_operations(silent, port_check=1)
            wait_until(lambda: silent.connections() >= 1, "the session's connection")

    def test_a_port_that_drops_syns(self):
        with DroppingListener() as dropping:
            self.assertTrue(dropping.drops())
            self.check_operations(dropping, port_check=0)


class RegistrationServerThatHangsTest(unittest.TestCase):
    def test_the_start_waits_for_the_exchange_only_briefly(self):
        first = DomivoService(conf={"jbotPassword": BOT_PASSWORD})
        self.addCleanup(first.cleanup)
        first.start()
        self.assertEqual(first.call(CAL, "saveregisterdetails", ["login", "bot", "guid-1", "Boston", 1]), 1)
        self.assertEqual(first.stop(), 0)
        with SilentServer() as silent:
            second = DomivoService(conf={"jbotPassword": BOT_PASSWORD, "registrationServerUrl": silent.base_url},
                                   workdir=first.workdir, start_timeout=60)
            start = time.monotonic()
            second.start()
            self.addCleanup(second.stop)
            took = time.monotonic() - start
            self.assertEqual(silent.connections(), 1)
            # The exchange is given a short time limit; a hang of 30 s or more must not hold the start.
            self.assertLess(took, 12.0)
            self.assertIn("An Error Occured in the Constructor of DVRequestHandler With Inner Try.. Catch",
                          second.app_log())
            self.assertEqual(second.call(CAL, "testMethod"), GREETING)


if __name__ == "__main__":
    unittest.main()
