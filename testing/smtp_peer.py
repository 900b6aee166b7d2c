"""A real SMTP server for tests: aiosmtpd on a free loopback port.

As a module:
    with SmtpPeer(login=("mum", "secret"), refuse={"nobody@example.org"}) as peer:
        ... send to 127.0.0.1:peer.port ...
        peer.wait_for(1)      # the messages received so far, waiting up to a few seconds for one

As a program (for the C++ tests): smtp_peer.py [--login user:password] [--refuse addr]... [--out file]
prints the port on its first line, appends each received message to --out as one JSON line, and runs
until its standard input closes.

With a login set, the server offers AUTH LOGIN and PLAIN without TLS (loopback only) and accepts only
that login; mail is accepted without a login too, as many home servers do. Addresses in `refuse` are
refused at RCPT with 550.
"""

import argparse
import json
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
from ports import free_port

# aiosmtpd warns about its own older session field on every login.
warnings.filterwarnings("ignore", message="Session.login_data is deprecated")


class _Handler:
    def __init__(self, peer):
        self.peer = peer

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.peer.refuse:
            return "550 5.1.1 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        login = session.auth_data.login.decode() if session.authenticated and session.auth_data else None
        message = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "data": envelope.original_content.decode("utf-8", "replace"),
            "login": login,
        }
        with self.peer.lock:
            self.peer.messages.append(message)
            if self.peer.out:
                with open(self.peer.out, "a", encoding="utf-8") as f:
                    f.write(json.dumps(message) + "\n")
        return "250 Message accepted for delivery"


class SmtpPeer:
    def __init__(self, login=None, refuse=(), out=None):
        self.login = login
        self.refuse = {a.lower() for a in refuse}
        self.out = out
        self.messages = []
        self.lock = threading.Lock()
        self.port = free_port()
        kwargs = {}
        if login is not None:
            kwargs = dict(authenticator=self._authenticate, auth_require_tls=False, auth_required=False)
        self.controller = Controller(_Handler(self), hostname="127.0.0.1", port=self.port, **kwargs)

    def _authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode(), auth_data.password.decode()) == tuple(self.login)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    def start(self):
        self.controller.start()
        return self

    def stop(self):
        self.controller.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def wait_for(self, count, timeout=10.0):
        """The messages received, once there are at least count (or after timeout)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.messages) >= count:
                    return list(self.messages)
            time.sleep(0.05)
        with self.lock:
            return list(self.messages)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--login")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--out")
    args = parser.parse_args()
    login = tuple(args.login.split(":", 1)) if args.login else None
    peer = SmtpPeer(login=login, refuse=args.refuse, out=args.out).start()
    print(peer.port, flush=True)
    try:
        sys.stdin.read()
    finally:
        peer.stop()


if __name__ == "__main__":
    main()
