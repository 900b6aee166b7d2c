"""A newcomer's first start, with the real service: scripts/run.sh announcing the web app's address once
the port listens, the application log of a fresh installation, and change notices that reach a real
SMTP server (aiosmtpd) without any client calling "startThread"."""

import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from domivo_harness import CAL, HOST, SETUP, TEST_DAY, DomivoService, FamilyTestCase, free_port, service_binary
from smtp_peer import SmtpPeer

LAYOUT = "handler.HtmlLayoutMgr"
SOURCE_DIR = os.environ.get("DOMIVO_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NOTE = "the service is serving on port "
ALL_DAYS = ["M", "Tu", "W", "Th", "F", "Sa", "Su"]


def wait_until(condition, timeout=10.0):
    """condition()'s first true answer, or its last answer after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.05)


def entry(title, start, members=("ann",)):
    """An appointment's event value array as the browser pages send it."""
    values = [""] * 25
    values[0:12] = [title, "SimpleEntry", start, "10:30a", "11:00a", "", list(members), "0", "note", "", "", ""]
    values[15:25] = [title + " item", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


class MailSenderAtStartTest(FamilyTestCase):
    # From noon on: inside Ann's mail time, the window strictly inside 12:00a-11:59p.
    today = TEST_DAY

    def setUp(self):
        self.peer = SmtpPeer().start()
        self.addCleanup(self.peer.stop)
        self.start_family()

    def test_saved_entry_notice_arrives_with_no_client_starting_a_sender(self):
        server = "127.0.0.1:%d" % self.peer.port
        self.assertEqual(self.setup("saveServerInfo", "mailpage", [{
            "UserName": "Ann", "mailadd": "ann@example.org", "phoneNo": "", "phoneProvidermail": "",
            "sendemail": "yes", "sendsms": "no", "mailtimeval": [ALL_DAYS, ["12:00a", "11:59p"]],
            "senttimeval": [ALL_DAYS, ["12:00a", "11:59p"]]}]), "mailpage")
        self.assertEqual(self.setup("saveRemindersInfo", "reminderpage", [{
            "UserName": "Ann", "sendChanges": "yes", "sendChangesSMS": "no", "servername": server,
            "smtpuname": "", "smtppassw": "", "sendCalView": "no", "userCal": "0"}]), "reminderpage")
        self.assertNotEqual(self.cal("SaveEvent", entry("Dentist", "7/4/2003"), "None"), False, self.svc.log_tail())
        received = self.peer.wait_for(1)
        self.assertEqual([m["rcpt_tos"] for m in received], [["ann@example.org"]], self.svc.log_tail())
        self.assertIn("Subject: Dentist, scheduled for 7/4/2003", received[0]["data"])
        self.assertIn("Thread started", self.svc.service_log())


class FreshInstallationLogTest(unittest.TestCase):
    def start(self, **kwargs):
        svc = DomivoService(**kwargs)
        self.addCleanup(svc.cleanup)
        svc.start()
        self.addCleanup(svc.stop)
        return svc

    def test_one_line_after_the_start_up_errors_says_the_service_serves(self):
        cases = [
            ({}, ["RuntimeError ==> no registration is stored",
                  "An Error Occured in the Constructor of DVRequestHandler With Inner Try.. Catch"]),
            # A file without its last fixed key: the copy stops there and no exchange is tried.
            ({"installDir": None}, ["KeyError ==> installDir",
                                    "An Error Occured in the Constructor of DVRequestHandler With Main Try.. Catch"]),
        ]
        for conf, design_lines in cases:
            with self.subTest(conf=conf):
                svc = self.start(conf=conf)
                self.assertTrue(wait_until(lambda: NOTE in svc.app_log()), svc.log_tail())
                # The web app's household check before the household is set up.
                self.assertIs(svc.call(LAYOUT, "getFamilyUsers"), False)
                self.assertIs(svc.call(LAYOUT, "getFamilyUsers"), False)
                log = svc.app_log()
                note = log.index(NOTE)
                for line in design_lines:
                    self.assertLess(log.index(line), note, log)
                self.assertGreater(log.index("KeyError ==> Family"), note, log)
                self.assertEqual(log.count(NOTE), 1, log)
                line = next(l for l in log.splitlines() if NOTE in l)
                self.assertIn(NOTE + "%d ; a fresh installation (no registration is stored)" % svc.port, line)
                self.assertIn('"KeyError ==> Family"', line)
                svc.stop()

    def test_no_such_line_once_a_registration_is_stored(self):
        svc = self.start()
        self.assertEqual(svc.call(CAL, "saveregisterdetails", ["login", "node", "guid-1", "Boston", 2]), 1)
        svc.stop()
        again = self.start(workdir=svc.workdir)
        # Serving has begun once a request is answered; the line would have come before.
        self.assertEqual(again.call(CAL, "testMethod"), "Hello..............")
        self.assertNotIn("no registration is stored", again.app_log().split("Before Domivo Server")[-1])
        self.assertEqual(again.app_log().count(NOTE), 1)  # the first run's only


class RunScriptTest(unittest.TestCase):
    """scripts/run.sh itself, in a copy of the checkout whose set-up and build steps are stand-ins and
    whose build/domivo is the real executable."""

    def setUp(self):
        self.checkout = tempfile.mkdtemp(prefix="domivo_run_")
        self.addCleanup(shutil.rmtree, self.checkout, True)
        os.makedirs(os.path.join(self.checkout, "scripts"))
        os.makedirs(os.path.join(self.checkout, "build"))
        shutil.copy(os.path.join(SOURCE_DIR, "scripts", "run.sh"), os.path.join(self.checkout, "scripts"))
        for stand_in in ("setup.sh", "build.sh"):
            path = os.path.join(self.checkout, "scripts", stand_in)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(path, 0o755)
        os.symlink(service_binary(), os.path.join(self.checkout, "build", "domivo"))
        self.process = None

    def tearDown(self):
        self.end_script()

    def end_script(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process = None

    def write_conf(self, name):
        """A complete configuration file with free ports, written into the checkout; its request port."""
        svc = DomivoService(workdir=self.checkout)
        svc._prepare()  # writes conf.txt with free ports
        os.replace(svc.conf_path, os.path.join(self.checkout, name))
        return svc.port

    def run_script(self, env_conf=None):
        env = dict(os.environ)
        env.pop("DOMIVO_CONF", None)
        env.pop("NOTIFY_SOCKET", None)
        if env_conf is not None:
            env["DOMIVO_CONF"] = env_conf
        self.process = subprocess.Popen([os.path.join(self.checkout, "scripts", "run.sh")], cwd="/",
                                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def read_until(self, text, timeout=20.0):
        """The script's output up to the line holding text (or all of it at its end or timeout)."""
        seen = b""
        deadline = time.monotonic() + timeout
        while text.encode() not in seen and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            seen += chunk
        return seen.decode(errors="replace")

    def test_prints_the_address_once_the_configured_port_listens(self):
        cases = [("conf.txt", None),  # conf.txt in the checkout, its working directory
                 ("other.conf", "other.conf")]  # DOMIVO_CONF, relative to it
        for name, env_conf in cases:
            with self.subTest(conf=name):
                port = self.write_conf(name)
                self.run_script(env_conf)
                address = "http://localhost:%d/app/" % port
                output = self.read_until(address)
                self.assertIn(address, output)
                # The port listens when the address is printed.
                socket.create_connection((HOST, port), timeout=2).close()
                self.process.send_signal(signal.SIGTERM)
                self.assertEqual(self.process.wait(timeout=20), 0)
                self.end_script()
                os.remove(os.path.join(self.checkout, name))

    def test_port_in_use_is_named_and_nothing_is_announced(self):
        port = self.write_conf("conf.txt")
        with socket.socket() as taken:
            taken.bind((HOST, port))
            taken.listen()
            self.run_script()
            output = self.read_until("never printed")
            self.assertEqual(self.process.wait(timeout=20), 1)
        self.assertIn("port %d is already in use" % port, output)
        self.assertNotIn("http://localhost", output)


if __name__ == "__main__":
    unittest.main()
