"""The screen-saver panels end to end: the real service, Python's xmlrpc.client, and a local HTTP
server standing in for the maker's server and the feeds (recorded pages under fixtures/screensaver)."""

import os
import time
import unittest

from domivo_harness import DomivoService, primary_page, status_of
from feed_server import FeedServer

SS = "handler.ScreenSaverHandler"
SETUP = "handler.SetupHandler"
CAL = "handler.CalendarHandler"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "screensaver")
DEFINITION_PATH = "/screensaver/screenSaver.xml"
PLAYLIST_PATH = "/screensaver/playlist.xml"


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def set_age(path, seconds):
    when = time.time() - seconds
    os.utime(path, (when, when))


def answer_when(ask, accept, what="the refreshed answer", timeout=20.0):
    """Asks until the answer is accepted: feeds are fetched by the service's refresh worker, so a
    request answers from what the last refresh left. The timeout only bounds a broken run."""
    deadline = time.monotonic() + timeout
    while True:
        answer = ask()
        if accept(answer):
            return answer
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s; last answer %r" % (what, answer))
        time.sleep(0.05)


def wait_until(condition, what="the condition", timeout=20.0):
    answer_when(condition, bool, what, timeout)


def timed(ask):
    """The answer of ask and the seconds it took."""
    start = time.monotonic()
    answer = ask()
    return answer, time.monotonic() - start


