"""The HTML pages through Python's XML-RPC client against the running service: the month page (cell
classes, the number of entries a cell shows, the cut of each entry, the member colours, escaping of
the family's texts), the print page, the pieces of a long page, the day popup and quick-edit popup,
the day planner, the layout rows, the member rows and the weather box. The month page and the day
planner are also rendered in headless chromium and kept as pictures.

The pages are read back with Python's html.parser; whole pages are never compared, only the pieces
whose exact text is the point."""

import html
import os
import shutil
import subprocess
import tempfile
import unittest
from html.parser import HTMLParser

from domivo_harness import DomivoService, primary_page

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
HTML = "handler.Htmlrender"
LAYOUT = "handler.HtmlLayoutMgr"

FAMILY = ["Ann", "Bob", "Cy", "Dee"]
COLOURS = ["red", "#00aa00", "blue", "orange"]
EVERYONE = [n.lower() for n in FAMILY]

# December 2026 starts on a Tuesday (stDay 2) and has 31 days; "today" is Tuesday the 15th, in row 2
# (days 13 to 19).
TODAY = "12/15/2026"
EVIL = "<script>alert(1)</script> & co"


def entry(title, tag, start, members=("ann",), stime=" ", etime="", end="", days="", freeform=""):
    """An event value array as the browser pages send it (a single blank is "no time")."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, etime, "", list(members), "0", "note", "", "", ""]
    values[12:15] = [end, days, freeform]
    values[15:25] = [title + " item", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


def list_item(title, list_name, date, members=("Ann",), track="0", carry="0", holiday="0", reminder="0",
              details="", task="0", stime=" ", etime=""):
    """A list item value array with every position."""
    return [title, title + " notes", "ListMakerItem", list(members), "0", "", track, carry, "0", holiday, reminder,
            1, list_name, stime, etime, date, date, "", 1, "kitchen", details, task, ""]


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children, self.text = tag, dict(attrs), parent, [], ""

    def all(self, tag=None, **attrs):
        for child in self.children:
            if (tag is None or child.tag == tag) and all(child.attrs.get(k) == v for k, v in attrs.items()):
                yield child
            yield from child.all(tag, **attrs)

    def full_text(self):
        return self.text + "".join(c.full_text() for c in self.children)


class TreeParser(HTMLParser):
    """A small element tree; void elements (input, br, img) have no children."""
    VOID = {"input", "br", "img"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("root", [], None)
        self.cur = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.cur)
        self.cur.children.append(node)
        if tag not in self.VOID:
            self.cur = node

    def handle_endtag(self, tag):
        n = self.cur
        while n is not None and n.tag != tag:
            n = n.parent
        if n is not None and n.parent is not None:
            self.cur = n.parent

    def handle_data(self, data):
        self.cur.text += data


def parse(text):
    p = TreeParser()
    p.feed(text)
    p.close()
    return p.root


class Cell:
    def __init__(self, td):
        self.cls = td.attrs.get("class")
        number = list(td.all("td", id="date"))
        self.day = int(number[0].full_text()) if number else None
        activity = list(td.all("td", id="activity"))
        self.fonts = [(f.attrs.get("class"), f.attrs.get("style"), f.attrs.get("size"), f.full_text())
                      for f in activity[0].all("font")] if activity else []
        self.texts = [f[3] for f in self.fonts if f[3] != "..."]
        self.more = any(f[3] == "..." for f in self.fonts)


def grid(pieces):
    """The month page as rows of cells."""
    root = parse("".join(pieces))
    rows = [r for r in root.all("tr") if r.attrs.get("class") == "daysrow"]
    return rows, [[Cell(td) for td in r.children if td.tag == "td"] for r in rows]


class HtmlPagesTestCase(unittest.TestCase):
    """One service per test with a family of four; Ann's preferences show 5, 15 and 3."""

    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(FAMILY)), "familyinfo")

    def save(self, values):
        ident = self.svc.call(CAL, "SaveEvent", values, "None")
        self.assertNotEqual(ident, False, self.svc.log_tail())
        return ident

    def save_preferences(self, counts=("5", "15", "3")):
        rows = [{"UserName": n, "urlh": n.lower() + ".gif", "color": c, "wirelessno": "",
                 "noEntcw": counts[0], "noChr": counts[1], "noEntow": counts[2]} for n, c in zip(FAMILY, COLOURS)]
        self.assertEqual(self.svc.call(SETUP, "savePreferenceInfo", "preferences", rows), "preferences")

    def month_page(self, selection, curr=TODAY, month=12, year=2026, st_day=2, days=31):
        pieces = self.svc.call(HTML, "CalendarDisplay", list(selection), month, year, "all", FAMILY, COLOURS,
                               st_day, days, curr)
        self.assertIsInstance(pieces, list, self.svc.log_tail())
        return pieces


