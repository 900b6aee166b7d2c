"""The daily digest end to end: the running service mails each member the family's day through a real
SMTP server (aiosmtpd), with the day's appointments, repeating entries and list items, a list item
saved the way the Lists page saved it (an empty start time) among them; an appointment whose start
time is no time is left out with a line in the application log."""

import base64
import unittest

from test_mail import MailTestCase, parse


def values(title, tag, day, stime=" ", days=""):
    """An event value array as the browser pages send it; a repeating entry runs on `day` alone."""
    v = [""] * 25
    v[0:12] = [title, tag, day, stime, "", "", ["ann"], "0", "note", "", "", ""]
    v[12:15] = [day, days, ""]
    v[15:25] = ["", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return v


class DigestTest(MailTestCase):
    def test_digest_holds_the_repeating_entries_and_list_items_of_the_day(self):
        today = self.svc.today
        day = "%d/%d/%d" % (today.month, today.day, today.year)
        weekday = today.strftime("%a")
        # Saved before the mail settings exist, so they send no notices.
        for v in (values("Dentist", "SimpleEntry", day, stime="9:00a"),
                  values("Swim", "RepeatingEntry", day, stime="4:00p", days=weekday)):
            self.assertNotEqual(self.cal("SaveEvent", v, "None"), False, self.svc.log_tail())
        self.cal("SaveEvent", values("Tea", "SimpleEntry", day, stime="3.30pm"), "None")
        tea = next(e["EventID"] for e in self.cal("getEventsForDate", ["ann"], today.day, today.month, today.year)
                   if e["EventName"] == "Tea")
        milk = ["Milk", "", "ListMakerItem", ["Ann"], "0", "", "0", "0", "0", "0", "0", 0, "Groceries", "", "",
                day, day, "", 1, "", "", "0", ""]
        self.assertNotEqual(self.cal("saveListEvent", milk, -1), False, self.svc.log_tail())

        self.mail_settings(digest="yes")
        self.cal("startThread")
        self.cal("remindermail", "dailyview", "")
        received = self.peer.wait_for(2)
        self.assertEqual(sorted(m["rcpt_tos"][0] for m in received), ["ann@example.org", "bob@example.org"],
                         self.svc.log_tail())
        for message in received:
            digest = parse(message)
            text, attachment = digest.iter_parts()
            lines = [line for line in text.get_content().replace("\r\n", "\n").split("\n") if line]
            self.assertEqual(lines, ["Ann", "Milk", "Dentist scheduled at 9:00a", "Swim scheduled at 4:00p"],
                             message["rcpt_tos"])
            vcs = base64.b64decode(attachment.get_payload()).decode()
            self.assertEqual(vcs.count("BEGIN:VEVENT"), 3)
        # Tea's start time is no time the calendar part can hold: left out of both digests, with a line.
        self.assertEqual(self.svc.app_log().count("error : daily digest left out entry %s : ValueError ==> "
                                                  % tea), 2, self.svc.log_tail())


if __name__ == "__main__":
    unittest.main()
