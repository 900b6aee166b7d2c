"""Relayed requests through instant messaging, timed from the family member's client.

Prints the median and p99 round trip of 100 relayed testMethod calls (member -> prosody -> the
service's session -> request server -> back as a chat reply), next to the same call made straight to
the request server over XML-RPC (the limit underneath).

    PYTHONPATH=testing python3 bench/messaging_relay_bench.py     (after a build into build/)
"""

import statistics
import sys
import time

sys.path.insert(0, "tests/integration")
from test_messaging import BOT_JID, MOM, MOM_PASSWORD, call_body, start_family  # noqa: E402
from xmpp_peer import XmppMember  # noqa: E402

RUNS = 100


def percentile(samples, p):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def main():
    cleanups = []
    try:
        server, svc = start_family(cleanups.append)
        relayed, direct = [], []
        with XmppMember(server, MOM, MOM_PASSWORD) as mom:
            body = call_body("request", "handler.CalendarHandler", "testMethod", [])
            for i in range(RUNS + 5):
                thread = "b%d" % i
                start = time.perf_counter()
                mom.send_message(BOT_JID, body, thread=thread)
                mom.wait_message(lambda m, t=thread: m["thread"] == t)
                if i >= 5:  # the first few warm the connections
                    relayed.append((time.perf_counter() - start) * 1000.0)
        for _ in range(RUNS):
            start = time.perf_counter()
            svc.call("handler.CalendarHandler", "testMethod")
            direct.append((time.perf_counter() - start) * 1000.0)
        for name, samples in (("relayed through messaging", relayed), ("straight to the request server", direct)):
            print("%-32s median %7.2f ms   p99 %7.2f ms   (%d calls)" %
                  (name, statistics.median(samples), percentile(samples, 99), len(samples)))
    finally:
        for fn in reversed(cleanups):
            fn()


if __name__ == "__main__":
    main()
