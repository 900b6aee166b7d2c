"""An allowed client of the real service while hostile clients on loopback hold connections.

Prints, for the idle service and then under each load and under all of them at once: the latency of
testMethod and of a month view (p50, p99, worst) from Python's XML-RPC client, the service's memory
(VmRSS now, VmHWM since start) and what the hostile clients got. The loads:
  64 clients asking for a 20 MB picture and never reading it, 300 slowloris clients (one header line a
  second, never the end), 600 idle connections from a refused address (127.0.0.2; each hangs up after
  1 to 3 s and connects again).

    PYTHONPATH=testing python3 bench/slow_clients_bench.py     (after a build into build/)
    DOMIVO_BINARY_DIR=/some/other/build ...                     (the same figures for another build)
"""

import os
import statistics
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
from domivo_harness import CAL, SETUP, DomivoService, primary_page  # noqa: E402
from hostile_clients import HostilePeers, raise_descriptor_limit  # noqa: E402

PICTURE = "/photoPanel/jane/Pictures/big.jpg"
CALLS = 30          # of each kind per load, a round every PACE_S
PACE_S = 0.1
BUDGET_S = 60.0     # a load's sampling ends after this long even with fewer calls
CALL_TIMEOUT_S = 40.0

LOADS = [
    ("idle", {}),
    ("64 non-readers of a 20 MB picture", {"non_readers": 64}),
    ("300 slowloris", {"slowloris": 300}),
    ("600 idle refused (127.0.0.2)", {"refused_idle": 600}),
    ("all at once", {"non_readers": 64, "slowloris": 300, "refused_idle": 600}),
]


class _Transport(xmlrpc.client.Transport):
    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = CALL_TIMEOUT_S
        return conn


def memory(pid):
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                out[key] = int(value.split()[0]) / 1024.0
    return out


def percentile(samples, q):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(q * (len(ordered) - 1))))]


def sample(proxy, calls):
    times = {name: [] for name in calls}
    failures = 0
    start = time.monotonic()
    for _ in range(CALLS):
        for name, call in calls.items():
            t0 = time.perf_counter()
            try:
                call(proxy)
            except (OSError, xmlrpc.client.Error):
                failures += 1
            times[name].append((time.perf_counter() - t0) * 1000.0)
        if time.monotonic() - start > BUDGET_S:
            break
        time.sleep(PACE_S)
    return times, failures


def main():
    raise_descriptor_limit()
    svc = DomivoService(conf={"allowedClients": "127.0.0.1,::1"})
    with open(svc.write_file(PICTURE.replace("/photoPanel/", "home/"), b""), "r+b") as f:
        f.truncate(20 * 1024 * 1024)  # sparse: read and sent like any file, no room taken on the disk
    with svc:
        proxy = xmlrpc.client.ServerProxy(svc.url, transport=_Transport())
        proxy.requestHandler(SETUP, "savePrimaryInfo", ["familyinfo", primary_page(["Ann", "Bob"])])
        calls = {
            "testMethod": lambda p: p.requestHandler(CAL, "testMethod", []),
            "month view": lambda p: p.requestHandler(CAL, "getEventsForMonth", [["ann", "bob"], 12, 2026, "all"]),
        }
        print("binary: %s" % svc.binary)
        print("%-36s %-11s %8s %8s %8s %9s %9s" % ("load", "call", "p50 ms", "p99 ms", "max ms", "RSS MB", "HWM MB"))
        for label, load in LOADS:
            with HostilePeers(svc.port, target=PICTURE, **load) as peers:
                if load:
                    peers.wait_applied(timeout=60, answered=list(load) == ["non_readers"])
                times, failures = sample(proxy, calls)
                mem = memory(svc.process.pid)
                for name, samples in times.items():
                    print("%-36s %-11s %8.1f %8.1f %8.1f %9.1f %9.1f"
                          % (label, name, statistics.median(samples), percentile(samples, 0.99), max(samples),
                             mem["VmRSS"], mem["VmHWM"]))
                if failures:
                    print("    %d calls failed (time-out or reset)" % failures)
                if load:
                    print("    hostile clients: %s" % peers.summary())


if __name__ == "__main__":
    main()
