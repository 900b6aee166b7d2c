"""The entry form's repeats through the real date script (scripts/FormatDate.pl, perl with Date::Manip),
asked month by month as the calendar asks it, compared with the days counted by plain date arithmetic
(repeat_days.py) over windows of several years: an every-N-weeks rhythm across month and year ends,
the 31st and the last Friday in short months, February 29 every year, a last day and no end."""
import datetime
import os
import subprocess
import unittest

from repeat_days import days_of, schedule

SCRIPT = os.path.join(os.environ.get("DOMIVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                      "scripts", "FormatDate.pl")
D = datetime.date


def ask(*args):
    return subprocess.run(["perl", SCRIPT, *args], capture_output=True, text=True, timeout=30, check=True).stdout


def month_days(expression, year, month):
    """The days of one month the script answers for expression, with the arguments the calendar's
    month views pass (base: the year's January, start: the month, end: the next month)."""
    nxt = (year + 1, 1) if month == 12 else (year, month + 1)
    out = ask("ParseDateString", expression, "%d01" % year, "%d%02d" % (year, month), "%d%02d" % nxt)
    stamps = [out[i:i + 16] for i in range(0, len(out), 16)]
    self_check = [s for s in stamps if len(s) != 16 or s[8:] != "00:00:00"]
    assert not self_check, self_check
    days = [D(int(s[:4]), int(s[4:6]), int(s[6:8])) for s in stamps]
    return [d for d in days if (d.year, d.month) == (year, month)]


def script_days(expression, start, end):
    days, y, m = [], start.year, start.month
    while (y, m) <= (end.year, end.month):
        days += [d for d in month_days(expression, y, m) if start <= d <= end]
        y, m = (y + 1, 1) if m == 12 else (y, m + 1)
    return days


class DateScriptRepeatsTest(unittest.TestCase):
    CASES = [
        # (name, rule, first day, last day or None, window)
        ("every day, until a day across a year end", ("daily",), D(2030, 12, 27), D(2031, 1, 4),
         (D(2030, 12, 1), D(2031, 2, 28))),
        ("every 2 weeks on Tue and Thu, no end, across a year end", ("weeks", 2, {1, 3}), D(2030, 12, 17), None,
         (D(2030, 12, 1), D(2032, 3, 31))),
        ("every 3 weeks on Mon, Wed, Sun from a Wednesday", ("weeks", 3, {0, 2, 6}), D(2027, 1, 27), D(2028, 6, 1),
         (D(2027, 1, 1), D(2028, 12, 31))),
        ("every month on the 15th", ("date", 15), D(2027, 1, 20), None, (D(2027, 1, 1), D(2028, 12, 31))),
        ("every month on the 31st: only long months", ("date", 31), D(2027, 1, 31), D(2028, 12, 31),
         (D(2027, 1, 1), D(2028, 12, 31))),
        ("every month on the 2nd Tuesday", ("weekday", 2, 1), D(2027, 1, 12), None, (D(2027, 1, 1), D(2028, 12, 31))),
        ("every month on the last Friday", ("weekday", -1, 4), D(2027, 1, 29), None, (D(2027, 1, 1), D(2028, 12, 31))),
        ("every year on a date", ("yearly",), D(2027, 5, 3), D(2031, 5, 3), (D(2026, 1, 1), D(2032, 12, 31))),
        ("every year on February 29: leap years only", ("yearly",), D(2028, 2, 29), None,
         (D(2028, 1, 1), D(2036, 12, 31))),
    ]

    def test_each_repeat_gives_its_days(self):
        for name, rule, first, until, (start, end) in self.CASES:
            with self.subTest(name):
                expression = schedule(rule, first, until)
                expected = days_of(rule, first, until, start, end)
                self.assertTrue(expected, name)
                self.assertEqual(script_days(expression, start, end), expected, expression)

    def test_yearly_feb_29_only_in_leap_years(self):
        expression = schedule(("yearly",), D(2028, 2, 29))
        self.assertEqual([month_days(expression, y, 2) for y in (2028, 2029, 2030, 2031, 2032)],
                         [[D(2028, 2, 29)], [], [], [], [D(2032, 2, 29)]])

    def test_window_before_the_first_day_or_after_the_last_answers_nothing(self):
        expression = schedule(("daily",), D(2027, 3, 10), D(2027, 3, 12))
        self.assertEqual(month_days(expression, 2027, 2), [])
        self.assertEqual(month_days(expression, 2027, 4), [])
        self.assertEqual(month_days(expression, 2027, 3), [D(2027, 3, 10), D(2027, 3, 11), D(2027, 3, 12)])

    def test_the_texts_people_write_still_work(self):
        # Counted from the base the calendar passes (the year's January), as before.
        self.assertEqual(month_days("every 2 weeks on tuesday", 2027, 1), [D(2027, 1, 12), D(2027, 1, 26)])
        self.assertEqual(len(month_days("every day", 2027, 2)), 28)
        for nonsense in ("0:1*-1:5:0:0:0**2027*x*", "0:0:2*9:0:0:0**20270104*20270104*", "tomorrow and never"):
            with self.subTest(nonsense):
                self.assertEqual(ask("ParseRecur", nonsense, "202701", "202701", "202702"), "")


if __name__ == "__main__":
    unittest.main()
