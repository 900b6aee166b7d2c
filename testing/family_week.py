"""A real week of a family's records for the web app's tests, seeded through Python's XML-RPC client
with the calls the set-up and day pages make.

    seed_week(svc, datetime.date(2030, 3, 11))

gives the running service four members with their colours (one a light green) and display counts, a
weekly chore of the activity page through the Monday's month, a birthday on the Thursday, and the
week's entries: a shared appointment with a long title on the Monday, a weekly entry with a long title
from the week before to two months on, an item of the Errands list and a tracked item of the Chores
list all week. A test adds its own records with save_entry (odd titles the week must carry: quotes,
markup, emoji), or passes entries of its own instead of the week's.

WeekPageTest is the frame of a browser test of such a week: one headless chromium for the class and a
fresh service for each test, both living on the class's day (today)."""

import datetime
import unittest

from browser import DESKTOP, app_url, console_errors, resize, start_browser
from domivo_harness import CAL, SETUP, DomivoService, primary_page

FAMILY = ["Ann", "Bob", "Cleo", "Dan"]
COLOURS = {"Ann": "#c03030", "Bob": "#2060c0", "Cleo": "#2e9e40", "Dan": "#d07010"}

CONFERENCE = "Parent-teacher conference with Ms. Alvarez about the science fair"
SWIMMING = "Swimming lessons at the community pool"
CHORE = "Take out the recycling"
BIRTHDAY = "Gran's 80th birthday"


def slash(day, pad=True):
    """A date as the service's forms write it: 03/04/2030 (pad) or 3/4/2030."""
    return ("%02d/%02d/%d" if pad else "%d/%d/%d") % (day.month, day.day, day.year)


def entry_values(title, tag, start, members, stime=" ", etime="", end="", days="", category="", track=0):
    """The event value array the day page's form sends (start and end as the form writes them)."""
    v = [""] * 25
    v[0:12] = [title, tag, start, stime, etime, "", list(members), "0", "", "", "", ""]
    v[12:15] = [end, days, ""]
    v[15:25] = [title, track, 0, 0, 0, "0", 1, category, "", ""]
    return v


def checked(svc, handler, method, *args):
    """The service's answer to a call, which must not be False (the service refused it)."""
    answer = svc.call(handler, method, *args)
    if answer is False:
        raise AssertionError("%s refused: %s" % (method, svc.log_tail()))
    return answer


def save_entry(svc, title, tag, start, members, **fields):
    """Saves an entry as the day page's form does; start (and end) may be dates or form texts."""
    if isinstance(fields.get("end"), datetime.date):
        fields["end"] = slash(fields["end"])
    if isinstance(start, datetime.date):
        start = slash(start)
    return checked(svc, CAL, "SaveEvent", entry_values(title, tag, start, members, **fields), "None")


def month_start(day, months=0):
    """The first of the month of day, or of the month that many months later."""
    years, month = divmod(day.month - 1 + months, 12)
    return datetime.date(day.year + years, month + 1, 1)


def week_entries(monday):
    """(title, tag, start, members, fields) of the week's own entries."""
    day = lambda n: monday + datetime.timedelta(days=n)
    return [
        (CONFERENCE, "SimpleEntry", day(0), ["Ann", "Bob"], {"stime": "9:30a", "etime": "10:15a"}),
        (SWIMMING, "RepeatingEntry", day(-7), ["Cleo"],
         {"stime": "4:30p", "etime": "5:30p", "end": month_start(monday, 3) - datetime.timedelta(days=1), "days": "Mon,Wed"}),
        ("Buy a present for Gran", "ListMakerItem", day(2), ["Ann"], {"end": day(2), "category": "Errands"}),
        ("Water the plants", "ListMakerItem", day(0), ["Bob"], {"end": day(6), "category": "Chores", "track": 1}),
    ]


def seed_family(svc, family=FAMILY, shown=("5", "15", "3")):
    """The family and each member's colour and display counts (see seed_week)."""
    checked(svc, SETUP, "savePrimaryInfo", "familyinfo", primary_page(family))
    checked(svc, SETUP, "savePreferenceInfo", "preferences",
            [{"UserName": n, "urlh": n.lower() + ".gif", "color": COLOURS[n], "wirelessno": "",
              "noEntcw": shown[0], "noChr": shown[1], "noEntow": shown[2]} for n in family])


def seed_week(svc, monday, family=FAMILY, shown=("5", "15", "3"), chore_owner="Dan", entries=None):
    """Seeds the week of monday (see the module's text). shown: each member's entries per month cell,
    chores and entries per day of the week page; entries: the week's entries (default week_entries)."""
    assert monday.weekday() == 0, monday
    seed_family(svc, family, shown)
    first = month_start(monday)
    month_end = month_start(monday, 1) - datetime.timedelta(days=1)
    chore = {"StartDate": slash(first, pad=False), "StartTime": "7:00p", "EndDate": slash(month_end, pad=False),
             "EndTime": "", "UserName": chore_owner, "EventDesc": CHORE, "FreeFormSchedule": "", "FreeText": "",
             "DayOfWeek": "Thu"}
    checked(svc, SETUP, "saveActivityInfo", "activity",
            [{"UserName": n, "activityarr": {}, "chorearr": {"0": chore} if n == chore_owner else {}}
             for n in family])
    thursday = slash(monday + datetime.timedelta(days=3), pad=False)
    gran = {"StartDate": thursday, "StartTime": "", "EndDate": thursday, "EndTime": "", "UserName": family[0],
            "EventDesc": BIRTHDAY, "FreeFormSchedule": "", "FreeText": "", "DayOfWeek": ""}
    checked(svc, SETUP, "saveBirthdayInfo", "birthdays",
            [{"UserName": "birthdays", "reminder": 0, "usersArray": family, "activityarr": {"0": gran}}])
    for title, tag, start, members, fields in (week_entries(monday) if entries is None else entries):
        save_entry(svc, title, tag, start, members, **fields)


class WeekPageTest(unittest.TestCase):
    """Each test gets a fresh service with its week (the class's seed_week), and the class's browser at
    desktop size on a page of that service's origin with its storage cleared and its console log read.
    today: the day the service's clock and the page's clock start at noon of (None: the system's)."""
    today = None

    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser(*DESKTOP, today=cls.today)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.svc = DomivoService(today=self.today).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.seed_week()
        resize(self.driver, DESKTOP)
        self.open("")  # a page of this service's origin, so that its storage can be cleared
        self.driver.execute_script("localStorage.clear(); sessionStorage.clear()")
        console_errors(self.driver)  # the log starts here

    def seed_week(self):
        raise NotImplementedError

    def call(self, handler, method, *args):
        answer = self.svc.call(handler, method, *args)
        self.assertNotEqual(answer, False, "%s: %s" % (method, self.svc.log_tail()))
        return answer

    def open(self, route):
        self.driver.get(app_url(self.svc, route))