class MonthPageTest(HtmlPagesTestCase):
    def fill_month(self):
        self.save_preferences()
        for h in range(7):  # in today's row, after today
            self.save(entry("Busy%d" % h, "SimpleEntry", "12/16/2026", stime="%d:00a" % (h + 1)))
        for h in range(3):  # an earlier week
            self.save(entry("Past%d" % h, "SimpleEntry", "12/08/2026", stime="%d:00p" % (h + 1)))
        for h in range(3):  # a later week: exactly the limit
            self.save(entry("Later%d" % h, "SimpleEntry", "12/22/2026", stime="%d:00p" % (h + 1)))
        self.save(entry("Soccer practice", "SimpleEntry", "12/23/2026", stime="9:30a"))
        self.save(entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon"))
        self.save(entry(EVIL, "SimpleEntry", "12/28/2026"))
        self.save(entry("Family dinner", "SimpleEntry", "12/29/2026", members=("ann", "bob")))
        self.save(entry("Piano", "SimpleEntry", "12/30/2026", members=("dee",)))
        ids = self.svc.call(CAL, "saveListEventArr", [list_item("Winter break", "Holidays", "12/24/2026", holiday="1")],
                            ["Holidays", "hol", "days", "", "Public", "", "", "No", "No"])
        self.assertEqual(len(ids), 1, self.svc.log_tail())

    def test_grid_classes_limits_cut_and_escaping(self):
        self.fill_month()
        rows, cells = grid(self.month_page(EVERYONE))
        self.assertEqual(len(rows), 5)
        self.assertEqual([r.attrs.get("height") for r in rows], [None, None, "30%", None, None])
        self.assertTrue(all(len(r) == 7 for r in cells))
        by_day = {c.day: c for r in cells for c in r if c.day}
        self.assertEqual(sorted(by_day), list(range(1, 32)))

        # Classes: two blank cells before the 1st are past, today is selected, the two after the 31st
        # are plain weekday/weekend cells.
        self.assertEqual([c.cls for c in cells[0][:2]], ["prevDate", "prevDate"])
        self.assertEqual([c.day for c in cells[4][5:]], [None, None])
        self.assertEqual([c.cls for c in cells[4][5:]], ["day", "weekend"])
        for day, cell in by_day.items():
            col = (day + 1) % 7
            want = "selected" if day == 15 else "prevDate" if day < 15 else "weekend" if col in (0, 6) else "day"
            self.assertEqual(cell.cls, want, day)

        # Limits: today's week 5 and "...", a past week 2 and "...", a later week its 3 in full.
        self.assertEqual(by_day[16].texts, ["%d:00a - Busy%d" % (h + 1, h) for h in range(5)])
        self.assertTrue(by_day[16].more)
        self.assertEqual(len(by_day[8].texts), 2)
        self.assertTrue(by_day[8].more)
        self.assertEqual(len(by_day[22].texts), 3)
        self.assertFalse(by_day[22].more)

        # The cut after trimming keeps the blank; the repeat shows on every Monday.
        self.assertEqual(by_day[23].texts, ["9:30a - Soccer "])
        self.assertEqual([d for d, c in by_day.items() if "Swim" in c.texts], [7, 14, 21, 28])

        # The holiday list item: class only; the entry titled with markup shows as typed, cut to 15.
        self.assertEqual([(f[0], f[1]) for f in by_day[24].fonts], [("calHoliday", None)])
        self.assertIn(EVIL[:15], by_day[28].texts)
        page = "".join(self.month_page(EVERYONE))
        self.assertNotIn("<script>", page)
        self.assertEqual(len(list(parse(page).all("script"))), 0)

    def test_member_colours_with_two_of_four_and_with_everyone(self):
        self.fill_month()
        _, cells = grid(self.month_page(EVERYONE))
        by_day = {c.day: c for r in cells for c in r if c.day}
        self.assertEqual(by_day[30].fonts, [("calDefUserData", "color:orange", None, "Piano")])
        self.assertEqual(by_day[29].fonts, [("calDefUserData", None, None, "Family dinner")])  # shared: no colour
        self.assertEqual(by_day[23].fonts[0][1], "color:red")

        _, cells = grid(self.month_page(["bob", "dee"]))
        by_day = {c.day: c for r in cells for c in r if c.day}
        # Ann's own entries are not selected; Dee's entry takes the first selected member's colour.
        self.assertEqual(by_day[30].fonts, [("calDefUserData", "color:#00aa00", None, "Piano")])
        self.assertEqual(by_day[29].fonts, [("calDefUserData", None, None, "Family dinner")])
        self.assertEqual(by_day[23].texts, [])

    def test_exact_cell_markup_and_first_day_of_month(self):
        self.save(entry("Dentist", "SimpleEntry", "12/01/2026", stime="9a"))
        page = "".join(self.month_page(["ann"], curr="12/1/2026"))
        self.assertTrue(page.startswith('<table height=100% width=100% cellspacing=1><thead><tr class="daynames" '
                                        'height=30><th class ="weekend">Sunday</th><th class = "name">Monday</th>'))
        # On the 1st, the blank cells before it are selected too.
        self.assertIn('<tr class="daysrow" height=30%><td id="Main" class="selected" style="border:1px solid" nowrap>'
                      '<table id=events border="0" width="100%" height="100%" cellpadding="0" cellspacing="0" '
                      'tableLayout="auto" onclick=getSeldate("") ><tr><td></td></tr></table></td>', page)
        self.assertIn('onclick=getSeldate("12/1/2026") ><tr ><td id="activity" height="50" width="70%" valign="top" >'
                      '<font class="calDefUserData" style=color:red>9:00a - Dentist</font><br></td>'
                      '<td id="date" class="daynumber" valign="top">1</td></tr></table></td>', page)

    def test_four_and_six_rows(self):
        _, cells = grid(self.month_page(["ann"], curr="3/1/2026", month=2, year=2026, st_day=0, days=28))
        self.assertEqual(len(cells), 4)
        _, cells = grid(self.month_page(["ann"], curr="3/1/2026", month=8, year=2026, st_day=6, days=31))
        self.assertEqual(len(cells), 6)
        self.assertEqual(cells[5][1].day, 31)

    def test_unreadable_arguments_answer_nothing(self):
        for args in ([["ann"], 13, 2026, "all", FAMILY, COLOURS, 2, 31, TODAY],
                     [["ann"], "Dec", 2026, "all", FAMILY, COLOURS, 2, 31, TODAY],
                     [["ann"], 12, "20x6", "all", FAMILY, COLOURS, 2, 31, TODAY],
                     ["ann", 12, 2026, "all", FAMILY, COLOURS, 2, 31, TODAY],
                     [["ann"], 12, 2026, "all", FAMILY, COLOURS, "x", 31, TODAY]):
            self.assertIs(self.svc.proxy().requestHandler(HTML, "CalendarDisplay", args), False, args)
        self.assertIn("error :    class   Htmlrender;method    CalendarDisplay", self.svc.app_log())


class PrintAndPiecesTest(HtmlPagesTestCase):
    def test_print_page_shows_everything_in_pieces_of_4095_characters(self):
        title = "Caf\u00e9 \u00fcber-long entry name with \u20ac and more text to fill the page"
        for day in range(1, 29):
            for h in range(3):
                self.save(entry("%s %d" % (title, h), "SimpleEntry", "12/%02d/2026" % day, stime="%d:00a" % (h + 1)))
        pieces = self.svc.call(HTML, "CalendarPrint", ["ann"], "12", "2026", "all", 2, "31", FAMILY, COLOURS)
        self.assertIsInstance(pieces, list, self.svc.log_tail())
        self.assertGreaterEqual(len(pieces), 3)
        self.assertTrue(all(len(p) == 4095 for p in pieces[:-1]), [len(p) for p in pieces])
        self.assertLessEqual(len(pieces[-1]), 4095)
        page = "".join(pieces)
        self.assertTrue(page.startswith('<table height=100% width=100% cellspacing=2 cellpadding=2  style="border:1px '
                                        'solid #000"><tr  height=30 ><td style="border:1px solid #000">Sunday</td>'))
        _, cells = grid(pieces)
        by_day = {c.day: c for r in cells for c in r if c.day}
        self.assertEqual(by_day[4].texts, ["%d:00a - %s %d" % (h + 1, title, h) for h in range(3)])
        self.assertFalse(any(c.more for c in by_day.values()))
        self.assertEqual({f[2] for c in by_day.values() for f in c.fonts}, {"-1"})
        self.assertEqual({c.cls for r in cells for c in r}, {"selected"})


class PopupsTest(HtmlPagesTestCase):
    def popup(self, vdate, selection=("ann",)):
        pieces = self.svc.call(HTML, "CalendarDisplayPopup", list(selection), vdate, "all", FAMILY, COLOURS,
                               "Wednesday, December 16")
        self.assertIsInstance(pieces, list, self.svc.log_tail())
        return parse("".join(pieces))

    def test_day_popup_rows_and_buttons(self):
        self.save(entry("Dentist", "SimpleEntry", "12/16/2026", stime="9a", etime="10a"))
        self.save(entry(EVIL, "SimpleEntry", "12/16/2026"))
        root = self.popup("12/16/2026")
        rows = [r for r in root.all("tr") if r.attrs.get("class") == "PopLink"]
        self.assertEqual([r.attrs["name"] for r in rows], ["0", "1"])
        self.assertEqual([r.full_text().strip() for r in rows], [EVIL, "9:00a - 10:00aDentist"])
        buttons = [i.attrs["value"] for i in root.all("input", type="button")]
        self.assertEqual(buttons, ["Quick Edit", "Close", "Cheat Sheet", "Day View"])
        self.assertEqual(next(root.all("input", id="eventSize")).attrs["value"], "2")

        empty = self.popup("12/17/2026")
        self.assertEqual([i.attrs["value"] for i in empty.all("input", type="button")], ["Close", "Cheat Sheet", "Day View"])
        self.assertEqual(next(empty.all("input", id="eventSize")).attrs["value"], "0")
        self.assertIs(self.svc.proxy().requestHandler(HTML, "CalendarDisplayPopup",
                                                      [["ann"], "12/40/2026", "all", FAMILY, COLOURS, "x"]), False)

    def test_quick_edit_lines(self):
        ids = self.svc.call(CAL, "saveListEventArr",
                            [list_item("Bins", "Chores", "12/16/2026", track="1", reminder="1", details="Blue bin",
                                       stime="9:00a")],
                            ["Chores", "ch", "house", "", "Public", "", "", "No", "No"])
        self.assertEqual(len(ids), 1, self.svc.log_tail())
        self.save(entry("Yoga", "SimpleEntry", "12/16/2026", members=("ann", "bob"), stime="6p", etime="7p"))
        text, shown = self.svc.call(HTML, "CalendarDisplayEditPopup", ["ann", "bob"], "12/16/2026", "all", "Wed")
        root = parse(text)
        lines = [i.attrs["value"] for i in root.all("input", type="text")]
        self.assertEqual(lines, ["Bins,9:00a,ann|ch\\r,t++Blue bin++", "Yoga,6:00p-7:00p,ann;bob"])
        self.assertEqual([i.attrs["value"] for i in root.all("input") if i.attrs.get("id", "").startswith("Eventlen")],
                         [str(len(v)) for v in lines])
        self.assertEqual([e["EventName"] for e in shown], ["Bins", "Yoga"])
        for members, day in (("ann", "12/16/2026"), (["ann"], "16/12/2026")):
            self.assertIs(self.svc.proxy().requestHandler(HTML, "CalendarDisplayEditPopup",
                                                          [members, day, "all", "Wed"]), False)


class DayPlannerTest(HtmlPagesTestCase):
    def test_checkable_items_tasks_and_tomorrow(self):
        self.save(entry("Dentist & X-ray", "SimpleEntry", "12/15/2026", stime="9a"))
        milk, laundry, eggs, plumber, bread = self.svc.call(
            CAL, "saveListEventArr",
            [list_item("Milk", "Shop", "12/15/2026", track="1"),
             list_item("Laundry", "Shop", "12/15/2026", members=("Ann", "Bob"), track="1"),
             list_item("Eggs", "Shop", "12/15/2026", track="1"),
             list_item("Call plumber", "Shop", "12/15/2026", task="1"),
             list_item("Bread", "Shop", "12/16/2026", track="1")],
            ["Shop", "sh", "food", "", "Public", "", "", "No", "No"])
        for ident in (milk, laundry):  # completed today by Ann only
            self.assertEqual(self.svc.call(CAL, "setChoreCompleted", ident, TODAY, "ann", TODAY), 1)

        def planner(selection):
            answer = self.svc.call(HTML, "getDayPlannerDisplay", [list(selection), "15", "12", "2026"],
                                   [list(selection), "16", "12", "2026"], FAMILY, COLOURS)
            self.assertIsInstance(answer, dict, self.svc.log_tail())
            return answer

        def boxes(markup):
            return {i.attrs["id"]: "checked" in i.attrs for i in parse(markup).all("input")}

        answer = planner(["ann"])
        self.assertEqual(boxes(answer["0"]), {milk: True, laundry: True, eggs: False})
        self.assertIn('<input type = checkbox checked name =check', answer["0"])
        texts = parse(answer["0"]).full_text().replace("\xa0", " ")
        self.assertIn("Dentist & X-ray", texts)
        self.assertNotIn("Call plumber", texts)
        self.assertEqual([t["EventName"] for t in answer["2"]], ["Call plumber"])
        self.assertEqual(boxes(answer["1"]), {})  # tomorrow never has check boxes
        self.assertIn("Bread", parse(answer["1"]).full_text())

        # Both selected: Laundry was completed by Ann only, so its box is open.
        both = planner(["ann", "bob"])["0"]
        self.assertFalse(boxes(both)[laundry])
        self.assertIn('id=%s onclick=setCompleted(this,",ann,bob")' % laundry, both)

        self.assertIs(self.svc.proxy().requestHandler(HTML, "getDayPlannerDisplay",
                                                      [[["ann"], "15", "13", "2026"], [["ann"], "16", "12", "2026"],
                                                       FAMILY, COLOURS]), False)


class LayoutManagerTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService()
        self.addCleanup(self.svc.cleanup)

    def test_layout_rows_member_rows_and_weather_box(self):
        self.svc.write_file("prefs/htmllayout800.xml",
                            "<Panels><Panel><id>cal</id><width>100</width><height>50%</height><zindex>1</zindex>"
                            "<left>0</left><top>0</top><src>c.htm</src></Panel></Panels>"
                            "<!-- only the first Panels counts -->")
        self.svc.write_file("prefs/htmllayout640.xml",
                            "<Layout><Panels><Panel><id>a</id><width>1</width><height>2</height><zindex>3</zindex>"
                            "<left>4</left><top>5</top><src>a.htm</src></Panel></Panels><Panels><Panel><id>b</id>"
                            "</Panel></Panels></Layout>")
        self.svc.start()
        self.addCleanup(self.svc.stop)
        call = lambda *a: self.svc.call(LAYOUT, *a)  # noqa: E731

        self.assertEqual(call("getLayoutAttributes", "800"), [["cal", "100", "50%", "1", "0", "0", "c.htm"]])
        self.assertEqual(call("getLayoutAttributes", "640"), [["a", "1", "2", "3", "4", "5", "a.htm"]])
        bundled = call("getLayoutAttributes", "1024")  # no file: the bundled default
        self.assertGreater(len(bundled), 2)
        self.assertTrue(all(len(row) == 7 for row in bundled))
        self.assertEqual(len(call("getLayoutAttributes", "1280")), len(bundled))
        for missing in ("1600", "../prefs/htmllayout1024", ""):
            self.assertIs(self.svc.proxy().requestHandler(LAYOUT, "getLayoutAttributes", [missing]), False, missing)
        self.assertIn("error :    class   HtmlLayoutMgr;method    getLayoutAttributes", self.svc.app_log())

        # Weather: the bundled default answers before any weather file exists.
        topic, next_period, markup = call("getDisplayPanel", "weather", "")
        self.assertEqual((topic, next_period), ("weather", "Tonight"))
        self.assertIn("<center>CURRENTLY<br>", markup)
        self.svc.write_file("prefs/weather.xml",
                            "<data><weather><forecast><period>Mon</period><periodCondition>Snow &amp; ice"
                            "</periodCondition><periodHi/><periodLo>20</periodLo><periodImage>m.gif</periodImage>"
                            "<periodText>Cold.</periodText></forecast><forecast><period>Tue</period><periodCondition>"
                            "Sun</periodCondition><periodHi>40</periodHi><periodLo>30</periodLo><periodImage>t.gif"
                            "</periodImage><periodText>Warmer.</periodText></forecast><current><Condition>Fog"
                            "</Condition><Visibility>1</Visibility><FeelsLike>28</FeelsLike></current></weather></data>")
        topic, next_period, markup = call("getDisplayPanel", "weather", "")
        self.assertEqual(next_period, "Tue")
        self.assertIn("<font style='font-size: 10pt'>Snow &amp; ice</font><br><font style='font-size: 12pt'><br>20"
                      "</font>", markup)
        self.assertIn("<center>Mon<img src='m.gif' width='80'></center>", markup)
        self.assertEqual(call("getDisplayPanel", "weather", "Tue")[1], "Tue")
        self.assertIs(self.svc.proxy().requestHandler(LAYOUT, "getDisplayPanel", ["traffic", ""]), False)

        # Member rows in the household's order.
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Cy", "Ann", "Bob"])),
                         "familyinfo")
        rows = call("getFamilyUsers")
        self.assertEqual(len(rows), 3)
        self.assertEqual([r[3] for r in rows], ["cy.gif", "ann.gif", "bob.gif"])


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class RenderedPagesTest(HtmlPagesTestCase):
    """Wraps the month page and the day planner in a minimal page and renders it in headless chromium;
    the picture is kept under the build folder's test-artifacts/."""

    def test_month_page_and_planner_render(self):
        self.save(entry("Dentist", "SimpleEntry", "12/16/2026", stime="9a"))
        self.save(entry("Swim", "RepeatingEntry", "12/01/2026", end="12/31/2026", days="Mon,Wed"))
        self.save(entry(EVIL, "SimpleEntry", "12/18/2026"))
        self.save(entry("Dishes", "Chore", "12/15/2026", end="12/16/2026", days="Mon,Tue,Wed,Thu,Fri,Sat,Sun"))
        month = "".join(self.month_page(EVERYONE))
        planner = self.svc.call(HTML, "getDayPlannerDisplay", [["ann"], "15", "12", "2026"],
                                [["ann"], "16", "12", "2026"], FAMILY, COLOURS)
        page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
                ".prevDate{background:#eee}.selected{background:#ffd}.weekend{background:#eef}"
                ".calHoliday{color:maroon}td{font:11px sans-serif}</style>"
                "<script>var ran=0;function getSeldate(d){}function setCompleted(){}function showPop(){}</script>"
                "</head><body><div style='width:900px;height:560px'>%s</div><div style='width:600px'>%s%s</div>"
                "</body></html>") % (month, planner["0"], planner["1"])
        out_dir = os.path.join(os.environ.get("DOMIVO_BINARY_DIR", tempfile.gettempdir()), "test-artifacts")
        os.makedirs(out_dir, exist_ok=True)
        source = self.svc.write_file("pages.html", page)
        picture = os.path.join(out_dir, "html_month_and_planner.png")
        if os.path.exists(picture):
            os.remove(picture)
        profile = tempfile.mkdtemp(prefix="domivo_chromium_")
        self.addCleanup(shutil.rmtree, profile, True)
        base = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile]
        shot = subprocess.run(base + ["--window-size=1000,1000", "--screenshot=" + picture, "file://" + source],
                              capture_output=True, timeout=120)
        self.assertEqual(shot.returncode, 0, shot.stderr[-2000:])
        with open(picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertGreater(os.path.getsize(picture), 5000)
        # The browser's own document: the grid is there, the entry titled with markup is text.
        dom = subprocess.run(base + ["--dump-dom", "file://" + source], capture_output=True, timeout=120)
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        tree = parse(dom.stdout.decode())
        self.assertEqual(len([td for td in tree.all("td") if td.attrs.get("id") == "Main"]), 35)
        self.assertEqual(len(list(tree.all("script"))), 1)
        self.assertIn(html.escape(EVIL[:15], quote=False), dom.stdout.decode())


if __name__ == "__main__":
    unittest.main()