class ServedTopicsTest(unittest.TestCase):
    """A service whose definition file and play list come from a local server."""

    @classmethod
    def setUpClass(cls):
        cls.feeds = FeedServer({DEFINITION_PATH: fixture("screenSaver.xml"), PLAYLIST_PATH: fixture("playlist.xml")})
        cls.feeds.__enter__()
        cls.svc = DomivoService(conf={
            "screenSaverServerUrl": cls.feeds.base_url,
            "weatherServiceUrl": "http://weather.test",
            "mediaPlayerCodebaseUrl": "http://player.test",
            "trafficStreamUrl": "mms://traffic.test/internetcam",
            "defaultPictureUrl": "http://127.0.0.1/default.jpg",
        })
        svc = cls.svc
        svc.write_file("ui/photos/p1.gif", b"GIF89a")
        svc.write_file("ui/photos/ignored.GIF", b"GIF89a")
        svc.write_file("prefs/traffic-tv-live.htm", "<b>live tv</b>")
        svc.write_file("home/anna/Pictures/Domivo/a1.jpg", b"\xff\xd8")
        svc.start()
        # The first panel finds no files and asks for them; the worker fetches both.
        svc.call(SS, "getDisplayPanel", "album1", "")
        wait_until(lambda: os.path.exists(svc.path("prefs/playlist.xml")), "the fetched topic files")

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()
        cls.svc.cleanup()
        cls.feeds.__exit__(None, None, None)

    def panel(self, *args):
        return self.svc.call(SS, "getDisplayPanel", *args)

    def test_rotation_follows_the_play_list_and_wraps(self):
        topic, seen = "album1", []
        for _ in range(5):
            record = self.panel(topic, "")
            self.assertIsInstance(record, list, topic)
            seen.append(record[0])
            topic = record[0]
        self.assertEqual(seen, ["weatherBoston", "htmlNews", "tv", "album1", "weatherBoston"])
        # A topic that is not in the play list is followed by the first item.
        self.assertEqual(self.panel("tvguide", "")[0], "album1")

    def test_records_by_topic(self):
        cases = [
            # topic, subtopic -> display time, caption, markup piece
            (("htmlNews", ""), "15000", "News & More",
             "<iframe src='http://127.0.0.1:9/news' frameBORDER=0 scrolling=yes width='100%' height='100%'></iframe>"),
            (("weatherBoston", "radar"), "5000", "Weather",
             "<iframe src='http://weather.test/zipcity.php?inputstring=02134' frameBORDER=0"),
            (("tv", ""), "180000", "Television", "<b>live tv</b>"),
            (("traffic", ""), "120000", "Live traffic", "VALUE='mms://traffic.test/internetcam'></object></center></div>"),
            # "tv" is an exact test: a longer topic goes to the photo panel
            (("tvguide", ""), "20000", "Guide", "<img src='../../photos/p1.gif' width='94%' >"),
        ]
        for (topic, subtopic), duration, caption, piece in cases:
            with self.subTest(topic=topic):
                record = self.panel(topic, subtopic)
                self.assertEqual(len(record), 5)
                self.assertEqual(record[3], duration)  # the text of Duration, not a number
                self.assertEqual(record[4], caption)
                self.assertIn(piece, record[2])
        self.assertEqual(self.panel("weatherBoston", "radar")[1], "satellite")

    def test_album_and_empty_topic(self):
        record = self.panel("", "")
        self.assertEqual(record[0], "weatherBoston")  # the topic shown was album1
        self.assertEqual(record[4], "a1.jpg")
        self.assertIn("<img src='%s' width='94%%' >" % self.svc.path("home/anna/Pictures/Domivo/a1.jpg"), record[2])
        # A selected folder outside the profiles directory is not read.
        outside = self.svc.write_file("elsewhere/x.jpg", b"\xff\xd8")
        record = self.panel("album1", "", {"1": "[1]" + os.path.dirname(outside) + "]"})
        self.assertEqual(record[4], "a1.jpg")

    def test_app_camera_bookmarks_and_gallery(self):
        app = self.panel("AppNotes", "")
        self.assertEqual(app, ["album1", "", "notes --full", "10000", "Notes", "App"])
        cam1 = self.panel("Trafficcam1", "")[2]
        self.assertRegex(cam1, r"<img src='http://127.0.0.1:9/cam.jpg\?\d+-\d+' height='246' width='246'>")
        bookmarks = self.panel("bookmarks", "")
        self.assertEqual(bookmarks[0:2] + bookmarks[3:], ["bookmarks", "", 0, "Bookmarks", "bookmarks"])
        self.assertIn("<tr><td colspan='2'>LeftPanel</td></tr>", bookmarks[2])
        gallery = self.panel("photoGallery", "")
        self.assertEqual(gallery[0], "photoGallery")  # the client stays on the gallery
        self.assertEqual(gallery[3], "21000")  # the configured album topic's time
        self.assertIn("Domivo (Default Folder)", gallery[2])

    def test_unknown_method_and_missing_topic(self):
        self.assertIs(self.svc.call(SS, "getNextTopic", "a", "b"), False)
        self.assertIs(self.panel("htmlMissing", ""), False)  # not in the definition file
        self.assertIsInstance(self.panel("htmlNews", ""), list)


