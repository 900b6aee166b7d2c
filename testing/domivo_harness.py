"""Starts the real Domivo service for integration tests and talks to it.

Each DomivoService runs the executable in its own temporary working directory with its own
configuration file (named by DOMIVO_CONF) and free loopback ports, and is stopped with SIGTERM.

    with DomivoService(conf={"profilesDir": "/some/dir"}) as svc:
        svc.call("handler.CalendarHandler", "testMethod")
        svc.get("/userImg/a.gif")

RegistrationServer is a local stand-in for the registration server that the service calls at start-up.

The executable is always the shipped one, $DOMIVO_BINARY_DIR/domivo (default: build/ below the source
root), started as "domivo Listener Listener <log>". When it is missing, or the service does not come up,
the test fails at once with the tail of the service's logs and output: no other build is tried.

A test that depends on "today" starts the service with today=TEST_DAY (FamilyTestCase: the class
attribute today): the service's clock then starts at noon of that day (DOMIVO_CLOCK_START) and runs on
from there, so the test and the service agree on the day even when the run crosses midnight. The test
takes its dates from TEST_DAY (or svc.today), never from the system clock, and starts its browser with
the same day (browser.start_browser(today=...)).

The integration tests import this module from testing/, which CTest puts on PYTHONPATH; by hand:
    PYTHONPATH=testing python3 -m unittest discover -s tests/integration
"""

import datetime
import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer
from ports import free_port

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


# The day a test that depends on "today" runs in: the system's day when the tests were loaded, or the
# day DOMIVO_TEST_DAY names (YYYY-MM-DD), to run the tests in another one. Every service started with
# today=TEST_DAY, and every browser started with it (browser.start_browser), lives in it, whatever the
# hour.
TEST_DAY = (datetime.date.fromisoformat(os.environ["DOMIVO_TEST_DAY"]) if os.environ.get("DOMIVO_TEST_DAY")
            else datetime.date.today())


def noon_of(day):
    """Seconds since 1970 of local noon of a date."""
    return time.mktime((day.year, day.month, day.day, 12, 0, 0, 0, 0, -1))


def binary_dir():
    return os.environ.get("DOMIVO_BINARY_DIR") or os.path.join(
        os.environ.get("DOMIVO_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")),
        "build")


def tool(name):
    """Path of an executable of the build (test tools included)."""
    return os.path.join(binary_dir(), name)


