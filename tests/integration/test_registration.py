"""The calendar handler's messaging registration, screen notification queue and client value through
Python's XML-RPC client against the running service, and what of them survives a restart."""

import os
import unittest

from domivo_harness import DomivoService, RegistrationServer

CAL = "handler.CalendarHandler"
PASSWORD = "Jb0t-hidden-5521"
DETAILS = ["login", "node", "guid-1", "Boston", 2]  # as saved: identifier before location
ANSWER = ["login", "node", "Boston", "guid-1", 2]  # as answered: location before identifier


def cal(svc, method, *args):
    return svc.call(CAL, method, *args)


def files_holding(folder, text):
    """The files below folder, other than the configuration file that gives it, that contain text."""
    found = []
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                if text.encode() in f.read() and name != "conf.txt":
                    found.append(os.path.relpath(path, folder))
    return found


class RegistrationTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService(conf={"jbotPassword": PASSWORD}).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)

    def call(self, method, *args):
        return self.svc.call(CAL, method, *args)

    def test_fresh_store_answers(self):
        self.assertEqual(self.call("getregisterdetails"), "null")
        self.assertEqual(self.call("notificationStatus"), 0)
        self.assertEqual(self.call("getcsFlag"), "false")
        # Nothing is answered as false.
        self.assertIs(self.call("getNewReminders"), False)
        self.assertEqual(self.call("resetNewReminders"), "Notification Reset")

    def test_registration_round_trip_flag_and_reset(self):
        self.assertEqual(self.call("saveregisterdetails", DETAILS), 1)
        self.assertEqual(self.call("getregisterdetails"), ANSWER)

        self.assertEqual(self.call("saveregisterdetails", [" setflag ", 1]), 1)
        self.assertEqual(self.call("getregisterdetails"), ANSWER[:4] + [1])

        self.assertIs(self.call("resetregisterdetails"), False)
        self.assertEqual(self.call("getregisterdetails"), ["", "", "", "", 0])

        # The messaging password was stored, but never in clear: not in the store file, the key
        # file, the logs or the process output.
        self.assertEqual(files_holding(self.svc.workdir, PASSWORD), [])

    def test_short_registration_is_refused_and_changes_nothing(self):
        self.assertIs(self.call("saveregisterdetails", ["login", "node"]), False)
        self.assertIn("Inside  saveregisterdetails() of CalendarHandler..",
                      self.svc.service_log())
        self.assertEqual(self.call("getregisterdetails"), "null")

    def test_notifications_are_shown_one_at_a_time_in_order(self):
        first, second = {"k1": "first message"}, {"k2": "second message"}
        steps = [
            ("showNewReminder", ["k1", "first message"], 1, 1),
            ("showNewReminder", ["k2", "second message"], 1, 2),
            ("getNewReminders", [], first, 2),
            ("getNewReminders", [], first, 2),
            ("resetNewReminders", [], "Notification Reset", 1),
            ("getNewReminders", [], second, 1),
        ]
        for method, args, answer, status in steps:
            with self.subTest(method=method, args=args):
                self.assertEqual(self.call(method, *args), answer)
                self.assertEqual(self.call("notificationStatus"), status)

    def test_client_value_is_answered_unchanged(self):
        for value in (7, "text", [1, "two"], {"a": [True]}):
            with self.subTest(value=value):
                self.assertEqual(self.call("setcsFlag", value), "true")
                self.assertEqual(self.call("getcsFlag"), value)


class RestartTest(unittest.TestCase):
    def test_answers_persist_across_a_restart_and_feed_the_start_up_exchange(self):
        first = DomivoService(conf={"jbotPassword": PASSWORD})
        self.addCleanup(first.cleanup)
        first.start()
        self.assertEqual(cal(first, "saveregisterdetails", DETAILS), 1)
        cal(first, "showNewReminder", "k1", "first message")
        cal(first, "showNewReminder", "k2", "second message")
        self.assertEqual(cal(first, "getNewReminders"), {"k1": "first message"})
        self.assertEqual(cal(first, "setcsFlag", [3, "x"]), "true")
        self.assertEqual(first.stop(), 0)

        with RegistrationServer("127.0.0.1/home") as reg:
            second = DomivoService(conf={"jbotPassword": PASSWORD, "registrationServerUrl": reg.base_url},
                                   workdir=first.workdir)
            self.addCleanup(second.stop)
            second.start()
            # The start-up exchange sent what the client saved, in the answer order.
            self.assertEqual(reg.calls, [ANSWER])
            self.assertEqual(cal(second, "getregisterdetails"), ANSWER)
            self.assertEqual(cal(second, "notificationStatus"), 2)
            self.assertEqual(cal(second, "getNewReminders"), {"k1": "first message"})
            self.assertEqual(cal(second, "getcsFlag"), [3, "x"])
            self.assertEqual(second.stop(), 0)
        self.assertEqual(files_holding(first.workdir, PASSWORD), [])


if __name__ == "__main__":
    unittest.main()