class RefreshTest(unittest.TestCase):
    """The 12-hour refresh of the two files, by the definition file's age."""

    def setUp(self):
        self.feeds = FeedServer({DEFINITION_PATH: fixture("screenSaver.xml"), PLAYLIST_PATH: fixture("playlist.xml")})
        self.feeds.__enter__()
        self.svc = DomivoService(conf={"screenSaverServerUrl": self.feeds.base_url})
        self.svc.write_file("ui/photos/p1.gif", b"GIF89a")
        self.old_definition = fixture("screenSaver.xml").replace(b"<Title>Guide</Title>", b"<Title>Old guide</Title>")
        self.svc.write_file("prefs/screenSaver.xml", self.old_definition)
        self.svc.write_file("prefs/playlist.xml", fixture("playlist.xml"))
        self.svc.start()

    def tearDown(self):
        self.svc.stop()
        self.svc.cleanup()
        self.feeds.__exit__(None, None, None)

    def caption(self):
        return self.svc.call(SS, "getDisplayPanel", "tvguide", "")[4]

    def test_refresh_by_age(self):
        definition = self.svc.path("prefs/screenSaver.xml")
        set_age(definition, 11 * 3600)
        self.assertEqual(self.caption(), "Old guide")
        self.assertEqual(self.feeds.hits(DEFINITION_PATH), 0)
        set_age(definition, 12 * 3600 + 1)
        answer_when(self.caption, lambda c: c == "Guide")
        self.assertEqual((self.feeds.hits(DEFINITION_PATH), self.feeds.hits(PLAYLIST_PATH)), (1, 1))

    def test_missing_play_list_fetches_both(self):
        os.remove(self.svc.path("prefs/playlist.xml"))
        answer_when(self.caption, lambda c: c == "Guide")
        self.assertEqual((self.feeds.hits(DEFINITION_PATH), self.feeds.hits(PLAYLIST_PATH)), (1, 1))

    def test_failed_fetch_keeps_the_files(self):
        definition = self.svc.path("prefs/screenSaver.xml")
        set_age(definition, 13 * 3600)
        self.feeds.remove_page(DEFINITION_PATH)
        # 404: the old file stays, and the next request tries again (a second try means the first
        # refresh has ended).
        answer_when(self.caption, lambda c: c == "Old guide" and self.feeds.hits(DEFINITION_PATH) >= 2)
        self.assertEqual(self.feeds.hits(PLAYLIST_PATH), 0)  # the second download is skipped
        with open(definition, "rb") as f:
            self.assertEqual(f.read(), self.old_definition)

    def test_server_that_never_answers(self):
        set_age(self.svc.path("prefs/screenSaver.xml"), 13 * 3600)
        self.feeds.set_silent(DEFINITION_PATH)
        # The fetch hangs on the refresh worker; the panel is built from the files there at once.
        caption, took = timed(self.caption)
        self.assertEqual(caption, "Old guide")
        self.assertLess(took, 3.0)
        wait_until(lambda: self.feeds.hits(DEFINITION_PATH) == 1, "the hanging fetch")
        for ask in (self.caption, lambda: self.svc.call(CAL, "testMethod")):
            answer, took = timed(ask)
            self.assertIn(answer, ("Old guide", "Hello.............."))
            self.assertLess(took, 3.0)


class BundledDefaultsTest(unittest.TestCase):
    """A fresh install with no maker's server: the bundled files drive the rotation."""

    def test_rotation_through_bundled_files(self):
        svc = DomivoService()
        svc.write_file("home/anna/Pictures/b.png", b"png")
        with svc:
            first = svc.call(SS, "getDisplayPanel", "", "")
            self.assertEqual(first[0], "weather")
            self.assertEqual(first[4], "b.png")
            self.assertFalse(os.path.exists(svc.path("prefs/screenSaver.xml")))
            # The calendar's older entry works from the bundled topics file.
            svc.write_file("ui/photos/c.jpg", b"\xff\xd8")
            photo = svc.call(CAL, "getDisplayPanel", "", "")
            self.assertEqual(photo[0], "weather")
            self.assertEqual(photo[3], 20000)
            self.assertIn("<img src='photos/c.jpg' width='248' height='248' >", photo[2])


GIF = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"
FORECAST_PICTURES = ["nbkn", "sn", "bkn", "nfew", "skc", "nskc", "rasn", "ovc"]
INCIDENTS_PATH = "/sa_stcc.asp"
AIRPORT_PATH = "/flyfaa/xmlAirportStatus.jsp"


