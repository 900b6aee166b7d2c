"""The Debian package, built by scripts/package.sh, installed into a fresh Debian 12 root.

The root is made by debootstrap from the Debian archive that the machine's apt uses (the one
scripts/setup.sh installs from), with the package's dependencies included, and kept as a tarball in
the cache folder ($DOMIVO_CACHE_DIR, else $XDG_CACHE_HOME/domivo or ~/.cache/domivo), so that later
runs need neither the archive nor the time. Each run unpacks it into a folder of its own and works
there with chroot, inside a mount and process namespace of its own (unshare): what is mounted there
and what runs there end with it. No systemd runs in the root, so the maintainer scripts enable the unit
without starting it, and the test starts the service as the unit would: its user, working directory,
environment and command line, read from the installed unit. Nothing on the machine itself is started,
stopped or changed.

Needs root, debootstrap, lintian, dpkg-dev and unshare; without them, or without a cached root and
an archive that answers, it is skipped (exit code 77).

    sudo python3 tests/package/test_package.py        (or: cd build && ctest -L package)
"""

import fcntl
import glob
import hashlib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import xmlrpc.client

from ports import free_port

HOST = "127.0.0.1"
SUITE = "bookworm"
CAL = "handler.CalendarHandler"
SOURCE_DIR = os.environ.get("DOMIVO_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BINARY_DIR = os.environ.get("DOMIVO_BINARY_DIR") or os.path.join(SOURCE_DIR, "build")
TOOLS = ("debootstrap", "lintian", "dpkg-deb", "dpkg-shlibdeps", "unshare", "chroot")
ROOT_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C", "DEBIAN_FRONTEND": "noninteractive"}


def missing_prerequisite():
    if os.geteuid() != 0:
        return "needs root (debootstrap, chroot)"
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return "%s is not installed (scripts/setup.sh installs it)" % tool
    return None


def archive_url():
    """The Debian archive apt installs bookworm from; DOMIVO_DEBIAN_MIRROR overrides it."""
    if os.environ.get("DOMIVO_DEBIAN_MIRROR"):
        return os.environ["DOMIVO_DEBIAN_MIRROR"].rstrip("/")
    # deb822 stanzas (URIs: ... Suites: ...) and one-line entries (deb [options] URI suite ...).
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            for stanza in re.split(r"\n\s*\n", f.read()):
                fields = dict(re.findall(r"^(\w[\w-]*):[ \t]*(.*)$", stanza, re.M))
                if "deb" in fields.get("Types", "").split() and SUITE in fields.get("Suites", "").split():
                    return fields["URIs"].split()[0].rstrip("/")
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            with open(path) as f:
                for line in f:
                    words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
                    if len(words) >= 3 and words[0] == "deb" and words[2] == SUITE:
                        return words[1].rstrip("/")
        except OSError:
            pass
    return "http://deb.debian.org/debian"


def archive_answers(url):
    try:
        with urllib.request.urlopen(url + "/dists/%s/Release" % SUITE, timeout=20) as reply:
            return reply.status == 200
    except OSError:
        return False


def cache_dir():
    if os.environ.get("DOMIVO_CACHE_DIR"):
        return os.environ["DOMIVO_CACHE_DIR"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "domivo")


def run(args, **kwargs):
    """Runs a command; its output is returned and shown with the failure when it fails."""
    done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s ended with %d:\n%s" % (" ".join(args), done.returncode, done.stdout[-4000:]))
    return done.stdout


def in_namespace(root):
    """The command prefix that runs a command chrooted into root, in a mount and process namespace of its
    own with /proc of that namespace mounted."""
    return ["unshare", "--mount", "--pid", "--fork", "--mount-proc=" + os.path.join(root, "proc"),
            "chroot", root]


def depends_of(deb):
    """The package names of the Depends field (first alternatives, without versions)."""
    field = run(["dpkg-deb", "-f", deb, "Depends"])
    return sorted({re.split(r"[\s(|]", part.strip(), 1)[0] for part in field.split(",") if part.strip()})


def debian_root_tarball(url, packages):
    """The cached tarball of a minimal Debian root with packages; made by debootstrap when missing.
    Returns None when it is missing and the archive does not answer."""
    arch = run(["dpkg", "--print-architecture"]).strip()
    key = hashlib.sha256(("%s %s %s" % (url, SUITE, " ".join(packages))).encode()).hexdigest()[:16]
    folder = cache_dir()
    os.makedirs(folder, exist_ok=True)
    tarball = os.path.join(folder, "debian-%s-%s-%s.tar" % (SUITE, arch, key))
    with open(os.path.join(folder, "debian-root.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(tarball):
            return tarball
        if not archive_answers(url):
            return None
        work = tempfile.mkdtemp(prefix="domivo-debootstrap-")
        try:
            target = os.path.join(work, "root")
            # debootstrap mounts /proc and /sys in the target: in a mount namespace of its own, a
            # failed run leaves nothing mounted on the machine.
            run(["unshare", "--mount", "debootstrap", "--variant=minbase", "--include=" + ",".join(packages),
                 SUITE, target, url], env=dict(os.environ, LC_ALL="C"))
            for deb in glob.glob(os.path.join(target, "var/cache/apt/archives/*.deb")):
                os.remove(deb)
            partial = tarball + ".partial"
            run(["tar", "--numeric-owner", "-C", target, "-cf", partial, "."])
            os.rename(partial, tarball)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        for stale in glob.glob(os.path.join(folder, "debian-%s-%s-*.tar" % (SUITE, arch))):
            if stale != tarball:
                os.remove(stale)
        return tarball


def unit_settings(path):
    """The [Service] settings of a unit file; a key given more than once keeps every value."""
    settings, section = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                settings.setdefault(key, []).append(value)
    return settings


def set_conf(path, values):
    """Sets keys of a configuration file in place (its owner and mode stay)."""
    with open(path) as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        key = line.split("=", 1)[0].strip()
        if "=" in line and key in values:
            lines[i] = "%s=%s" % (key, values[key])
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def http_get(port, target):
    with socket.create_connection((HOST, port), timeout=10) as s:
        s.sendall(("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (target, HOST)).encode())
        chunks = []
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    head, _, body = b"".join(chunks).partition(b"\r\n\r\n")
    return int(head.split()[1]), body


class DebianPackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="domivo-deb-")
        cls.deb = run([os.path.join(SOURCE_DIR, "scripts", "package.sh"), BINARY_DIR, cls.out]).splitlines()[-1]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_name_and_lintian(self):
        with open(os.path.join(SOURCE_DIR, "VERSION")) as f:
            version = f.readline().strip()
        arch = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(self.deb), "domivo_%s_%s.deb" % (version, arch))
        report = subprocess.run(["lintian", "--fail-on", "error", self.deb], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        self.assertEqual(report.returncode, 0, report.stdout)
        self.assertNotRegex(report.stdout, r"(?m)^E: ", report.stdout)

    def test_install_serve_remove_purge(self):
        url = archive_url()
        tarball = debian_root_tarball(url, depends_of(self.deb))
        if tarball is None:
            self.skipTest("no cached Debian root and the archive %s does not answer" % url)
        work = tempfile.mkdtemp(prefix="domivo-root-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        root = os.path.join(work, "root")
        os.mkdir(root)
        run(["tar", "--numeric-owner", "-C", root, "-xpf", tarball])
        # No systemd runs in the root: the maintainer scripts must not try to start the unit.
        self.assertFalse(os.path.exists(os.path.join(root, "run/systemd/system")))
        shutil.copy(self.deb, os.path.join(root, "tmp", "domivo.deb"))

        def chrooted(*args):
            return run(in_namespace(root) + list(args), env=ROOT_ENV)

        def at(path):
            return os.path.join(root, path.lstrip("/"))

        # The README's install command, in the root; the dependencies are already there.
        chrooted("apt-get", "install", "-y", "--no-install-recommends", "/tmp/domivo.deb")

        user = chrooted("getent", "passwd", "domivo").strip().split(":")
        uid, gid, home, shell = int(user[2]), int(user[3]), user[5], user[6]
        self.assertLess(uid, 1000, "a system user")
        self.assertEqual((home, shell), ("/var/lib/domivo", "/usr/sbin/nologin"))
        self.assertEqual(chrooted("getent", "group", "domivo").split(":")[2], str(gid))
        for path, owner, mode in (("/var/lib/domivo", (uid, gid), 0o700),
                                  ("/var/lib/domivo/data", (uid, gid), 0o700),
                                  ("/var/log/domivo", (uid, gid), 0o700),
                                  ("/etc/domivo/conf.txt", (0, gid), 0o640)):
            st = os.stat(at(path))
            self.assertEqual(((st.st_uid, st.st_gid), st.st_mode & 0o7777), (owner, mode), path)
        self.assertIn("/etc/domivo/conf.txt", chrooted("dpkg-query", "-W", "-f=${Conffiles}", "domivo"))
        wants = at("/etc/systemd/system/multi-user.target.wants/domivo.service")
        self.assertEqual(os.readlink(wants), "/lib/systemd/system/domivo.service", "the unit is enabled")

        # The service as the unit starts it, on free loopback ports of this run.
        unit = unit_settings(at("/lib/systemd/system/domivo.service"))
        environment = dict(value.split("=", 1) for value in unit["Environment"])
        conf = environment["DOMIVO_CONF"]
        self.assertEqual(conf, "/etc/domivo/conf.txt")
        with open(at(conf)) as f:
            self.assertIn("installDir=/usr/lib/domivo\n", f.read())
        port, jbot_port, jabber_port = free_port(), free_port(), free_port()
        set_conf(at(conf), {"httpsrvPort": port, "httpsrvUrl": "http://%s:%d" % (HOST, port),
                            "jbotsvrPort": jbot_port, "jbotsrvUrl": "http://%s:%d" % (HOST, jbot_port),
                            "jabberServerPort": jabber_port})
        command = unit["ExecStart"][0].split()
        start = (in_namespace(root) +
                 ["setpriv", "--reuid", unit["User"][0], "--regid", unit["Group"][0], "--init-groups", "--",
                  "/bin/sh", "-c", 'umask "$1" && cd "$2" && shift 2 && exec "$@"', "sh",
                  unit["UMask"][0], unit["WorkingDirectory"][0], "env", "-i"] +
                 ["%s=%s" % item for item in sorted(environment.items())] + command)
        output = open(os.path.join(work, "output.txt"), "w+")
        self.addCleanup(output.close)
        process = subprocess.Popen(start, env=ROOT_ENV, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self._end, process)
        self._wait_for_port(process, port, output)

        proxy = xmlrpc.client.ServerProxy("http://%s:%d/" % (HOST, port))
        self.assertEqual(proxy.requestHandler(CAL, "testMethod", []), "Hello..............")
        status, body = http_get(port, "/app/")
        with open(os.path.join(SOURCE_DIR, "web", "index.html"), "rb") as f:
            self.assertEqual((status, body), (200, f.read()), "the bundled web app")
        store = at("/var/lib/domivo/data/domivo.db")
        st = os.stat(store)
        self.assertEqual((st.st_uid, st.st_mode & 0o777), (uid, 0o600))
        self.assertTrue(os.path.exists(at(command[-1])), "the service log " + command[-1])

        self.assertEqual(self._stop(process), 0, "a clean stop")
        # Installing again (an upgrade's path through the scripts) keeps the edited configuration.
        chrooted("apt-get", "install", "-y", "--reinstall", "/tmp/domivo.deb")
        with open(at(conf)) as f:
            self.assertIn("httpsrvPort=%d\n" % port, f.read())
        st = os.stat(at(conf))
        self.assertEqual((st.st_gid, st.st_mode & 0o7777), (gid, 0o640))
        packed = chrooted("setpriv", "--reuid", "domivo", "--regid", "domivo", "--init-groups", "--",
                          "/usr/lib/domivo/packDB", "/var/lib/domivo/data/domivo.db")
        self.assertIn("DB File Packed", packed)
        for tool in ("restoreDB", "domivo-salvage"):
            usage = subprocess.run(in_namespace(root) + ["/usr/lib/domivo/" + tool], env=ROOT_ENV,
                                   capture_output=True, text=True)
            self.assertIn("usage", (usage.stdout + usage.stderr).lower(), tool)

        # remove keeps the family's data, the configuration and the user; purge deletes them.
        chrooted("apt-get", "remove", "-y", "domivo")
        self.assertFalse(os.path.exists(at("/usr/lib/domivo/domivo")))
        self.assertFalse(os.path.exists(at("/lib/systemd/system/domivo.service")))
        for path in ("/var/lib/domivo/data/domivo.db", "/etc/domivo/conf.txt", "/var/log/domivo"):
            self.assertTrue(os.path.exists(at(path)), path + " is kept by remove")
        chrooted("getent", "passwd", "domivo")

        chrooted("apt-get", "purge", "-y", "domivo")
        for path in ("/var/lib/domivo", "/var/log/domivo", "/etc/domivo", wants):
            self.assertFalse(os.path.lexists(at(path)), path + " is gone after purge")
        for database in ("passwd", "group"):
            lookup = subprocess.run(in_namespace(root) + ["getent", database, "domivo"], env=ROOT_ENV,
                                    stdout=subprocess.PIPE, text=True)
            self.assertEqual(lookup.returncode, 2, "no domivo in %s after purge: %s" % (database, lookup.stdout))

    # ---- the service in the root ----
    @staticmethod
    def _service_pid(process):
        """The service's pid on the machine: unshare's one child (chroot, setpriv, sh and env exec it)."""
        try:
            with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def _wait_for_port(self, process, port, output):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if process.poll() is not None:
                break
            try:
                socket.create_connection((HOST, port), timeout=0.5).close()
                return
            except OSError:
                time.sleep(0.1)
        output.seek(0)
        self.fail("the installed service did not open port %d (status %s):\n%s"
                  % (port, process.poll(), output.read()[-4000:]))

    def _stop(self, process):
        """SIGTERM to the service, as systemd stops it; returns its exit status."""
        pid = self._service_pid(process)
        self.assertIsNotNone(pid, "the service runs")
        os.kill(pid, signal.SIGTERM)
        return process.wait(timeout=60)

    def _end(self, process):
        if process.poll() is None:
            pid = self._service_pid(process)
            # The service is the first process of the namespace: killing it ends everything in it.
            os.kill(pid or process.pid, signal.SIGKILL)
            process.wait(timeout=30)


def main():
    reason = missing_prerequisite()
    if reason:
        print("skipped: " + reason)
        return 77
    result = unittest.main(module=__name__, exit=False, verbosity=2).result
    if not result.wasSuccessful():
        return 1
    # The install was skipped (no archive, no cached root): the harness counts the test as skipped.
    return 77 if result.skipped else 0


if __name__ == "__main__":
    sys.exit(main())
