"""The service's clock started at a chosen day (DomivoService(today=...), DOMIVO_CLOCK_START): the
service lives in that day from its noon on, whatever the system's date and hour, and without it the
service keeps the system clock."""

import datetime
import email.utils
import time
import unittest

from domivo_harness import DomivoService, noon_of


def reply_date(svc):
    head = svc.get("/userImg/missing.gif").split(b"\r\n\r\n", 1)[0].decode("latin-1")
    date = next(line.split(":", 1)[1].strip() for line in head.split("\r\n") if line.lower().startswith("date:"))
    return email.utils.parsedate_to_datetime(date).timestamp()


class ServiceClockTest(unittest.TestCase):
    def test_the_service_starts_at_noon_of_the_given_day_and_runs_on(self):
        for day in (datetime.date(2026, 12, 15), datetime.date(2028, 2, 29), datetime.date(2031, 12, 31)):
            with self.subTest(day=day), DomivoService(today=day) as svc:
                first = reply_date(svc)
                # Seconds since the start, not hours: the day is the given one.
                self.assertGreaterEqual(first, noon_of(day) - 1)
                self.assertLess(first, noon_of(day) + 600)
                self.assertEqual(datetime.date.fromtimestamp(first), day)
                self.assertGreaterEqual(reply_date(svc), first)

    def test_without_a_day_the_service_keeps_the_system_clock(self):
        with DomivoService() as svc:
            self.assertAlmostEqual(reply_date(svc), time.time(), delta=600)


if __name__ == "__main__":
    unittest.main()
