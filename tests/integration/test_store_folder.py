"""The folder of the store: an installation made by the README's steps with the shipped unit's paths (in
a temporary root) stores what the family saves, the service making the store's folder itself; a
read-only store folder is told once in the service log and ends the service as failed (exit code 1)
instead of answering false to every call while it looks healthy."""

import os
import re
import shlex
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import xmlrpc.client

from domivo_harness import HOST, DomivoService, free_port, primary_page, service_binary

SETUP = "handler.SetupHandler"
SOURCE = os.environ.get("DOMIVO_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
STORE_UNUSABLE = "Main: the object store cannot be used"


def readme_install_steps():
    """The "install" commands of the README's section on installing the service, as argument lists."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    section = text.split("## Installing the service", 1)[1].split("\n## ", 1)[0]
    block = section.split("```sh", 1)[1].split("```", 1)[0]
    steps = []
    for line in block.splitlines():
        words = shlex.split(line, comments=True)
        if words[:2] == ["sudo", "install"]:
            steps.append(words[2:])
    return steps


def unit_settings():
    """The [Service] settings of the shipped unit file."""
    settings = {}
    with open(os.path.join(SOURCE, "packaging", "domivo.service")) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                settings.setdefault(key, value)
    return settings


class InstalledService:
    """The service installed below root as the README says, run as systemd would run the shipped unit."""

    def __init__(self, root):
        self.root = root
        for args in readme_install_steps():
            mode, paths, words = None, [], iter(args)
            for word in words:
                if word == "-m":
                    mode = next(words)
                elif word == "-g":
                    next(words)  # the service user's group: there is no such user here
                elif not word.startswith("-"):
                    paths.append(word)
            source, target = paths
            target = root + target
            os.makedirs(os.path.dirname(target), exist_ok=True)
            subprocess.run(["install", "-m", mode, os.path.join(SOURCE, source) if source != "build/domivo"
                            else service_binary(), target], check=True)
        unit = unit_settings()
        self.conf_path = root + unit["Environment"].split("=", 1)[1]
        # "then edit it": the installation's ports, and every path below the temporary root.
        self.port, jbot = free_port(), free_port()
        with open(self.conf_path) as f:
            conf = f.read()
        conf = re.sub(r"(?m)=(/var/|/usr/|/etc/)", lambda m: "=" + root + m.group(1), conf)
        conf = re.sub(r"(?m)^httpsrvPort=.*$", "httpsrvPort=%d" % self.port, conf)
        conf = re.sub(r"(?m)^httpsrvUrl=.*$", "httpsrvUrl=http://%s:%d" % (HOST, self.port), conf)
        conf = re.sub(r"(?m)^jbotsvrPort=.*$", "jbotsvrPort=%d" % jbot, conf)
        conf = re.sub(r"(?m)^jbotsrvUrl=.*$", "jbotsrvUrl=http://%s:%d" % (HOST, jbot), conf)
        with open(self.conf_path, "w") as f:
            f.write(conf)
        # What systemd makes before the start: StateDirectory and LogsDirectory, nothing below them.
        self.state = root + "/var/lib/" + unit["StateDirectory"]
        os.makedirs(self.state, exist_ok=True)
        os.makedirs(root + "/var/log/" + unit["LogsDirectory"], exist_ok=True)
        self.workdir = root + unit["WorkingDirectory"]
        self.command = [root + word if word.startswith("/") else word for word in shlex.split(unit["ExecStart"])]
        self.service_log = self.command[-1]
        self.process = None

    def start(self):
        env = dict(os.environ, DOMIVO_CONF=self.conf_path)
        env.pop("NOTIFY_SOCKET", None)
        with open(os.path.join(self.root, "output.txt"), "ab") as out:
            self.process = subprocess.Popen(self.command, cwd=self.workdir, env=env, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the installed service ended with %s" % self.process.returncode)
            try:
                socket.create_connection((HOST, self.port), timeout=0.5).close()
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError("the installed service did not open port %d" % self.port)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                return self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                raise
        return self.process.returncode if self.process else None

    def call(self, method, *args):
        proxy = xmlrpc.client.ServerProxy("http://%s:%d/RPC2" % (HOST, self.port), allow_none=False)
        return proxy.requestHandler(SETUP, method, list(args))


class InstallTest(unittest.TestCase):
    def test_a_readme_installation_stores_what_the_family_saves(self):
        root = tempfile.mkdtemp(prefix="domivo_root_")
        self.addCleanup(subprocess.run, ["rm", "-rf", root])
        svc = InstalledService(root)
        self.addCleanup(svc.stop)
        svc.start()
        self.assertEqual(svc.call("savePrimaryInfo", "familyinfo", primary_page(["Ann", "Bob"])), "familyinfo")
        self.assertTrue(os.path.isfile(os.path.join(svc.state, "data", "domivo.db")))
        self.assertEqual(svc.stop(), 0)
        svc.start()
        self.assertEqual(svc.call("getPageDetails", "familyinfo")["UserArr"], ["Ann", "Bob"])
        self.assertEqual(svc.stop(), 0)


def read_only_folder(test):
    """A folder the service cannot write: a read-only tmpfs for root (which may write any mode), a
    folder of mode 0555 for anyone else; skips the test when neither is possible."""
    folder = tempfile.mkdtemp(prefix="domivo_ro_")
    test.addCleanup(os.rmdir, folder)
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        test.addCleanup(os.chmod, folder, 0o755)
        return folder
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", folder],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        test.skipTest("running as root without mount: no folder is read-only to this process")
    test.addCleanup(subprocess.run, ["umount", "-l", folder], check=True)
    return folder


class ReadOnlyFolderTest(unittest.TestCase):
    def test_a_store_that_cannot_be_written_is_told_once_and_ends_the_service(self):
        cases = [("the store folder is read-only", lambda folder: os.path.join(folder, "domivo.db")),
                 ("the store folder is missing below a read-only folder",
                  lambda folder: os.path.join(folder, "data", "domivo.db"))]
        for what, store in cases:
            with self.subTest(what):
                folder = read_only_folder(self)
                svc = DomivoService(conf={"databaseFile": store(folder)})
                self.addCleanup(svc.cleanup)
                self.assertEqual(svc.run_until_exit(timeout=30), 1, svc.log_tail())
                log = svc.service_log()
                self.assertEqual(log.count(STORE_UNUSABLE), 1, log)
                told = log[log.index(STORE_UNUSABLE):].split("\n", 1)[0]
                self.assertIn(folder, told)


if __name__ == "__main__":
    unittest.main()