class FeedsTest(unittest.TestCase):
    """Weather, traffic incident and airport feeds from recorded pages on a local server."""

    def setUp(self):
        pages = {"/zipcity.php": fixture("forecast.html"), "/images/radar/BOX_loop.gif": GIF,
                 INCIDENTS_PATH: fixture("incidents.html"), AIRPORT_PATH: fixture("airport.xml")}
        for name in FORECAST_PICTURES:
            pages["/forecast/images/%s.jpg" % name] = GIF
        self.feeds = FeedServer(pages)
        self.feeds.__enter__()
        url = self.feeds.base_url
        self.svc = DomivoService(conf={"weatherServiceUrl": url, "trafficServiceUrl": url, "airportServiceUrl": url})
        self.svc.write_file("prefs/screenSaver.xml", fixture("screenSaver.xml").replace(
            b"<Topic><ID>tv</ID>",
            b"<Topic><ID>trafficincidents</ID><Title>Incidents</Title><Type>F</Type><Ddtr>0</Ddtr>"
            b"<Duration>8000</Duration><Data>None</Data></Topic>"
            b"<Topic><ID>airport</ID><Title>Airports</Title><Type>F</Type><Ddtr>0</Ddtr>"
            b"<Duration>8000</Duration><Data>None</Data></Topic><Topic><ID>tv</ID>"))
        self.svc.write_file("prefs/playlist.xml", fixture("playlist.xml"))
        self.svc.write_file("prefs/zips.txt", fixture("zips.txt"))
        self.svc.start()
        page = primary_page(["Ann"])
        page["AddArr"] = ["1 Market St", "San Francisco, CA 94102"]
        page["ZipCode"] = "94102"
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", page), "familyinfo")

    def tearDown(self):
        self.svc.stop()
        self.svc.cleanup()
        self.feeds.__exit__(None, None, None)

    def summary(self):
        return self.svc.call(CAL, "getDisplayPanel", "weather", "")

    def print_forecast(self):
        return self.svc.call(CAL, "getWeatherDetailsForPrint")

    def test_weather_summary_print_forecast_and_picture_cache(self):
        # Before the first refresh has landed there is no weather to show.
        summary = answer_when(self.summary, lambda s: s is not False)
        self.assertTrue(summary.startswith("<table height='100%'><tr><td align='center'> As of  Dec 15, 11:54 am EST"
                                           "<br> in Boston MA - Partly Cloudy"), summary)
        self.assertIn("inputstring=94102", self.feeds.requests[0])
        rows = answer_when(self.print_forecast, lambda r: r is not False)
        self.assertEqual(len(rows), 9)
        self.assertEqual(rows[0][0:2], ["Tonight", "Mostly Cloudy"])
        image = rows[0][4]
        self.assertEqual(image, self.svc.conf["httpsrvUrl"] + "/weatherImg/forecast_images_nbkn.jpg")
        self.assertEqual(rows[8][2:4], [" Hi: 45", "Lo: 30"])
        reply = self.svc.get("/weatherImg/forecast_images_nbkn.jpg")
        self.assertEqual(status_of(reply), 200)
        self.assertTrue(reply.endswith(GIF))
        # Forecast pictures already copied are kept; radar pictures are copied at every parse (each
        # request asks for a refresh; one under way takes the place of the others).
        wait_until(lambda: self.feeds.hits("/images/radar/BOX_loop.gif") == self.feeds.hits("/zipcity.php"),
                   "the refresh under way")
        self.assertGreaterEqual(self.feeds.hits("/zipcity.php"), 2)
        self.assertEqual(self.feeds.hits("/forecast/images/nbkn.jpg"), 1)
        # The layout's weather box reads the file written from the same fetch.
        weather = self.svc.read_text("prefs/weather.xml")
        self.assertEqual(weather.count("<forecast>"), 9)
        self.assertIn("<Condition>Partly Cloudy", weather)

    def test_weather_page_with_another_layout(self):
        self.feeds.set_page("/zipcity.php", "<html><table><tr><td>We moved</td></tr></table></html>")
        # Once a page has been fetched, the summary fails on its layout, not for want of a page.
        self.summary()
        wait_until(lambda: "IndexError ==> " in self.svc.app_log(), "the refresh of the moved page")
        self.assertIs(self.summary(), False)
        self.assertIs(self.print_forecast(), False)
        self.assertIn("GetWeatherFromNOAAFor", self.svc.app_log())
        self.assertEqual(self.svc.call(CAL, "testMethod"), "Hello..............")

    def test_picture_names_stay_in_the_cache(self):
        page = fixture("forecast.html").replace(b"/forecast/images/nbkn.jpg", b"/..").replace(
            b"/forecast/images/sn.jpg", b"/notes/evil.txt")
        self.feeds.set_page("/zipcity.php", page)
        rows = answer_when(self.print_forecast, lambda r: r is not False)
        self.assertEqual([rows[0][4], rows[1][4]], ["Broken", "Broken"])
        self.assertEqual(sorted(os.listdir(self.svc.path("ui/images"))),
                         sorted(["forecast_images_%s.jpg" % n for n in FORECAST_PICTURES[2:]] + ["images_radar_BOX_loop.gif"]))

    def test_image_cache_folder_made_on_first_copy(self):
        os.rmdir(self.svc.path("ui/images"))
        rows = answer_when(self.print_forecast, lambda r: r is not False)
        self.assertTrue(rows[0][4].endswith("/weatherImg/forecast_images_nbkn.jpg"), rows[0][4])
        self.assertTrue(os.path.isfile(self.svc.path("ui/images/forecast_images_nbkn.jpg")))

    def incidents(self):
        return self.svc.call(SS, "getDisplayPanel", "trafficincidents", "")

    def test_incidents_cache_by_age(self):
        # The first panel has no incident file yet: "NO INFO AVAILABLE" with the topic's time.
        record = answer_when(self.incidents, lambda r: r[3] == 180000)
        self.assertEqual(record[4], "Incidents")
        self.assertIn("<b>Hit &amp; Run &lt;No Injuries&gt;</b>", record[2])
        self.assertIn("centerin=GGCC&style=l", self.feeds.requests[-1])
        incidents = self.svc.path("prefs/trafficIncidents.xml")
        set_age(incidents, 179)
        self.incidents()
        set_age(incidents, 181)
        self.incidents()
        wait_until(lambda: self.feeds.hits(INCIDENTS_PATH) == 2, "the refresh by age")
        wait_until(lambda: os.path.getmtime(incidents) > time.time() - 60, "the refreshed file")
        self.assertEqual(self.feeds.hits(INCIDENTS_PATH), 2)
        # The calendar's variant reads the same file.
        calendar = self.svc.call(CAL, "getDisplayPanel", "trafficincidents", "")
        self.assertTrue(calendar[2].startswith("<center><marquee"), calendar[2][:80])

    def test_incident_feed_that_never_answers(self):
        answer_when(self.incidents, lambda r: r[3] == 180000)
        set_age(self.svc.path("prefs/trafficIncidents.xml"), 600)
        self.feeds.set_silent(INCIDENTS_PATH)
        record, took = timed(self.incidents)
        self.assertEqual(record[3], 180000)  # the old incidents are still shown
        self.assertLess(took, 3.0)
        wait_until(lambda: self.feeds.hits(INCIDENTS_PATH) == 2, "the hanging fetch")
        answer, took = timed(lambda: self.svc.call(CAL, "testMethod"))
        self.assertEqual(answer, "Hello..............")
        self.assertLess(took, 3.0)

    def airport(self):
        return self.svc.call(SS, "getDisplayPanel", "airport", "")

    def test_airport_fetched_when_missing_and_by_age(self):
        # Without a file the panel fails, and asks for the first download.
        self.assertIs(self.airport(), False)
        record = answer_when(self.airport, lambda r: r is not False)
        self.assertEqual(record[3], 60000)
        self.assertIn("<b>Ground Delays</b>", record[2])
        self.assertEqual(self.feeds.hits(AIRPORT_PATH), 1)
        airport = self.svc.path("prefs/Airport.xml")
        set_age(airport, 599)
        self.airport()
        set_age(airport, 601)
        self.airport()
        wait_until(lambda: self.feeds.hits(AIRPORT_PATH) == 2, "the refresh by age")
        wait_until(lambda: os.path.getmtime(airport) > time.time() - 60, "the refreshed file")
        self.feeds.set_page(AIRPORT_PATH, "<not xml")
        set_age(airport, 700)
        self.assertIsInstance(self.airport(), list)  # the old document, while the new one comes
        answer_when(self.airport, lambda r: r is False, "the unreadable document")


if __name__ == "__main__":
    unittest.main()
