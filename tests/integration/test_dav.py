"""The calendar sync routes of the request server, driven by a real CalDAV client (python3-caldav) from
nothing but the service's address, a member name and a sync password, and by raw HTTP for what the
client library hides: the sign-in challenge and its log line, throttled guessing, /.well-known,
OPTIONS, persistent connections and chunked request bodies. The sync passwords themselves through
Python's xmlrpc.client: made, replaced, dropped, kept across a restart, names without regard to case."""

import base64
import calendar as pycalendar
import datetime
import http.client
import os
import re
import socket
import unittest

import caldav
import icalendar

from domivo_harness import HOST, TEST_DAY, FamilyTestCase, wait_until

PROPFIND_PRINCIPAL = (b'<?xml version="1.0"?><x:propfind xmlns:x="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">'
                      b'<x:prop><x:current-user-principal/><c:calendar-home-set/><x:resourcetype/></x:prop>'
                      b'</x:propfind>')


def basic(user, password):
    return "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()


def next_month(day, n=1):
    y, m = day.year, day.month + n
    while m > 12:
        y, m = y + 1, m - 12
    return y, m


def entry(title, tag, start, members=("Ann",), stime="", etime="", end="", days=""):
    """An event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, tag, start, stime, etime, "Hall", list(members), "0", "", "", "", ""]
    values[12:15] = [end, days, ""]
    values[15:25] = [title, 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


class DavTestCase(FamilyTestCase):
    today = TEST_DAY

    def connect(self, source=None):
        conn = http.client.HTTPConnection(HOST, self.svc.port, timeout=30,
                                          source_address=(source, 0) if source else None)
        self.addCleanup(conn.close)
        return conn

    def request(self, method, path, body=None, headers=None, conn=None):
        conn = conn or self.connect()
        conn.request(method, path, body=body, headers=headers or {})
        reply = conn.getresponse()
        return reply, reply.read()

    def propfind(self, path, auth, body=PROPFIND_PRINCIPAL, depth="0", conn=None, source=None):
        headers = {"Depth": depth, "Content-Type": "application/xml"}
        if auth:
            headers["Authorization"] = auth
        return self.request("PROPFIND", path, body, headers, conn or self.connect(source))

    def signs_in(self, user, password):
        reply, _ = self.propfind("/dav/", basic(user, password))
        self.assertIn(reply.status, (207, 401))
        return reply.status == 207


class SyncPasswordTest(DavTestCase):
    def test_new_replace_drop_restart_and_case(self):
        first = self.setup("newSyncPassword", "Ann")
        self.assertRegex(first, r"^[A-Za-z0-9_-]{20,}$")
        self.assertTrue(self.signs_in("Ann", first))
        self.assertTrue(self.signs_in("aNN", first))  # the user name without regard to case

        second = self.setup("newSyncPassword", "ann")  # replaces the first
        self.assertNotEqual(second, first)
        self.assertFalse(self.signs_in("Ann", first))
        self.assertTrue(self.signs_in("ANN", second))
        self.assertFalse(self.signs_in("Bob", second))  # one member's password is not another's

        # Names that are no member answer nothing, and the primary page's password is never one.
        for name in ("Carol", "", "syncPasswords"):
            self.assertIs(self.setup("newSyncPassword", name), False, name)
            self.assertIs(self.setup("dropSyncPassword", name), False, name)
        self.assertFalse(self.signs_in("Ann", "Zq9-hidden-77"))

        self.svc.stop()
        self.svc.start()
        self.assertTrue(self.signs_in("Ann", second))  # kept across a restart

        # No password reaches the store's files or a log.
        self.svc.stop()
        stored = b"".join(open(self.svc.path("data", name), "rb").read()
                          for name in os.listdir(self.svc.path("data")) if name.startswith("domivo.db"))
        for secret in (first, second):
            self.assertFalse(secret.encode() in stored)
            self.assertNotIn(secret, self.svc.app_log())
            self.assertNotIn(secret, self.svc.service_log())
        self.svc.start()

        self.assertEqual(self.setup("dropSyncPassword", "ANN"), 1)
        self.assertFalse(self.signs_in("Ann", second))  # at once
        self.assertEqual(self.setup("dropSyncPassword", "Ann"), 1)  # none left: still 1


class RawHttpTest(DavTestCase):
    def setUp(self):
        super().setUp()
        self.password = self.setup("newSyncPassword", "Ann")
        self.auth = basic("Ann", self.password)

    def test_challenge_and_its_log_line(self):
        cases = [(None, "no credentials"), (basic("Ann", "wrong-password-xyz"), "wrong user or password"),
                 (basic("Nobody", self.password), "wrong user or password")]
        for auth, why in cases:
            reply, _ = self.propfind("/dav/principals/Ann/", auth)
            self.assertEqual(reply.status, 401, auth)
            self.assertRegex(reply.getheader("WWW-Authenticate"), r'^Basic realm="[^"]+"')
            wait_until(lambda: why in self.svc.app_log(), "the refusal line")
        log = self.svc.app_log()
        self.assertIn('sign-in refused ; 127.0.0.1 ; user "Ann" ; wrong user or password', log)
        self.assertNotIn("wrong-password-xyz", log)
        self.assertNotIn(self.password, log)

    def test_guessing_from_one_address_is_slowed_without_holding_others(self):
        statuses = [self.propfind("/dav/", basic("Ann", "guess%d" % i))[0].status for i in range(6)]
        self.assertEqual(statuses[:4], [401] * 4)
        self.assertEqual(statuses[4:], [429, 429])
        reply, _ = self.propfind("/dav/", self.auth)  # even the right password waits its turn
        self.assertEqual(reply.status, 429)
        self.assertGreaterEqual(int(reply.getheader("Retry-After")), 1)
        # Another address is served at once.
        reply, _ = self.propfind("/dav/", self.auth, source="127.0.0.2")
        self.assertEqual(reply.status, 207)
        # Once the address's wait is over, the right password signs in and clears its count.
        wait_until(lambda: self.propfind("/dav/", self.auth)[0].status == 207, "the wait to end")
        self.assertEqual(self.propfind("/dav/", basic("Ann", "again"))[0].status, 401)

    def test_options_and_well_known(self):
        reply, _ = self.request("OPTIONS", "/")
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.getheader("DAV"), "1, 3, calendar-access, addressbook")
        self.assertIn("PROPFIND", reply.getheader("Allow"))
        for path in ("/.well-known/caldav", "/.well-known/carddav"):
            for method in ("GET", "PROPFIND"):
                reply, _ = self.request(method, path, headers={"Authorization": self.auth})
                self.assertIn(reply.status, (301, 308), path)
                self.assertEqual(reply.getheader("Location"), "/dav/principals/Ann/")
                reply, _ = self.request(method, path)
                self.assertEqual((reply.status, reply.getheader("Location")), (301, "/dav/"))

    def test_persistent_connection_and_chunked_body(self):
        conn = self.connect()
        reply, body = self.propfind("/", self.auth, conn=conn)
        self.assertEqual((reply.status, reply.version), (207, 11))
        self.assertIn(b"/dav/principals/Ann/", body)
        sock = conn.sock
        # A second request, its body chunked, on the same connection.
        conn.putrequest("PROPFIND", "/dav/calendars/family/")
        for name, value in (("Authorization", self.auth), ("Depth", "0"), ("Transfer-Encoding", "chunked"),
                            ("Content-Type", "application/xml")):
            conn.putheader(name, value)
        conn.endheaders()
        for piece in (PROPFIND_PRINCIPAL[:30], PROPFIND_PRINCIPAL[30:]):
            conn.send(b"%x\r\n%s\r\n" % (len(piece), piece))
        conn.send(b"0\r\n\r\n")
        reply = conn.getresponse()
        body = reply.read()
        self.assertEqual(reply.status, 207, body)
        self.assertIs(conn.sock, sock)  # not reconnected
        self.assertIn(b"current-user-principal", body)
        # The XML-RPC answers stay as they are: HTTP/1.0, connection closed.
        raw = self.svc.post(b"<?xml version='1.0'?><methodCall><methodName>requestHandler</methodName>"
                            b"<params><param><value>handler.SetupHandler</value></param><param><value>"
                            b"getFeedToken</value></param><param><value><array><data/></array></value></param>"
                            b"</params></methodCall>")
        self.assertTrue(raw.startswith(b"HTTP/1.0 200"), raw[:40])

    def test_malformed_bodies_and_other_members(self):
        for body in (b"<propfind", b"<a>" * 100 + b"</a>" * 100, b"not xml"):
            reply, _ = self.propfind("/dav/", self.auth, body=body)
            self.assertEqual(reply.status, 400, body[:20])
        reply, _ = self.propfind("/dav/principals/Bob/", self.auth)
        self.assertEqual(reply.status, 403)
        reply, _ = self.propfind("/dav/addressbooks/Bob/", self.auth)
        self.assertEqual(reply.status, 403)
        for method, path in (("PUT", "/dav/calendars/family/x.ics"), ("DELETE", "/dav/calendars/family/"),
                             ("MKCALENDAR", "/dav/calendars/other/")):
            reply, _ = self.request(method, path, b"BEGIN:VCALENDAR", {"Authorization": self.auth})
            self.assertEqual(reply.status, 403, method)
        reply, _ = self.request("DELETE", "/dav/calendars/family/none%40domivo.ics", headers={"Authorization": self.auth})
        self.assertEqual(reply.status, 404)
        self.assertEqual(self.propfind("/dav/", self.auth)[0].status, 207)  # still serving


class CalDavClientTest(DavTestCase):
    def test_discovery_listing_and_time_range_match_the_month_view(self):
        (y1, m1), (y2, m2) = next_month(TEST_DAY), next_month(TEST_DAY, 2)
        md = lambda m, d, y: "%02d/%02d/%04d" % (m, d, y)
        last1 = pycalendar.monthrange(y1, m1)[1]
        self.cal("SaveEvent", entry("Dentist", "SimpleEntry", md(m1, 3, y1), stime="9:00a", etime="10:00a"), "None")
        self.cal("SaveEvent", entry("Swim", "RepeatingEntry", md(m1, 1, y1), stime="11:00a", etime="12:00p",
                                    end=md(m1, last1, y1), days="Mon,Wed", members=("Ann", "Bob")), "None")
        self.cal("SaveEvent", entry("Piano", "SimpleEntry", md(m2, 12, y2), members=("Bob",)), "None")
        password = self.setup("newSyncPassword", "bob")

        client = caldav.DAVClient(url=self.svc.url, username="Bob", password=password)
        principal = client.principal()
        self.assertTrue(str(principal.url).endswith("/dav/principals/Bob/"), principal.url)
        calendars = principal.calendars()
        self.assertEqual([c.name for c in calendars], ["Family"])
        family = calendars[0]

        # Every entry once, with the feed's UIDs.
        token = self.setup("getFeedToken")
        feed = icalendar.Calendar.from_ical(self.svc.get("/ical/%s/family.ics" % token).split(b"\r\n\r\n", 1)[1])
        feed_uids = sorted({str(e["UID"]) for e in feed.walk("VEVENT")})
        events = family.events()
        uids = sorted(str(icalendar.Calendar.from_ical(e.data).walk("VEVENT")[0]["UID"]) for e in events)
        self.assertEqual(uids, feed_uids)
        self.assertEqual(len(uids), 3)

        # A time-range search over the first month gives the month view's entries.
        found = family.date_search(datetime.datetime(y1, m1, 1), datetime.datetime(*next_month(
            datetime.date(y1, m1, 1)), 1), expand=False)
        titles = sorted(str(icalendar.Calendar.from_ical(e.data).walk("VEVENT")[0]["SUMMARY"]) for e in found)
        view = self.cal("getEventsForMonth", ["ann", "bob"], m1, y1, "all")
        self.assertEqual(titles, sorted({e["EventName"] for day in view.values() for e in day}))

        # The same range with CALDAV:expand: one instance per day of the month view, in UTC.
        lo, hi = datetime.date(y1, m1, 1), datetime.date(*next_month(datetime.date(y1, m1, 1)), 1)
        span = 'start="%sT000000Z" end="%sT000000Z"' % (lo.strftime("%Y%m%d"), hi.strftime("%Y%m%d"))
        query = ('<C:calendar-query xmlns:C="urn:ietf:params:xml:ns:caldav" xmlns:D="DAV:"><D:prop><C:calendar-data>'
                 '<C:expand %s/></C:calendar-data></D:prop><C:filter><C:comp-filter name="VCALENDAR">'
                 '<C:comp-filter name="VEVENT"><C:time-range %s/></C:comp-filter></C:comp-filter></C:filter>'
                 '</C:calendar-query>' % (span, span))
        reply, body = self.request("REPORT", family.url.path, query.encode(),
                                   {"Authorization": basic("Bob", password), "Depth": "1"})
        self.assertEqual(reply.status, 207)
        got = {}
        for data in re.findall(r"<cal:calendar-data>(.*?)</cal:calendar-data>", body.decode(), re.S):
            for event in icalendar.Calendar.from_ical(data.replace("&#13;", "\r")).walk("VEVENT"):
                self.assertNotIn("RRULE", event)
                start = event.decoded("DTSTART")
                self.assertEqual(start.utcoffset(), datetime.timedelta(0))
                got.setdefault(start.astimezone().day, []).append(str(event["SUMMARY"]))
        self.assertEqual({d: sorted(t) for d, t in got.items()},
                         {int(d): sorted(e["EventName"] for e in day) for d, day in view.items()})

        # Item properties, ETags strong and moving with the content.
        reply, body = self.propfind(family.url.path, basic("Bob", password), depth="1",
                                    body=b'<propfind xmlns="DAV:"><prop><getetag/><getcontenttype/>'
                                         b'<resourcetype/></prop></propfind>')
        self.assertEqual(reply.status, 207)
        text = body.decode()
        self.assertEqual(text.count("text/calendar"), 3)
        etags = re.findall(r"<d:getetag>(&quot;|\")([0-9a-f]+)", text)
        self.assertEqual(len(etags), 4)  # the collection's and each item's
        dentist = [e for e in events if b"Dentist" in e.data.encode()][0]
        reply, before = self.request("GET", dentist.url.path, headers={"Authorization": basic("Bob", password)})
        etag = reply.getheader("ETag")
        self.assertRegex(etag, r'^"[0-9a-f]+"$')
        ident = [e for d in view.values() for e in d if e["EventName"] == "Dentist"][0]["EventID"]
        values = entry("Dentist at noon", "SimpleEntry", md(m1, 3, y1), stime="12:00p", etime="1:00p")
        values[7] = ident
        self.cal("SaveEvent", values, "None")
        reply, after = self.request("GET", dentist.url.path, headers={"Authorization": basic("Bob", password)})
        self.assertEqual(reply.status, 200)
        self.assertNotEqual(reply.getheader("ETag"), etag)
        self.assertIn(b"Dentist at noon", after)

        # A deletion from the client goes through the calendar as a page's would; a stale If-Match
        # changes nothing.
        piano = [e for e in family.events() if b"Piano" in e.data.encode()][0]
        reply, _ = self.request("DELETE", piano.url.path, headers={"Authorization": basic("Bob", password),
                                                                   "If-Match": '"0123"'})
        self.assertEqual(reply.status, 412)
        try:
            piano.delete()
        except Exception:
            print(self.svc.log_tail(30)); raise
        self.assertEqual(self.cal("getEventsForMonth", ["bob"], m2, y2, "all"), {})
        self.assertEqual(len(family.events()), 2)
        reply, _ = self.request("GET", piano.url.path, headers={"Authorization": basic("Bob", password)})
        self.assertEqual(reply.status, 404)


if __name__ == "__main__":
    unittest.main()


def vevent(uid, start, end=None, summary="From the phone", extra=""):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//EN", "BEGIN:VEVENT", "UID:" + uid,
             "DTSTAMP:20260101T000000Z"]
    if start:
        lines.append("DTSTART" + start)
    if end:
        lines.append("DTEND" + end)
    lines += ["SUMMARY:" + summary] + ([extra] if extra else []) + ["END:VEVENT", "END:VCALENDAR", ""]
    return "\r\n".join(lines)


class ReportsTest(DavTestCase):
    def report(self, body, depth="1"):
        return self.request("REPORT", "/dav/calendars/family/", body,
                            {"Authorization": self.auth, "Depth": depth, "Content-Type": "application/xml"})

    def test_multiget_and_sync_collection(self):
        y, m = next_month(TEST_DAY)
        self.cal("SaveEvent", entry("Dentist", "SimpleEntry", "%02d/03/%04d" % (m, y), stime="9:00a"), "None")
        self.auth = basic("Ann", self.setup("newSyncPassword", "Ann"))
        sync = (b'<d:sync-collection xmlns:d="DAV:"><d:sync-token>%s</d:sync-token><d:sync-level>1</d:sync-level>'
                b'<d:prop><d:getetag/></d:prop></d:sync-collection>')
        reply, body = self.report(sync % b"")
        self.assertEqual(reply.status, 207)
        hrefs = re.findall(rb"<d:href>([^<]+)</d:href>", body)
        token = re.search(rb"<d:sync-token>([^<]+)</d:sync-token>", body).group(1)
        self.assertEqual(len(hrefs), 1)

        # Multiget with a prefix of the client's own and one address that names nothing.
        multiget = (b'<C:calendar-multiget xmlns:C="urn:ietf:params:xml:ns:caldav" xmlns:D="DAV:"><D:prop><D:getetag/>'
                    b'<C:calendar-data/></D:prop><D:href>%s</D:href><D:href>/dav/calendars/family/none.ics</D:href>'
                    b'</C:calendar-multiget>' % hrefs[0])
        reply, body = self.report(multiget)
        self.assertEqual(reply.status, 207)
        text = body.decode()
        self.assertIn("SUMMARY:Dentist", text)
        self.assertRegex(text, r"none\.ics</d:href><d:status>HTTP/1.1 404")

        # The current token: nothing changed. After a change, the old token is refused and a full sync
        # from an empty token shows the change.
        reply, body = self.report(sync % token)
        self.assertEqual((reply.status, re.findall(rb"<d:response>", body)), (207, []))
        self.cal("SaveEvent", entry("Piano", "SimpleEntry", "%02d/04/%04d" % (m, y)), "None")
        reply, body = self.report(sync % token)
        self.assertEqual(reply.status, 403)
        self.assertIn(b"valid-sync-token", body)
        reply, body = self.report(sync % b"")
        self.assertEqual(len(re.findall(rb"<d:response>", body)), 2)
        self.assertNotEqual(re.search(rb"<d:sync-token>([^<]+)</d:sync-token>", body).group(1), token)


class CalDavWritesTest(DavTestCase):
    def setUp(self):
        super().setUp()
        self.password = self.setup("newSyncPassword", "Bob")
        self.auth = basic("Bob", self.password)
        self.year, self.month_no = next_month(TEST_DAY)

    def family(self):
        client = caldav.DAVClient(url=self.svc.url, username="Bob", password=self.password)
        return client.principal().calendars()[0]

    def month(self):
        """The month view as {day: [(title, start, end, members)]}."""
        view = self.cal("getEventsForMonth", ["ann", "bob"], self.month_no, self.year, "all")
        return {int(d): sorted((e["EventName"], e["StartTime"], e["EndTime"], tuple(sorted(m.lower() for m in e["UsersArray"])))
                               for e in entries) for d, entries in view.items()}

    def day(self, d, time="090000"):
        return "%04d%02d%02dT%s" % (self.year, self.month_no, d, time)

    def test_create_change_and_delete_from_a_client(self):
        family = self.family()
        created = family.save_event(vevent("phone-1@example.org", ":" + self.day(3), ":" + self.day(3, "103000"),
                                           "Dentist, from the phone",
                                           "ATTENDEE;CN=Ann:mailto:ann@example.org\r\nLOCATION:Clinic"))
        self.assertEqual(self.month(), {3: [("Dentist, from the phone", "9:00a", "10:30a", ("ann", "bob"))]})
        # The client finds it at its own address under its own UID, also after a restart.
        self.svc.stop()
        self.svc.start()
        family = self.family()
        events = family.events()
        self.assertEqual([e.url.path for e in events], [created.url.path])
        ical = icalendar.Calendar.from_ical(events[0].data)
        event = ical.walk("VEVENT")[0]
        self.assertEqual((str(event["UID"]), str(event["LOCATION"])), ("phone-1@example.org", "Clinic"))

        # Changed on the phone: another title, another day and time; the members stay.
        events[0].data = vevent("phone-1@example.org", ":" + self.day(5, "140000"), ":" + self.day(5, "150000"),
                                "Dentist, moved")
        events[0].save()
        self.assertEqual(self.month(), {5: [("Dentist, moved", "2:00p", "3:00p", ("ann", "bob"))]})
        self.assertEqual([e.url.path for e in family.events()], [created.url.path])

        # A UTC time is the household's wall-clock time.
        utc = datetime.datetime(self.year, self.month_no, 8, 16, 0, tzinfo=datetime.timezone.utc)
        local = utc.astimezone()
        family.save_event(vevent("phone-2@example.org", ":" + utc.strftime("%Y%m%dT%H%M%SZ"), summary="Call"))
        calls = [e for d in self.month().values() for e in d if e[0] == "Call"]
        self.assertEqual([c[1] for c in calls], [local.strftime("%-I:%M") + ("a" if local.hour < 12 else "p")])

        for e in family.events():
            e.delete()
        self.assertEqual(self.month(), {})
        self.assertEqual(family.events(), [])

    def test_weekly_repeat_with_cancelled_days_both_ways(self):
        family = self.family()
        y, m = self.year, self.month_no
        last = pycalendar.monthrange(y, m)[1]
        mondays = [d for d in range(1, last + 1) if datetime.date(y, m, d).weekday() == 0]
        wednesdays = [d for d in range(mondays[0], last + 1) if datetime.date(y, m, d).weekday() == 2]
        rule = "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=%04d%02d%02dT235959" % (y, m, last)
        exdate = "EXDATE:" + self.day(wednesdays[0])
        created = family.save_event(vevent("swim@example.org", ":" + self.day(mondays[0]),
                                           ":" + self.day(mondays[0], "100000"), "Swim", rule + "\r\n" + exdate))
        swim = ("Swim", "9:00a", "10:00a", ("bob",))
        expected = {d: [swim] for d in sorted(mondays + wednesdays[1:])}
        self.assertEqual(self.month(), expected)
        events = family.events()
        self.assertEqual([e.url.path for e in events], [created.url.path])
        read = icalendar.Calendar.from_ical(events[0].data).walk("VEVENT")[0]
        self.assertEqual(str(read["UID"]), "swim@example.org")
        self.assertIn("RRULE", read)

        # Changed on the phone: a new title and one more cancelled day. The calendar replaces the entry;
        # the client's address and UID stay.
        events[0].data = vevent("swim@example.org", ":" + self.day(mondays[0]), ":" + self.day(mondays[0], "100000"),
                                "Swimming", rule + "\r\n" + exdate + "\r\nEXDATE:" + self.day(mondays[1]))
        events[0].save()
        expected = {d: [("Swimming",) + swim[1:]] for d in sorted(mondays + wednesdays[1:]) if d != mondays[1]}
        self.assertEqual(self.month(), expected)
        events = family.events()
        self.assertEqual([e.url.path for e in events], [created.url.path])
        self.assertIn("swim@example.org", events[0].data)

        # A cancelled day dropped on the phone would restore it: refused, nothing changes.
        reply, answer = self.request("PUT", created.url.path, vevent(
            "swim@example.org", ":" + self.day(mondays[0]), ":" + self.day(mondays[0], "100000"), "Swimming",
            rule + "\r\n" + exdate).encode(), {"Authorization": self.auth, "Content-Type": "text/calendar"})
        self.assertEqual(reply.status, 403)
        self.assertIn(b"valid-calendar-object-resource", answer)
        self.assertEqual(self.month(), expected)

    def test_what_the_records_cannot_hold_is_refused_and_changes_nothing(self):
        self.cal("SaveEvent", entry("Swim", "SimpleEntry", "%02d/10/%04d" % (self.month_no, self.year),
                                    stime="9:00a"), "None")
        before = self.month()
        path = "/dav/calendars/family/refused.ics"
        cases = [
            (vevent("r1", ":" + self.day(4), extra="RRULE:FREQ=MONTHLY;BYMONTHDAY=4"), 403,
             b"valid-calendar-object-resource"),
            (vevent("r2", ";VALUE=DATE:%04d%02d04" % (self.year, self.month_no), extra="BEGIN:VALARM\r\n"
             "ACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:x\r\nEND:VALARM"), 403,
             b"valid-calendar-object-resource"),
            (vevent("r3", None), 403, b"valid-calendar-object-resource"),  # no DTSTART
            (vevent("r4", ":" + self.day(4), ":" + self.day(6)), 403, b"valid-calendar-object-resource"),
            (vevent("r5", ":" + self.day(4), extra="DESCRIPTION:bring the card"), 403,
             b"valid-calendar-object-resource"),
            ("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nSUMMARY:x\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", 403,
             b"supported-calendar-component"),
            ("this is not iCalendar\r\n", 400, b"valid-calendar-data"),
        ]
        for body, status, element in cases:
            reply, answer = self.request("PUT", path, body.encode(), {"Authorization": self.auth,
                                                                      "Content-Type": "text/calendar"})
            self.assertEqual(reply.status, status, body)
            self.assertIn(element, answer)
        reply, answer = self.request("PUT", path, vevent("r6", ":" + self.day(4)).encode(),
                                     {"Authorization": self.auth, "Content-Type": "text/plain"})
        self.assertEqual(reply.status, 403)
        self.assertIn(b"supported-calendar-data", answer)
        # A second resource with a UID already in the calendar, and a stale If-Match.
        swim = self.family().events()[0]
        uid = str(icalendar.Calendar.from_ical(swim.data).walk("VEVENT")[0]["UID"])
        reply, answer = self.request("PUT", path, vevent(uid, ":" + self.day(4)).encode(),
                                     {"Authorization": self.auth, "Content-Type": "text/calendar"})
        self.assertEqual(reply.status, 403)
        self.assertIn(b"no-uid-conflict", answer)
        reply, _ = self.request("PUT", swim.url.path, vevent(uid, ":" + self.day(4)).encode(),
                                {"Authorization": self.auth, "Content-Type": "text/calendar", "If-Match": '"0"'})
        self.assertEqual(reply.status, 412)
        self.assertEqual(self.month(), before)
