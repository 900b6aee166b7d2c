"""Slow and idle clients never hold the request server.

The real service on loopback, with hostile clients started by the test (testing/hostile_clients.py):
clients that ask for a 20 MB picture and never read it, slowloris clients that never finish their
header block, idle connections from a host outside allowedClients (127.0.0.2), each alone and all at
once. Meanwhile an allowed client (Python's xmlrpc.client) must get testMethod and a month view
answered promptly, and the service's memory must stay small. The latency figures are the benchmark's
(bench/slow_clients_bench.py: a few milliseconds at the 99th percentile); the bound here is far above
them but below what a refused host's idle connections used to cost every call (2 to 3 s; the other
loads cost 20 to 30 s).
"""

import socket
import time
import unittest
import xmlrpc.client

from domivo_harness import CAL, HOST, SETUP, DomivoService, primary_page, status_of
from hostile_clients import HostilePeers, raise_descriptor_limit

PICTURE = "/photoPanel/jane/Pictures/big.jpg"
PICTURE_BYTES = 20 * 1024 * 1024
REFUSED_HOST = "127.0.0.2"
PROMPT_S = 1.5          # an allowed call must be answered within this
CALL_TIMEOUT_S = 15.0   # beyond this a call counts as hung
MEMORY_CAP_MB = 200

LOADS = [
    ("64 clients that never read a 20 MB picture", {"non_readers": 64}),
    ("300 slowloris clients", {"slowloris": 300}),
    ("600 idle connections from a refused host", {"refused_idle": 600}),
    ("all of them at once", {"non_readers": 64, "slowloris": 300, "refused_idle": 600}),
]


class _Transport(xmlrpc.client.Transport):
    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = CALL_TIMEOUT_S
        return conn


def memory_mb(pid):
    """VmRSS and VmHWM of a process, in MB."""
    found = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                found[key] = int(value.split()[0]) / 1024.0
    return found["VmRSS"], found["VmHWM"]


class SlowClientsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raise_descriptor_limit()  # before the service starts, so that it inherits the limit as well
        cls.svc = DomivoService(conf={"allowedClients": "127.0.0.1,::1"})
        try:
            # A sparse file: 20 MB to read and send, none of it on the disk.
            with open(cls.svc.write_file(PICTURE.replace("/photoPanel/", "home/"), b""), "r+b") as f:
                f.truncate(PICTURE_BYTES)
            cls.svc.start()
            cls.proxy = xmlrpc.client.ServerProxy(cls.svc.url, transport=_Transport())
            assert cls.proxy.requestHandler(SETUP, "savePrimaryInfo", ["familyinfo", primary_page(["Ann", "Bob"])])
        except BaseException:
            cls.svc.stop()
            cls.svc.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()
        cls.svc.cleanup()

    def assert_answered_promptly(self, what, call, check):
        start = time.monotonic()
        try:
            result = call()
        except OSError as e:
            self.fail("%s: no answer within %.0f s (%s)" % (what, CALL_TIMEOUT_S, e))
        took = time.monotonic() - start
        check(result)
        self.assertLess(took, PROMPT_S, "%s took %.1f s" % (what, took))

    def allowed_calls(self):
        for _ in range(3):
            self.assert_answered_promptly(
                "testMethod", lambda: self.proxy.requestHandler(CAL, "testMethod", []),
                lambda r: self.assertEqual(r, "Hello.............."))
            self.assert_answered_promptly(
                "month view", lambda: self.proxy.requestHandler(CAL, "getEventsForMonth", [["ann"], 12, 2026, "all"]),
                lambda r: self.assertIsInstance(r, dict))

    def test_allowed_client_is_answered_under_each_hostile_load(self):
        for name, load in LOADS:
            with self.subTest(load=name), HostilePeers(self.svc.port, target=PICTURE, **load) as peers:
                # Alone, the non-readers must be seen to take the server's writing; in the flood the
                # server may close them first, as the least active.
                peers.wait_applied(timeout=30, answered=list(load) == ["non_readers"])
                self.allowed_calls()
                rss, peak = memory_mb(self.svc.process.pid)
                self.assertLess(peak, MEMORY_CAP_MB, "VmHWM %.0f MB (VmRSS %.0f MB) under %s" % (peak, rss, name))
                if load.get("refused_idle"):
                    # The refused host is still told so, at once.
                    with socket.create_connection((HOST, self.svc.port), timeout=CALL_TIMEOUT_S,
                                                  source_address=(REFUSED_HOST, 0)) as s:
                        s.sendall(b"GET / HTTP/1.0\r\n\r\n")
                        self.assertEqual(status_of(s.recv(4096)), 403)
        # And the picture itself still comes whole to a client that reads it.
        reply = self.svc.get(PICTURE)
        self.assertEqual(len(reply.split(b"\r\n\r\n", 1)[1]), PICTURE_BYTES)


if __name__ == "__main__":
    unittest.main()
