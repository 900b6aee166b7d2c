"""Starts the real Domivo service for integration tests and talks to it.

Each DomivoService runs the executable in its own temporary working directory with its own
configuration file (named by DOMIVO_CONF) and free loopback ports, and is stopped with SIGTERM.

    with DomivoService(conf={"profilesDir": "/some/dir"}) as svc:
        svc.call("handler.CalendarHandler", "testMethod")
        svc.get("/userImg/a.gif")

The executable is $DOMIVO_TEST_BINARY when set, else $DOMIVO_BINARY_DIR/domivo when it exists and
comes up, else $DOMIVO_BINARY_DIR/domivo_dev. Both are started as "<exe> Listener Listener <log>".
"""

import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import xmlrpc.client

HOST = "127.0.0.1"

# The fixed configuration keys every configuration file carries, with values for a test run. Paths
# are relative to the service's working directory.
_BASE_CONF = [
    ("layoutPrefFile", "prefs/htmllayout"),
    ("databaseFile", "data/domivo.db"),
    ("perlFile", "scripts/FormatDate.pl"),
    ("weatherFile", "prefs/weather.xml"),
    ("trafficIncidentsFile", "prefs/trafficIncidents.xml"),
    ("nistFile", "prefs/earthtime-template.htm"),
    ("zipsFile", "prefs/zips.txt"),
    ("TVFile", "prefs/traffic-tv-live.htm"),
    ("airportFile", "prefs/Airport.xml"),
    ("topicsFile", "prefs/topics.xml"),
    ("playListFile", "prefs/playlist.xml"),
    ("screenSaverFile", "prefs/screenSaver.xml"),
    ("zipCode", "01581"),
    ("defaultImageDir", "ui/"),
    ("trafficfile", "prefs/TrafficBase.xml"),
    ("logFile", "prefs/logfile.txt"),
    ("logPath", "./"),
    ("log", "log.txt"),
    ("httpsrvUrl", None),  # filled from the chosen port
    ("httpsrvPort", None),
    ("jbotsrvUrl", None),
    ("jbotsvrPort", None),
    ("jabberServerUrl", "localhost/default"),
    ("installDir", "."),
]


def binary_dir():
    return os.environ.get("DOMIVO_BINARY_DIR") or os.path.join(
        os.environ.get("DOMIVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")), "build")


def tool(name):
    """Path of an executable of the build (test tools included)."""
    return os.path.join(binary_dir(), name)


