"""The web app's month fetch against the real service on loopback, with a calendar of 10,000 entries,
plain and in gzip: bytes on the wire and time per answer.

The month page asks two things of #/month/2026-12: CalendarDisplay (the grid's markup) and
getEventsForMonth (the month's field maps). Each is posted RUNS times as the browser posts it, once
without Accept-Encoding (the plain answer, byte for byte what every client got before) and once with
"Accept-Encoding: gzip" (what browsers and Python's xmlrpc.client send). Time is from sending the
request to the last byte read; for gzip also with the client's decompression. Underneath, the limit:
zlib on the plain answer alone (Python's, at the service's level and the fastest), and what the bytes cost on a
link of 20 Mbit/s (a family's wireless network), computed from the sizes.

    PYTHONPATH=testing /usr/bin/python3 bench/month_fetch_gzip_bench.py [RUNS]     (after a build into build/)
"""

import gzip
import socket
import statistics
import sys
import time
import xmlrpc.client
import zlib

from domivo_harness import HOST, DomivoService
from web_month_paint_bench import BATCH, COLOURS, ENTRIES, FAMILY, fill

CAL = "handler.CalendarHandler"
HTML = "handler.Htmlrender"
LINK_BITS_PER_SECOND = 20e6
SERVICE_LEVEL = 6

CALLS = (
    ("CalendarDisplay", (HTML, "CalendarDisplay", [FAMILY, 12, 2026, "all", FAMILY, COLOURS, 2, 31, "12/15/2026"])),
    ("getEventsForMonth", (CAL, "getEventsForMonth", [FAMILY, 12, 2026, "all"])),
)


def post(port, body, accept_encoding):
    head = "POST /RPC2 HTTP/1.1\r\nHost: %s\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n" % (HOST, len(body))
    if accept_encoding:
        head += "Accept-Encoding: %s\r\n" % accept_encoding
    start = time.perf_counter()
    with socket.create_connection((HOST, port)) as s:
        s.sendall(head.encode() + b"\r\n" + body)
        chunks = []
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            chunks.append(chunk)
    took = time.perf_counter() - start
    head, answer = b"".join(chunks).split(b"\r\n\r\n", 1)
    return head, answer, took


def ms(samples):
    return "median %7.2f ms  best %7.2f" % (statistics.median(samples) * 1e3, min(samples) * 1e3)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    with DomivoService() as svc:
        start = time.perf_counter()
        fill(svc)
        print("filled %d entries in %.1f s (inlineSaveEvent, %d per call)" % (ENTRIES, time.perf_counter() - start,
                                                                                BATCH))
        totals = {"plain": 0, "gzip": 0}
        for name, params in CALLS:
            body = xmlrpc.client.dumps(params, "requestHandler").encode()
            plain_times, gzip_times, decoded_times = [], [], []
            for _ in range(runs):
                head, plain, took = post(svc.port, body, None)
                assert b"Content-Encoding" not in head, head
                plain_times.append(took)
                head, packed, took = post(svc.port, body, "gzip")
                assert b"Content-Encoding: gzip" in head, head
                t = time.perf_counter()
                unpacked = gzip.decompress(packed)
                decoded_times.append(took + time.perf_counter() - t)
                gzip_times.append(took)
                assert unpacked == plain
            limits = {}
            for level in (1, SERVICE_LEVEL):
                limits[level] = []
                for _ in range(runs):
                    t = time.perf_counter()
                    size = len(zlib.compress(plain, level))
                    limits[level].append(time.perf_counter() - t)
                limits[level] = (size, limits[level])
            totals["plain"] += len(plain)
            totals["gzip"] += len(packed)
            print("%s of 12/2026 (%d runs):" % (name, runs))
            print("  before, plain answer     %9d bytes   %s" % (len(plain), ms(plain_times)))
            print("  after, gzip answer       %9d bytes   %s   (%.1f%% of plain)"
                  % (len(packed), ms(gzip_times), 100.0 * len(packed) / len(plain)))
            print("  after, gzip + decoding                      %s" % ms(decoded_times))
            for level, (size, samples) in limits.items():
                print("  limit: zlib level %d alone %9d bytes   %s%s"
                      % (level, size, ms(samples), "   (the service's level)" if level == SERVICE_LEVEL else ""))
        for kind in ("plain", "gzip"):
            print("month page, both answers, %-5s %9d bytes: %6.0f ms on a 20 Mbit/s link (computed)"
                  % (kind, totals[kind], totals[kind] * 8 / LINK_BITS_PER_SECOND * 1e3))


if __name__ == "__main__":
    main()
