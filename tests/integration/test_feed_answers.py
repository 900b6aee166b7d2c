"""What the screen-saver feeds answer through the real service, read with Python's xmlrpc.client: a
weather page whose temperature cell puts a degree sign at the low's cut, and the traffic camera's
picture address at every request. Recorded pages come from a local HTTP server."""

import os
import re
import time
import unittest

from domivo_harness import CAL, SETUP, DomivoService, primary_page
from feed_server import FeedServer

SS = "handler.ScreenSaverHandler"
LAYOUT = "handler.HtmlLayoutMgr"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "screensaver")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


class WeatherCutTest(unittest.TestCase):
    """Periods 7 and 8 hold low and high in one cell; the low is its first six characters."""

    def setUp(self):
        # Period 8 ("Saturday Night"): the sixth character is the two-byte degree sign.
        page = fixture("forecast.html").replace(b"<td>Lo: 30 Hi: 45</td>", b"<td>Lo: 9&deg; Hi: 45&deg;</td>")
        self.feeds = FeedServer({"/zipcity.php": page})
        self.feeds.__enter__()
        self.addCleanup(self.feeds.__exit__, None, None, None)
        self.svc = DomivoService(conf={"weatherServiceUrl": self.feeds.base_url}).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann"])), "familyinfo")

    def test_degree_sign_at_the_cut_stays_whole_in_the_print_forecast_and_the_weather_box(self):
        # The page is fetched by the refresh worker; the answer comes from the last page fetched.
        deadline = time.monotonic() + 20
        rows = self.svc.call(CAL, "getWeatherDetailsForPrint")
        while rows is False and time.monotonic() < deadline:
            time.sleep(0.05)
            rows = self.svc.call(CAL, "getWeatherDetailsForPrint")
        self.assertEqual(rows[8][0], "Saturday Night")
        self.assertEqual(rows[8][2:4], [" Hi: 45°", "Lo: 9°"])
        # The layout's weather box reads the weather file written by the same fetch.
        topic, _, markup = self.svc.call(LAYOUT, "getDisplayPanel", "weather", "Saturday Night")
        self.assertEqual(topic, "weather")
        self.assertIn(" Hi: 45°<br>Lo: 9°</font>", markup)


class TrafficCameraTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService()
        self.svc.write_file("prefs/screenSaver.xml", fixture("screenSaver.xml"))
        self.svc.write_file("prefs/playlist.xml", fixture("playlist.xml"))
        # The calendar's panels read the topics file.
        self.svc.write_file("prefs/topics.xml",
                            "<Topics><Panel><Name>TopRightPanel</Name><Topic><ID>Trafficcam1</ID><Title>Bridge cam</Title>"
                            "<Type>IMAGE</Type><Ddtr>0</Ddtr><Duration>12000</Duration>"
                            "<Data>http://127.0.0.1:9/cam.jpg</Data><Next>Trafficcam1</Next></Topic></Panel></Topics>")
        self.svc.start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)

    def picture_address(self, handler):
        markup = self.svc.call(handler, "getDisplayPanel", "Trafficcam1", "")[2]
        return re.search(r"<img src='([^']*)' height='246' width='246'>", markup).group(1)

    def test_requests_in_one_second_ask_for_different_picture_addresses(self):
        for handler in (SS, CAL):  # the screen saver's panel and the calendar's
            with self.subTest(handler=handler):
                addresses = [self.picture_address(handler) for _ in range(5)]
                self.assertEqual(len(set(addresses)), 5, addresses)
                for address in addresses:
                    self.assertRegex(address, r"^http://127\.0\.0\.1:9/cam\.jpg\?\d+-\d+$")


if __name__ == "__main__":
    unittest.main()
