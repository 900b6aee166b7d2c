"""Outside servers that hang, on loopback ports of their own, for the tests and benchmarks that check
that the service keeps serving.

    with SilentServer() as silent:      # accepts every connection, reads, never answers
        conf = {"jabberServerPort": silent.port}
    with DroppingListener() as drop:    # a full backlog: the kernel drops further SYNs
        conf = {"jabberServerPort": drop.port}

On loopback a port nobody listens on is refused at once; a listener whose accept queue is full and
that never accepts makes the kernel drop each new SYN, which is what a firewall that drops them does:
the connect waits until the client's own time limit.
"""

import socket
import threading

HOST = "127.0.0.1"


class SilentServer:
    """Accepts connections and reads what comes, but never writes a byte."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((HOST, 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.accepted = 0
        self._conns = []
        self._lock = threading.Lock()
        self._closing = threading.Event()
        self._thread = threading.Thread(target=self._accept, daemon=True)

    @property
    def base_url(self):
        return "http://%s:%d" % (HOST, self.port)

    def _accept(self):
        while not self._closing.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self._lock:
                self.accepted += 1
                self._conns.append(conn)
            threading.Thread(target=self._drain, args=(conn,), daemon=True).start()

    def _drain(self, conn):
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass

    def connections(self):
        with self._lock:
            return self.accepted

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._closing.set()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        with self._lock:
            for conn in self._conns:
                conn.close()


class DroppingListener:
    """Listens with a backlog of 0 that filler connections keep full, and never accepts."""

    def __init__(self, fillers=4):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind((HOST, 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self._fillers = []
        for _ in range(fillers):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect((HOST, self.port))
            except BlockingIOError:
                pass
            self._fillers.append(s)

    def drops(self, timeout=0.5):
        """Whether a new connection attempt goes unanswered for timeout seconds."""
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        probe.settimeout(timeout)
        try:
            probe.connect((HOST, self.port))
            return False
        except (socket.timeout, TimeoutError):
            return True
        except OSError:
            return False
        finally:
            probe.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for s in self._fillers:
            s.close()
        self.sock.close()
