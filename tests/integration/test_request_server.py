"""The request server end to end: the real service process, Python's xmlrpc.client and raw sockets."""

import email.utils
import os
import re
import socket
import time
import unittest
import xmlrpc.client

from domivo_harness import HOST, DomivoService, RegistrationServer, seed_store, status_of

CAL = "handler.CalendarHandler"


def fault_of(call):
    try:
        call()
    except xmlrpc.client.Fault as f:
        return f
    raise AssertionError("no fault")


class RequestServerTest(unittest.TestCase):
    """One service for the read-only checks."""

    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService()
        svc = cls.svc
        svc.write_file("ui/images/a.gif", b"GIF89a\x00\x01\xff")
        svc.write_file("home/jane/Pictures/My Trip/p.jpg", b"\xff\xd8jpeg")
        svc.write_file("home/jane/Pictures/notes.txt", b"private")
        svc.write_file("home/jane/Pictures/.trash/old.jpg", b"\xff\xd8old")
        svc.write_file("home/jane/Documents/bank.jpg", b"\xff\xd8bank")
        svc.write_file("home/jane/.cache/thumb.jpg", b"\xff\xd8thumb")
        os.symlink("../Documents/bank.jpg", svc.path("home/jane/Pictures/bank.jpg"))
        os.symlink(".trash/old.jpg", svc.path("home/jane/Pictures/old.jpg"))
        svc.start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()
        cls.svc.cleanup()

    def test_test_method(self):
        self.assertEqual(self.svc.call(CAL, "testMethod"), "Hello..............")

    def test_unknown_calendar_method_answers_false(self):
        self.assertIs(self.svc.call(CAL, "noSuchMethod"), False)

    def test_handler_names_outside_the_table_are_refused(self):
        for name in ("os", "handler.calendarhandler", "handler.CalendarHandler ", "", "handler"):
            with self.subTest(name=name):
                f = fault_of(lambda: self.svc.call(name, "testMethod"))
                self.assertEqual(f.faultCode, 1)
                self.assertIn(":", f.faultString)
        # The service keeps serving.
        self.assertEqual(self.svc.call(CAL, "testMethod"), "Hello..............")

    def test_wrong_parameter_count_is_a_fault(self):
        proxy = self.svc.proxy()
        for params in ((), (CAL,), (CAL, "testMethod"), (CAL, "testMethod", [], [])):
            with self.subTest(count=len(params)):
                f = fault_of(lambda: proxy.requestHandler(*params))
                self.assertEqual(f.faultCode, 1)
                self.assertTrue(f.faultString.startswith("TypeError:"), f.faultString)

    def test_unknown_xmlrpc_method(self):
        f = fault_of(lambda: self.svc.proxy().somethingElse(1))
        self.assertEqual((f.faultCode, f.faultString), (1, 'method "somethingElse" is not supported'))

    def test_garbage_body_is_500(self):
        reply = self.svc.post(b"this is not xml")
        self.assertEqual(status_of(reply), 500)
        self.assertEqual(reply.split(b"\r\n\r\n", 1)[1], b"")

    def test_picture_reply_is_raw(self):
        before = time.time()
        reply = self.svc.get("/userImg/a.gif")
        m = re.match(rb"HTTP/1\.0 200 OK\r\nDate: ([^\r]*)\r\n\r\n", reply)
        self.assertIsNotNone(m, reply[:80])
        self.assertEqual(reply[m.end():], b"GIF89a\x00\x01\xff")
        date = m.group(1).decode()
        self.assertTrue(date.endswith(" GMT"), date)
        self.assertAlmostEqual(email.utils.parsedate_to_datetime(date).timestamp(), before, delta=120)
        self.assertEqual(self.svc.get("/weatherImg/a.gif")[m.end():], b"GIF89a\x00\x01\xff")

    def test_photo_panel_decodes_and_serves_only_pictures_of_the_picture_folders(self):
        reply = self.svc.get("/photoPanel/jane/Pictures/My%20Trip/p.jpg")
        self.assertEqual(status_of(reply), 200)
        self.assertTrue(reply.endswith(b"\r\n\r\n\xff\xd8jpeg"))
        for target in ("/photoPanel/jane/Pictures/notes.txt", "/photoPanel/jane/Documents/bank.jpg",
                       "/photoPanel/jane/Pictures/bank.jpg", "/photoPanel/jane/Pictures/../Documents/bank.jpg",
                       "/photoPanel/jane/Pictures/.trash/old.jpg", "/photoPanel/jane/Pictures/old.jpg",
                       "/photoPanel/jane/.cache/thumb.jpg", "/photoPanel/jane/%2Ecache/thumb.jpg"):
            with self.subTest(target=target):
                self.assertEqual(status_of(self.svc.get(target)), 403)

    def test_refused_paths_are_403_without_body(self):
        for target in ("/userImg/../conf.txt", "/index.html", "/userImg/missing.gif", "/userImg/",
                       "/photoPanel/../conf.txt", "/photoPanel/%2e%2e/conf.txt", "/weatherImg/../../etc/passwd"):
            with self.subTest(target=target):
                reply = self.svc.get(target)
                self.assertEqual(status_of(reply), 403)
                self.assertEqual(reply.split(b"\r\n\r\n", 1)[1], b"")

    def test_silent_client_does_not_block_another(self):
        silent = socket.create_connection((HOST, self.svc.port))
        try:
            silent.sendall(b"POST / HTTP/1.0\r\nContent-Length: 1000\r\n\r\n<?xml")
            self.assertEqual(self.svc.call(CAL, "testMethod"), "Hello..............")
            # Answered while the silent connection was still open: the server did not wait it out.
            silent.setblocking(False)
            with self.assertRaises(BlockingIOError):
                silent.recv(1)
        finally:
            silent.close()

    def test_oversized_body_is_refused_and_service_keeps_serving(self):
        body = b"<?xml version='1.0'?><methodCall><methodName>requestHandler</methodName><params>" + \
            b"<param><value><string>" + b"x" * (9 * 1024 * 1024) + b"</string></value></param></params></methodCall>"
        try:
            reply = self.svc.post(body)
            self.assertIn(status_of(reply), (400, 413))
        except (ConnectionResetError, BrokenPipeError):
            pass  # refused before the whole body was sent
        self.assertEqual(self.svc.call(CAL, "testMethod"), "Hello..............")

    def test_listens_on_the_configured_port(self):
        self.assertNotEqual(self.svc.port, 8778)
        self.assertEqual(self.svc.call(CAL, "testMethod"), "Hello..............")
        self.assertIn("Main: running......", self.svc.service_log())


