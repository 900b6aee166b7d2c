"""Misbehaving clients of the request server, on loopback, for tests and benchmarks.

HostilePeers keeps up, from one thread of the test process, any mix of:
  non_readers   clients that ask for `target` (a large picture) and never read the answer; each one
                hangs up after `hold` seconds (a random time in that range) and asks again, so the
                server always has that many (a closed connection cannot be seen without reading);
  slowloris     clients that send a request's first line and then one header line a second, never the
                blank line; each one connects again a tenth of a second after the server closes it;
  refused_idle  clients from a refused address (`refused_from`, 127.0.0.2 by default: all of 127/8 is
                loopback on Linux) that connect, send nothing and read nothing; each one hangs up after
                `refused_hold` seconds and connects again.

    with HostilePeers(port, non_readers=64, target="/photoPanel/jane/Pictures/big.jpg") as peers:
        peers.wait_applied(timeout=20)
        ...  # the server is under that load now

wait_applied() returns once every client has connected at least once and sent what it sends first
(the non-readers their request, the slowloris clients their first line); with answered=True also once
every non-reader's answer has begun to arrive (the server is writing to it). Under a flood from the same
address the server may close a non-reader before answering it, so answered=True suits the non-readers
alone.
"""

import errno
import fcntl
import heapq
import itertools
import random
import resource
import selectors
import socket
import struct
import termios
import threading
import time

HOST = "127.0.0.1"


def raise_descriptor_limit(wanted=8192):
    """Lifts this process's soft limit on open files towards wanted (a child started later inherits
    it); the hostile clients need one descriptor each."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    target = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
    if soft < target:
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))


def _unread_bytes(sock):
    """How many received bytes wait unread in sock."""
    try:
        return struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.FIONREAD, b"\0\0\0\0"))[0]
    except OSError:
        return 0


class _Client:
    __slots__ = ("kind", "sock", "gen", "connected", "sent_first", "ever_connected", "got_answer")

    def __init__(self, kind):
        self.kind = kind
        self.gen = 0  # counts the client's connections; a timer runs only for the one it was set for
        self.sock = None
        self.connected = False
        self.sent_first = False
        self.ever_connected = False
        self.got_answer = False


class HostilePeers:
    def __init__(self, port, non_readers=0, target="/", slowloris=0, refused_idle=0, refused_from="127.0.0.2",
                 hold=(30.0, 40.0), refused_hold=(1.0, 3.0)):
        self.port = port
        self.hold = hold
        self.refused_hold = refused_hold
        self.target = target
        self.refused_from = refused_from
        self.counts = {"non_readers": non_readers, "slowloris": slowloris, "refused_idle": refused_idle}
        self.clients = [_Client(kind) for kind, n in self.counts.items() for _ in range(n)]
        self.connects = {kind: 0 for kind in self.counts}  # connections opened, by kind
        self.answers = {kind: 0 for kind in self.counts}   # connections seen closed by the server
        self._selector = selectors.DefaultSelector()
        self._timers = []  # (when, seq, client, its gen then, action)
        self._seq = itertools.count()
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, name="hostile-peers", daemon=True)

    # ---- life cycle ----
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        for client in self.clients:
            self._connect(client)
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=10)
        for client in self.clients:
            self._drop(client)
        self._selector.close()

    def wait_applied(self, timeout=30.0, answered=False):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self._applied(answered):
                return
            time.sleep(0.05)
        raise AssertionError("the hostile load did not reach the server within %.0f s: %s" % (timeout, self.summary()))

    def summary(self):
        with self._lock:
            return ", ".join("%s: %d clients, %d connections, %d seen closed"
                             % (kind, n, self.connects[kind], self.answers[kind])
                             for kind, n in self.counts.items() if n)

    def _applied(self, answered):
        with self._lock:
            for client in self.clients:
                if not client.ever_connected:
                    return False
                if client.kind != "refused_idle" and not (client.sent_first or client.got_answer):
                    return False
                if answered and client.kind == "non_readers" and not client.got_answer:
                    if not (client.connected and client.sock is not None and _unread_bytes(client.sock) > 0):
                        return False
                    client.got_answer = True
            return True

    # ---- the clients' thread ----
    def _after(self, seconds, client, action):
        heapq.heappush(self._timers, (time.monotonic() + seconds, next(self._seq), client, client.gen, action))

    def _connect(self, client):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        if client.kind == "refused_idle":
            sock.bind((self.refused_from, 0))
        err = sock.connect_ex((HOST, self.port))
        if err not in (0, errno.EINPROGRESS):
            sock.close()
            self._after(0.2, client, self._connect)
            return
        client.sock = sock
        client.gen += 1
        client.connected = False
        self._selector.register(sock, selectors.EVENT_WRITE, client)
        with self._lock:
            self.connects[client.kind] += 1

    def _drop(self, client):
        if client.sock is None:
            return
        try:
            self._selector.unregister(client.sock)
        except (KeyError, ValueError):
            pass
        client.sock.close()
        client.sock = None
        client.connected = False
        client.sent_first = False

    def _send(self, client, data):
        try:
            client.sock.send(data)
            return True
        except OSError:
            return False

    def _on_connected(self, client):
        if client.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
            self._drop(client)
            self._after(0.2, client, self._connect)
            return
        client.connected = True
        client.ever_connected = True
        if client.kind == "non_readers":
            # Never registered for reading: the answer stays unread; hang up and ask again later.
            self._selector.unregister(client.sock)
            client.sent_first = self._send(client, ("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (self.target, HOST)).encode())
            self._after(random.uniform(*self.hold), client, self._reconnect)
            return
        if client.kind == "refused_idle":
            self._selector.unregister(client.sock)
            self._after(random.uniform(*self.refused_hold), client, self._reconnect)
            return
        self._selector.modify(client.sock, selectors.EVENT_READ, client)
        if client.kind == "slowloris":
            client.sent_first = self._send(client, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            self._after(1.0, client, self._trickle)

    def _trickle(self, client):
        if client.connected:
            self._send(client, b"X-Wait: %d\r\n" % random.randrange(1000))
            self._after(1.0, client, self._trickle)

    def _reconnect(self, client):
        self._drop(client)
        self._connect(client)

    def _on_readable(self, client):
        try:
            data = client.sock.recv(65536)
        except OSError:
            data = b""
        if data:
            return  # an answer: the end of the stream follows
        with self._lock:
            self.answers[client.kind] += 1
            client.got_answer = True
        self._drop(client)
        self._after(0.1, client, self._connect)

    def _run(self):
        while not self._stop.is_set():
            wait = 0.05
            if self._timers:
                wait = max(0.0, min(wait, self._timers[0][0] - time.monotonic()))
            for key, mask in self._selector.select(timeout=wait):
                client = key.data
                if client.sock is None or key.fileobj is not client.sock:
                    continue
                if not client.connected:
                    self._on_connected(client)
                elif mask & selectors.EVENT_READ:
                    self._on_readable(client)
            now = time.monotonic()
            while self._timers and self._timers[0][0] <= now:
                _, _, client, gen, action = heapq.heappop(self._timers)
                if gen == client.gen:
                    action(client)