def free_port():
    """A TCP port that was free on the loopback interface a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def _candidates():
    explicit = os.environ.get("DOMIVO_TEST_BINARY")
    if explicit:
        return [explicit]
    found = []
    for name in ("domivo", "domivo_dev"):
        path = tool(name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            found.append(path)
    return found


class ServiceError(RuntimeError):
    pass


# The executable that last came up, used first by later runs.
_working_binary = None


class DomivoService:
    """One run of the service. conf: keys to set or override (None removes a key); write_conf=False
    starts it without any configuration file."""

    def __init__(self, conf=None, write_conf=True, workdir=None, start_timeout=20.0):
        self.conf_overrides = dict(conf or {})
        self.write_conf = write_conf
        self.start_timeout = start_timeout
        self._own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="domivo_it_")
        self.process = None
        self.binary = None
        self.port = None
        self.conf = None
        for sub in ("data", "ui/images", "home", "prefs"):
            os.makedirs(os.path.join(self.workdir, sub), exist_ok=True)

    # ---- files of the working directory ----
    def path(self, *parts):
        return os.path.join(self.workdir, *parts)

    def write_file(self, relpath, data):
        full = self.path(relpath)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return full

    def read_text(self, relpath):
        try:
            with open(self.path(relpath), "r", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    @property
    def service_log_path(self):
        return self.path("service.log")

    def service_log(self):
        return self.read_text("service.log")

    def app_log(self):
        return self.read_text(self.conf.get("log", "log.txt") if self.conf else "log.txt")

    @property
    def conf_path(self):
        return self.path("conf.txt")

    # ---- life cycle ----
    def _make_conf(self):
        port, jbot_port = free_port(), free_port()
        conf = {}
        for key, value in _BASE_CONF:
            conf[key] = value
        conf.update({"httpsrvPort": str(port), "httpsrvUrl": "http://%s:%d" % (HOST, port),
                     "jbotsvrPort": str(jbot_port), "jbotsrvUrl": "http://%s:%d" % (HOST, jbot_port),
                     "profilesDir": self.path("home")})
        for key, value in self.conf_overrides.items():
            if value is None:
                conf.pop(key, None)
            else:
                conf[key] = str(value)
        return conf

    def _prepare(self):
        self.conf = self._make_conf()
        if self.write_conf:
            with open(self.conf_path, "w") as f:
                for key, value in self.conf.items():
                    f.write("%s=%s\n" % (key, value))
        self.port = int(self.conf.get("httpsrvPort", 8778)) if self.write_conf else 8778

    def _binaries(self):
        found = _candidates()
        if _working_binary in found:
            found.remove(_working_binary)
            found.insert(0, _working_binary)
        return found

    def start(self):
        """Starts the service and waits until its port accepts connections."""
        global _working_binary
        self._prepare()
        errors = []
        for binary in self._binaries():
            try:
                self._launch(binary)
                self.binary = _working_binary = binary
                return self
            except ServiceError as e:
                errors.append("%s: %s" % (binary, e))
        raise ServiceError("the service did not come up: " + ("; ".join(errors) or "no executable built"))

    def run_until_exit(self, timeout=30.0, args=None, report=None):
        """Runs the service expecting it to end by itself (a start-up failure); returns the exit status.
        args: the arguments after "Listener Listener" (default: the service log path). report: a list
        that receives what the host reported on its terminal (standard error is then a terminal)."""
        self._prepare()
        binaries = self._binaries()
        if not binaries:
            raise ServiceError("no executable built")
        self.binary = binaries[0]
        terminal = None
        if report is not None:
            terminal, side = pty.openpty()
            self._spawn(self.binary, args, stderr=side)
            os.close(side)
        else:
            self._spawn(self.binary, args)
        try:
            if terminal is not None:
                report.append(_read_terminal(terminal, timeout))
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self._kill()
            raise ServiceError("still running after %.0f s" % timeout)
        finally:
            if terminal is not None:
                os.close(terminal)

    def _spawn(self, binary, args=None, stderr=subprocess.DEVNULL):
        env = dict(os.environ)
        env["DOMIVO_CONF"] = self.conf_path
        env.pop("NOTIFY_SOCKET", None)
        if args is None:
            args = [self.service_log_path]
        self.process = subprocess.Popen([binary, "Listener", "Listener"] + list(args), cwd=self.workdir,
                                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=stderr, start_new_session=True)

    def _launch(self, binary):
        self._spawn(binary)
        deadline = time.monotonic() + self.start_timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise ServiceError("exited with status %s" % self.process.returncode)
            try:
                socket.create_connection((HOST, self.port), timeout=0.5).close()
                return
            except OSError:
                time.sleep(0.05)
        self._kill()
        raise ServiceError("port %d not open after %.0f s" % (self.port, self.start_timeout))

    def stop(self, timeout=20.0):
        """SIGTERM, then wait; returns the exit status (killed after timeout: ServiceError)."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self._kill()
                raise ServiceError("did not stop within %.0f s of SIGTERM" % timeout)
        return self.process.returncode

    def _kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def cleanup(self):
        self._kill()
        if self._own_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        try:
            self.stop()
        finally:
            self.cleanup()

    # ---- talking to it ----
    @property
    def url(self):
        return "http://%s:%d/" % (HOST, self.port)

    def proxy(self):
        return xmlrpc.client.ServerProxy(self.url)

    def call(self, obj_name, method, *args):
        """requestHandler(obj_name, method, [args...]) through Python's XML-RPC client."""
        return self.proxy().requestHandler(obj_name, method, list(args))

    def raw(self, data, timeout=10.0):
        """Sends bytes on a fresh connection and returns everything read until the server closes."""
        with socket.create_connection((HOST, self.port), timeout=timeout) as s:
            s.sendall(data)
            chunks = []
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        return b"".join(chunks)

    def get(self, target):
        """A raw HTTP/1.0 GET; returns the reply bytes as sent."""
        return self.raw(("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (target, HOST)).encode("latin-1"))

    def post(self, body, target="/RPC2"):
        if isinstance(body, str):
            body = body.encode()
        head = ("POST %s HTTP/1.0\r\nHost: %s\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" %
                (target, HOST, len(body))).encode()
        return self.raw(head + body)


def _read_terminal(fd, timeout):
    """Everything written to a pty until its other side is closed by every process (or timeout)."""
    chunks = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the other side is closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks).decode(errors="replace").replace("\r", "")


def status_of(reply):
    """The status code of a raw HTTP reply."""
    line = reply.split(b"\r\n", 1)[0]
    return int(line.split()[1])


def seed_store(store_file, **keys):
    """Sets root keys of a store file with the domivo_store_seed tool (service not running). Integer
    values are stored as integers, everything else as text."""
    args = [tool("domivo_store_seed"), store_file]
    for key, value in keys.items():
        args.append("%s:=%d" % (key, value) if isinstance(value, int) else "%s=%s" % (key, value))
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