def wait_for(predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class StartUpTest(unittest.TestCase):

    def test_registration_exchange_sends_the_five_values_in_order(self):
        with RegistrationServer("jabber.example.test/home") as reg:
            svc = DomivoService(conf={"registrationServerUrl": reg.base_url})
            try:
                seed_store(svc.path("data/domivo.db"), regLoginName="login", regJabberId="node",
                           regGuid="guid-1", regLocation="Boston", flag=3)
                svc.start()
                self.assertEqual(reg.calls, [["login", "node", "Boston", "guid-1", 3]])
                self.assertTrue(wait_for(lambda: "DB has been packed successfully..  " in svc.app_log()),
                                svc.app_log())
                log = svc.app_log()
                lines = ["Before Domivo Server Initialization ", "Server is Initialized ",
                         "Calender details is accured from getRegisterdetails Method",
                         "After getJabberHost is Called", "jabber.example.test/home",
                         "After setJabberName is Called", "Thread Started after setJabberName is called"]
                positions = [log.find(line) for line in lines]
                self.assertNotIn(-1, positions, log)
                self.assertEqual(positions, sorted(positions), log)
                self.assertLess(log.index("After setJabberName is Called"), log.index("DB Pack started..."))
                self.assertLess(log.index("DB Pack started..."), log.index("DB has been packed successfully..  "))
                self.assertEqual(svc.call(CAL, "getregisterdetails"), ["login", "node", "Boston", "guid-1", 3])
                # Stopping does not wait for the 4-hour pack interval or the messaging start-up delay.
                self.assertEqual(svc.stop(timeout=15), 0)
            finally:
                svc.cleanup()

    def test_without_registration_no_exchange_and_service_serves(self):
        with RegistrationServer("unused") as reg:
            with DomivoService(conf={"registrationServerUrl": reg.base_url}) as svc:
                self.assertEqual(svc.call(CAL, "getregisterdetails"), "null")
                self.assertEqual(reg.calls, [])
                log = svc.app_log()
                self.assertIn("An Error Occured in the Constructor of DVRequestHandler With Inner Try.. Catch", log)
                self.assertNotIn("DB Pack started...", log)

    def test_missing_key_is_logged_and_service_serves_on_file_port(self):
        # installDir is the last fixed key: without it every other value (the port too) is taken.
        with DomivoService(conf={"installDir": None}) as svc:
            self.assertEqual(svc.call(CAL, "testMethod"), "Hello..............")
            log = svc.app_log()
            self.assertIn("KeyError ==> ", log)
            self.assertIn("An Error Occured in the Constructor of DVRequestHandler With Main Try.. Catch", log)

    def test_sigterm_stops_with_main_ending(self):
        svc = DomivoService()
        try:
            svc.start()
            self.assertEqual(svc.stop(timeout=15), 0)
            log = svc.service_log()
            for line in ("Main: initializing....", "Main: running......", "Main: ending"):
                self.assertIn(line, log)
            self.assertLess(log.index("Main: running......"), log.index("Main: ending"))
        finally:
            svc.cleanup()

    def test_port_in_use_is_reported_in_service_log1(self):
        blocker = socket.socket()
        blocker.bind((HOST, 0))
        blocker.listen(1)
        port = blocker.getsockname()[1]
        svc = DomivoService(conf={"httpsrvPort": port})
        try:
            self.assertEqual(svc.run_until_exit(timeout=30), 0)
            log = svc.service_log()
            self.assertIn(" Run\n", log)
            self.assertIn("IOError ==> ", log)
            self.assertIn("IOError ==> ", svc.read_text("ServiceLog1.txt"))
        finally:
            blocker.close()
            svc.cleanup()

    def test_unopenable_service_log_fails_initialize(self):
        svc = DomivoService()
        try:
            os.makedirs(svc.service_log_path)  # a directory where the log file should be
            self.assertEqual(svc.run_until_exit(timeout=30), 1)
            self.assertFalse(os.path.exists(svc.path("ServiceLog1.txt")))
        finally:
            svc.cleanup()


    def test_initialize_takes_exactly_the_service_log_path(self):
        for args in ([], ["service.log", "extra"]):
            with self.subTest(args=args):
                svc = DomivoService()
                try:
                    report = []
                    self.assertEqual(svc.run_until_exit(timeout=20, args=args, report=report), 1)
                    self.assertIn("Exception calling Initialize method.", report[0])
                    self.assertIn("TypeError: Initialize() takes exactly 1 argument (%d given)" % len(args),
                                  report[0])
                    self.assertFalse(os.path.exists(svc.path("service.log")))  # nothing was started
                finally:
                    svc.cleanup()

    def test_unopenable_application_log_fails_with_exit_status_1(self):
        svc = DomivoService()
        try:
            os.makedirs(svc.path("log.txt"))  # a directory where the application log should be
            # The host's report goes to the system log: standard error is the service log by then.
            self.assertEqual(svc.run_until_exit(timeout=30), 1)
            self.assertIn("Main: running......", svc.service_log())
            self.assertFalse(os.path.exists(svc.path("ServiceLog1.txt")))  # not taken as a failure of serving
        finally:
            svc.cleanup()


if __name__ == "__main__":
    unittest.main()
