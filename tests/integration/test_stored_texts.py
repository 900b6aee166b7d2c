"""Texts the family types, stored as given and written safely: a title with control characters or a
byte that is no UTF-8 is kept as it is in the store (its mail carries it byte for byte) while every
XML document of the service holds only characters XML allows, so Python's xmlrpc.client reads the
views; and a title with line breaks and "=" stays inside its quoted-printable lines of the vCalendar
attachment that aiosmtpd receives."""

import base64
import quopri
import unittest
import xmlrpc.client

from domivo_harness import status_of
from test_mail import CAL, MailTestCase, entry, parse

HTML = "handler.Htmlrender"

CONTROLS = "Bad\x01bell\x1b[0m"  # sent by xmlrpc.client as raw bytes
BROKEN = b"caf\xff au lait"  # no UTF-8: sent as raw XML over a socket
REPLACED = {CONTROLS: "Bad\ufffdbell\ufffd[0m", BROKEN: "caf\ufffd au lait"}
LINES = "Tea\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:forged = 1"


def vcalendar(message):
    """The attachment's text and its property lines as (name, value); quoted-printable values are
    joined across their soft line breaks and decoded to bytes."""
    part = list(message.iter_parts())[1]
    text = base64.b64decode(part.get_payload()).decode("ascii")
    lines = text.split("\n")
    props = []
    i = 0
    while i < len(lines):
        name, _, value = lines[i].partition(":")
        i += 1
        if "ENCODING=QUOTED-PRINTABLE" in name:
            while value.endswith("=") and i < len(lines):
                value += "\n" + lines[i]
                i += 1
            value = quopri.decodestring(value.encode("ascii"))
        props.append((name, value))
    return text, props


class StoredTextsTest(MailTestCase):
    def save_raw(self, title_bytes, start="12/4/2026", stime="9:00a"):
        """SaveEvent with the title's bytes placed into the XML as they are."""
        body = xmlrpc.client.dumps((CAL, "SaveEvent", [entry("TITLE-HERE", start, stime=stime), "None"]),
                                   "requestHandler").encode()
        body = body.replace(b"TITLE-HERE", title_bytes, 1)
        reply = self.svc.post(body)
        self.assertEqual(status_of(reply), 200, reply[:200])
        self.assertNotEqual(xmlrpc.client.loads(reply.split(b"\r\n\r\n", 1)[1])[0][0], False, self.svc.log_tail())

    def test_control_characters_and_broken_utf8_are_stored_as_given_and_read_as_u_fffd(self):
        self.mail_settings()
        self.assertNotEqual(self.cal("SaveEvent", entry(CONTROLS, "12/4/2026", stime="9:00a"), "None"), False,
                            self.svc.log_tail())
        self.save_raw(BROKEN)

        month = self.cal("getEventsForMonth", ["ann"], 12, 2026, "all")
        self.assertEqual(sorted(e["EventName"] for e in month["4"]), sorted(REPLACED.values()))
        day = self.cal("getEventsForDate", ["ann"], "4", "12", "2026")
        self.assertEqual(sorted(e["EventName"] for e in day), sorted(REPLACED.values()))
        page = "".join(self.svc.call(HTML, "CalendarDisplay", ["ann"], 12, 2026, "all", ["Ann", "Bob"],
                                     ["red", "blue"], 2, 31, "12/15/2026"))
        popup = "".join(self.svc.call(HTML, "CalendarDisplayPopup", ["ann"], "12/4/2026", "all", ["Ann", "Bob"],
                                      ["red", "blue"], "Friday, December 4"))
        for shown in REPLACED.values():
            self.assertIn(shown[:7], page)  # the month page shows the first characters
            self.assertIn(shown, popup)
        # The whole reply, as bytes, holds no character XML forbids.
        raw = self.svc.post(xmlrpc.client.dumps((CAL, "getEventsForMonth", [["ann"], 12, 2026, "all"]),
                                                "requestHandler"))
        body = raw.split(b"\r\n\r\n", 1)[1]
        self.assertEqual([b for b in (b"\x01", b"\x1b", b"\xff") if b in body], [])
        body.decode("utf-8")

        # The store kept the bytes: the new-entry notices carry them in their attachments.
        for _ in range(2):
            self.cal("startThread")
        summaries = set()
        for message in self.peer.wait_for(2):
            _, props = vcalendar(parse(message))
            summaries.update(value for name, value in props if name == "SUMMARY;ENCODING=QUOTED-PRINTABLE")
        self.assertEqual(summaries, {CONTROLS.encode(), BROKEN})

    def test_title_with_line_breaks_and_equals_stays_in_its_attachment_lines(self):
        self.mail_settings()
        self.cal("startThread")
        # "&#13;": a carriage return that XML's line-end rule keeps.
        self.save_raw(LINES.replace("\r", "&#13;").encode(), start="7/4/2003", stime="10:30a")
        received = self.peer.wait_for(1)
        self.assertEqual(len(received), 1, self.svc.log_tail())
        text, props = vcalendar(parse(received[0]))
        names = [name for name, _ in props]
        self.assertEqual([p for p in props if p[0] == "BEGIN"], [("BEGIN", "VCALENDAR"), ("BEGIN", "VEVENT")])
        self.assertEqual([p for p in props if p[0] == "END"], [("END", "VEVENT"), ("END", "VCALENDAR")])
        self.assertNotIn("SUMMARY", names)
        values = dict(props)
        self.assertEqual(values["SUMMARY;ENCODING=QUOTED-PRINTABLE"], LINES.encode())
        self.assertEqual(values["DESCRIPTION;ENCODING=QUOTED-PRINTABLE"],
                         b"NEW EVENT HAS BEEN ENTERED:10:30a " + LINES.encode())
        self.assertTrue(all(len(line) <= 76 for line in text.split("\n")), text)


if __name__ == "__main__":
    unittest.main()
