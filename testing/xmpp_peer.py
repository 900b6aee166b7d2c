"""A real XMPP server and client for tests.

ProsodyPeer runs prosody on a free loopback port with its own configuration and data folder under a
temporary directory (client connections only). Without tls, it has no certificate and the stream is
not encrypted, which the test configuration allows on loopback; with tls=True it makes a self-signed
certificate for the domain (cert_file, for the client to trust), offers TLS and requires it.
Accounts are made with prosodyctl against that configuration.

    with ProsodyPeer() as server:
        server.register("mom", "pw")
        with XmppMember(server, "mom", "pw", resource="Exodus") as mom:
            mom.send_message("bot@localhost", "hi")
            msg = mom.wait_message(lambda m: m["from"].startswith("bot@"))

XmppMember is a slixmpp client running its own asyncio loop on a background thread; what it receives
is kept in lists that the test waits on.
"""

import asyncio
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import slixmpp
from ports import free_port

DOMAIN = "localhost"
HOST = "127.0.0.1"


class ProsodyPeer:
    def __init__(self, start_timeout=20.0, tls=False):
        self.dir = tempfile.mkdtemp(prefix="domivo_prosody_")
        self.port = free_port()
        self.start_timeout = start_timeout
        self.process = None
        self.tls = tls
        os.makedirs(os.path.join(self.dir, "data"))
        os.makedirs(os.path.join(self.dir, "certs"))
        self.config = os.path.join(self.dir, "prosody.cfg.lua")
        self.cert_file = os.path.join(self.dir, "certs", DOMAIN + ".crt")
        key_file = os.path.join(self.dir, "certs", DOMAIN + ".key")
        extra = 'c2s_require_encryption = false\nallow_unencrypted_plain_auth = true\n'
        if tls:
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=" + DOMAIN, "-addext", "subjectAltName=DNS:" + DOMAIN,
                            "-keyout", key_file, "-out", self.cert_file], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            extra = ('c2s_require_encryption = true\nssl = { certificate = "%s"; key = "%s" }\n'
                     % (self.cert_file, key_file))
        with open(self.config, "w") as f:
            f.write(_CONFIG % {"dir": self.dir, "port": self.port, "domain": DOMAIN, "extra": extra,
                              "tls_module": '; "tls"' if tls else ""})

    @property
    def log_path(self):
        return os.path.join(self.dir, "prosody.log")

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def register(self, user, password):
        subprocess.run(["prosodyctl", "--config", self.config, "register", user, DOMAIN, password], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def start(self):
        with open(os.path.join(self.dir, "output.txt"), "ab") as out:
            self.process = subprocess.Popen(["prosody", "--config", self.config], stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + self.start_timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("prosody ended with %s:\n%s" % (self.process.returncode, self.log()))
            try:
                socket.create_connection((HOST, self.port), timeout=0.5).close()
                return self
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise AssertionError("prosody did not open port %d:\n%s" % (self.port, self.log()))

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.cleanup()


_CONFIG = """
run_as_root = true
pidfile = "%(dir)s/prosody.pid"
data_path = "%(dir)s/data"
certificates = "%(dir)s/certs"
interfaces = { "127.0.0.1" }
c2s_ports = { %(port)d }
c2s_direct_tls_ports = { }
legacy_ssl_ports = { }
s2s_ports = { }
%(extra)sauthentication = "internal_hashed"
modules_enabled = { "roster"; "saslauth"; "disco"; "ping"%(tls_module)s }
modules_disabled = { "s2s"; "offline" }
log = { info = "%(dir)s/prosody.log" }
VirtualHost "%(domain)s"
"""


class XmppMember:
    """A family member's client. Received messages are dicts with from, type, thread, body; presences
    dicts with from and type."""

    def __init__(self, server, user, password, resource="Exodus", timeout=20.0):
        self.jid = "%s@%s/%s" % (user, DOMAIN, resource)
        self.server = server
        self.password = password
        self.timeout = timeout
        self.messages = []
        self.presences = []
        self._cond = threading.Condition()
        self._ready = threading.Event()
        self._loop = None
        self._client = None
        self._thread = None

    def __enter__(self):
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        if not self._ready.wait(self.timeout):
            raise AssertionError("%s did not log in" % self.jid)
        return self

    def __exit__(self, *exc):
        self.close()

    def _run(self):
        self._loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self._loop)
        client = slixmpp.ClientXMPP(self.jid, self.password)
        client.add_event_handler("session_start", self._on_start)
        client.add_event_handler("message", self._on_message)
        for kind in ("presence_available", "presence_unavailable", "presence_subscribe", "presence_subscribed",
                     "presence_unsubscribe", "presence_unsubscribed"):
            client.add_event_handler(kind, self._on_presence)
        self._client = client
        if self.server.tls:
            client.ca_certs = self.server.cert_file
        client.connect((HOST, self.server.port), disable_starttls=not self.server.tls)
        self._loop.run_until_complete(client.disconnected)
        # The client leaves tasks behind after its stream ends; end them before the loop closes.
        pending = asyncio.all_tasks(self._loop)
        for task in pending:
            task.cancel()
        self._loop.run_until_complete(asyncio.gather(*pending, return_exceptions=True))
        self._loop.close()

    async def _on_start(self, _event):
        self._client.send_presence()
        await self._client.get_roster()
        self._ready.set()

    def _on_message(self, msg):
        with self._cond:
            self.messages.append({"from": str(msg["from"]), "type": msg["type"], "thread": msg["thread"],
                                  "body": msg["body"]})
            self._cond.notify_all()

    def _on_presence(self, prs):
        with self._cond:
            self.presences.append({"from": str(prs["from"]), "type": prs["type"]})
            self._cond.notify_all()

    def _call(self, fn):
        self._loop.call_soon_threadsafe(fn)

    def send_message(self, to, body, mtype="chat", thread=None):
        def send():
            msg = self._client.make_message(mto=to, mbody=body, mtype=mtype)
            if thread:
                msg["thread"] = thread
            msg.send()
        self._call(send)

    def send_presence(self, to, ptype):
        self._call(lambda: self._client.send_presence(pto=to, ptype=ptype))

    def _wait(self, items, pred, timeout):
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._cond:
            while True:
                for item in items:
                    if pred(item):
                        return item
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("%s: nothing matching arrived; got %r" % (self.jid, items))
                self._cond.wait(left)

    def wait_message(self, pred=lambda m: True, timeout=None):
        return self._wait(self.messages, pred, timeout)

    def wait_presence(self, pred=lambda p: True, timeout=None):
        return self._wait(self.presences, pred, timeout)

    def close(self):
        if self._client is not None and self._thread.is_alive():
            self._call(lambda: self._client.disconnect())
            self._thread.join(10)