def wait_until(pred, what, timeout=60.0):
    """Polls pred until it is truthy; the timeout only bounds a broken run."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if pred():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class ServiceError(AssertionError):
    """The service did not start, stop or end as the test needs: a test failure, not an error of the
    test itself."""


def service_binary():
    """The shipped executable of the build; fails the test when it is not there."""
    path = tool("domivo")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise ServiceError("the domivo executable is missing: %s (build the 'domivo' target first)" % path)
    return path


def _tail(text, lines):
    kept = text.splitlines()[-lines:]
    return "\n".join(kept) if kept else "(empty)"


class DomivoService:
    """One run of the service. conf: keys to set or override (None removes a key); write_conf=False
    starts it without any configuration file. today: a date whose noon the service's clock starts at
    (None: the system clock). env: environment variables to set for the process (for example
    DOMIVO_CLOCK_START, the moment in seconds at which the service's clock starts, and TZ)."""

    def __init__(self, conf=None, write_conf=True, workdir=None, start_timeout=20.0, today=None, env=None):
        self.today = today
        self.conf_overrides = dict(conf or {})
        self.env = dict(env or {})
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
    def output_path(self):
        """Where the process's standard output and standard error go."""
        return self.path("output.txt")

    def log_tail(self, lines=20):
        """The last lines of the service log, the application log and the process output."""
        return "\n".join("--- %s (last %d lines) ---\n%s" % (name, lines, _tail(text, lines))
                         for name, text in (("service log", self.service_log()), ("application log", self.app_log()),
                                            ("output", self.read_text("output.txt"))))

    def _fail(self, what):
        raise ServiceError("%s: %s\n%s" % (self.binary, what, self.log_tail()))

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

    def start(self):
        """Starts the service and waits until its port accepts connections; fails the test (with the
        tail of the logs) when it ends or does not open the port within start_timeout."""
        self._prepare()
        self._spawn()
        deadline = time.monotonic() + self.start_timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self._fail("the service ended with status %s before port %d was open"
                           % (self.process.returncode, self.port))
            try:
                socket.create_connection((HOST, self.port), timeout=0.5).close()
                return self
            except OSError:
                time.sleep(0.05)
        self._kill()
        self._fail("the service did not open port %d within %.0f s" % (self.port, self.start_timeout))

    def run_until_exit(self, timeout=30.0, args=None, report=None):
        """Runs the service expecting it to end by itself (a start-up failure); returns the exit status.
        args: the arguments after "Listener Listener" (default: the service log path). report: a list
        that receives what the host reported on its terminal (standard error is then a terminal)."""
        self._prepare()
        terminal = None
        if report is not None:
            terminal, side = pty.openpty()
            self._spawn(args, stderr=side)
            os.close(side)
        else:
            self._spawn(args)
        try:
            if terminal is not None:
                report.append(_read_terminal(terminal, timeout))
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self._kill()
            self._fail("the service was still running after %.0f s" % timeout)
        finally:
            if terminal is not None:
                os.close(terminal)

    def _spawn(self, args=None, stderr=None):
        """Starts the executable with "Listener Listener" and args (default: the service log path).
        Standard output, and standard error unless stderr names another file, go to output.txt."""
        self.binary = service_binary()
        env = dict(os.environ)
        env["DOMIVO_CONF"] = self.conf_path
        env.pop("NOTIFY_SOCKET", None)
        env.pop("DOMIVO_CLOCK_START", None)
        env.update(self.env)
        if self.today is not None:
            env["DOMIVO_CLOCK_START"] = "%.0f" % noon_of(self.today)
        if args is None:
            args = [self.service_log_path]
        with open(self.output_path, "ab") as output:
            self.process = subprocess.Popen([self.binary, "Listener", "Listener"] + list(args), cwd=self.workdir,
                                            env=env, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT if stderr is None else stderr,
                                            start_new_session=True)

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
                self._fail("the service did not stop within %.0f s of SIGTERM" % timeout)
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


class _RegistrationPath(SimpleXMLRPCRequestHandler):
    rpc_paths = ("/domivo/servlet/XMLRPCServlet",)


class RegistrationServer:
    """A local stand-in for the registration server: records getJabberHost calls on its one path."""

    def __init__(self, answer):
        self.calls = []
        self.server = SimpleXMLRPCServer((HOST, 0), requestHandler=_RegistrationPath, logRequests=False,
                                         allow_none=False)

        def get_jabber_host(*values):
            self.calls.append(list(values))
            return answer
        self.server.register_function(get_jabber_host, "KEPServerHandler.getJabberHost")
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def base_url(self):
        return "http://%s:%d" % (HOST, self.server.server_address[1])

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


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


def primary_page(names):
    """The set-up's primary page for a family of these members; saving it creates the calendar's event
    container of a new store."""
    return {"UserArr": list(names), "UserInfo": [{"Url": n.lower() + ".gif"} for n in names],
            "PhoneNumber": "555-0101", "AddArr": ["1 Elm St", "Springfield, IL 62704"], "RentalFlag": "0",
            "HouseType": "house", "HouseCountFlag": "0", "HouseCount": "1", "LName": "Doe", "CarArr": [],
            "PetArr": [], "locatval": "1", "emailId": "family@example.org", "passwd": "Zq9-hidden-77",
            "ZipCode": "62704", "CountryName": "USA", "CountryVal": "1", "PlaceName": "", "PlaceVal": ""}


CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"


class FamilyTestCase(unittest.TestCase):
    """One service per test with a family of Ann and Bob made by the primary set-up page (which also
    creates the calendar's event container of the new store). today: as for DomivoService."""

    today = None

    def setUp(self):
        self.start_family()

    def start_family(self):
        self.svc = DomivoService(today=self.today).start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.svc.stop)
        self.assertEqual(self.setup("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])), "familyinfo")

    def cal(self, method, *args):
        return self.svc.call(CAL, method, *args)

    def setup(self, method, *args):
        return self.svc.call(SETUP, method, *args)
