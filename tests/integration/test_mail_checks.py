"""The mail settings page's server checks (serverAuthentication, testMail) through Python's XML-RPC
client against the running service and a real SMTP server (aiosmtpd) on loopback: the answers for
every outcome, what arrives, and that no password reaches the logs or the output over a whole run."""

import datetime
import email
import email.policy
import ipaddress
import logging
import os
import socket
import ssl
import tempfile
import unittest

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

from domivo_harness import DomivoService
from smtp_peer import SmtpPeer, free_port

SETUP = "handler.SetupHandler"
LOGIN = "mum"
PASSWORD = "Kx7-mail-secret"
WRONG = "Wz3-not-the-one"
REFUSED = "nobody@example.org"


def row(server, login=LOGIN, password=PASSWORD):
    return {"UserName": "Mum", "servername": server, "smtpuname": login, "smtppassw": password}


def test_map(server, address="mum@example.org", login="", password="", message="Hello from the set-up page"):
    return {"userName": "Mum", "servername": server, "smtpuname": login, "smtppassw": password,
            "emailAddress": address, "message": message}


class SilentServer:
    """Accepts connections into its backlog and never says a word."""

    def __enter__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.server = "127.0.0.1:%d" % self.sock.getsockname()[1]
        return self

    def __exit__(self, *exc):
        self.sock.close()


class StartTlsServer:
    """An SMTP server that offers STARTTLS with a certificate nobody trusts, and AUTH LOGIN before TLS
    too; it records every login attempt that reaches it."""

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory()
        key = ec.generate_private_key(ec.SECP256R1())
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
        now = datetime.datetime.now(datetime.timezone.utc)
        cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
                .not_valid_after(now + datetime.timedelta(days=1))
                .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                               critical=False)
                .sign(key, hashes.SHA256()))
        cert_file, key_file = os.path.join(self.dir.name, "cert.pem"), os.path.join(self.dir.name, "key.pem")
        with open(cert_file, "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        with open(key_file, "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert_file, key_file)
        self.attempts = []
        self.port = free_port()
        self.controller = Controller(object(), hostname="127.0.0.1", port=self.port, tls_context=context,
                                     require_starttls=False, auth_require_tls=False, auth_required=False,
                                     authenticator=self._authenticate)
        self.controller.start()
        self.server = "127.0.0.1:%d" % self.port
        return self

    def _authenticate(self, server, session, envelope, mechanism, auth_data):
        self.attempts.append(mechanism)
        return AuthResult(success=False, handled=False)

    def __exit__(self, *exc):
        self.controller.stop()
        self.dir.cleanup()


class MailChecksTest(unittest.TestCase):
    def setUp(self):
        self.svc = DomivoService().start()
        self.addCleanup(self.svc.cleanup)
        self.addCleanup(self.check_no_password)
        self.addCleanup(self.svc.stop)
        self.peer = SmtpPeer(login=(LOGIN, PASSWORD), refuse={REFUSED}).start()
        self.addCleanup(self.peer.stop)
        self.open_peer = SmtpPeer(refuse={REFUSED}).start()
        self.addCleanup(self.open_peer.stop)
        self.server = "127.0.0.1:%d" % self.peer.port
        self.open_server = "127.0.0.1:%d" % self.open_peer.port
        self.closed = "127.0.0.1:%d" % free_port()

    def check_no_password(self):
        for name, text in (("application log", self.svc.app_log()), ("output", self.svc.read_text("output.txt")),
                           ("service log", self.svc.service_log())):
            for secret in (PASSWORD, WRONG):
                self.assertNotIn(secret, text, name)

    def call(self, method, *args):
        return self.svc.call(SETUP, method, *args)

    def assertNothing(self, answer):
        self.assertIs(answer, False)  # nothing goes on the wire as boolean 0

    def assertCode(self, answer, code):
        self.assertEqual((type(answer), answer), (int, code))

    def test_server_authentication_answers(self):
        cases = [
            ("correct login", [row(self.server)], None),
            ("login with blanks around the fields", [row(" %s " % self.server, " mum ", " %s " % PASSWORD)], None),
            ("no login at a server that takes mail without one", [row(self.open_server, "", "")], None),
            ("wrong password", [row(self.server, password=WRONG)], 0),
            ("unknown login", [row(self.server, login="dad")], 0),
            ("closed port", [row(self.closed)], 0),
            ("not a server name", [row("mail server.example.org")], 0),
            ("second row refused", [row(self.server), row(self.server, password=WRONG)], 0),
            ("every row passes", [row(self.server), row(self.open_server, "", "")], None),
            ("no rows", [], None),
        ]
        for name, rows, code in cases:
            with self.subTest(name):
                answer = self.call("serverAuthentication", rows)
                if code is None:
                    self.assertNothing(answer)
                else:
                    self.assertCode(answer, code)
        self.assertEqual(self.peer.messages + self.open_peer.messages, [], "a login check sends no mail")
        self.assertIn("serverAuthentication", self.svc.app_log())

    def test_server_authentication_with_a_broken_row_is_logged_and_answers_nothing(self):
        self.assertNothing(self.call("serverAuthentication", [{"servername": self.server}]))
        self.assertIn("error :  class  setupHandler;  method   serverAuthentication;", self.svc.app_log())

    def test_test_mail_answers(self):
        cases = [
            ("sent without login", test_map(self.open_server), 1),
            ("sent after login", test_map(self.server, login=LOGIN, password=PASSWORD), 1),
            ("login refused", test_map(self.server, login=LOGIN, password=WRONG), 0),
            ("closed port", test_map(self.closed, login=LOGIN, password=PASSWORD), 2),
            ("recipient refused", test_map(self.open_server, address=REFUSED), 4),
            ("recipient refused after login", test_map(self.server, address=REFUSED, login=LOGIN, password=PASSWORD),
             4),
        ]
        for name, test, code in cases:
            with self.subTest(name):
                self.assertCode(self.call("testMail", "Mail", test), code)
        log = self.svc.app_log()
        self.assertIn("info : SMTP Return Code : 235", log)
        self.assertIn("info : SMTP Return Code : 535", log)
        console = self.svc.service_log()  # the service's console lines go to its service log
        for line in ("SMTP SERVER Authentication failed", "Invalid Server Name ", "MAIL NOT SENT "):
            self.assertIn(line + "\n", console)

    def test_test_mail_message_as_it_arrives(self):
        test = test_map(" %s " % self.server, address="  mum@example.org ", login=LOGIN, password=PASSWORD,
                        message="  Hello Mum.\n.\nBye  ")
        self.assertCode(self.call("testMail", "Mail", test), 1)
        [got] = self.peer.wait_for(1)
        self.assertEqual((got["mail_from"], got["rcpt_tos"], got["login"]),
                         ("mum@example.org", ["mum@example.org"], LOGIN))
        message = email.message_from_string(got["data"], policy=email.policy.default)
        self.assertEqual((message["From"], message["To"], message["Subject"]),
                         ("mum@example.org", "mum@example.org", "Domivo test email successfully generated"))
        self.assertEqual(message.get_content_type(), "multipart/mixed")
        parts = list(message.iter_parts())
        self.assertEqual([p.get_content_type() for p in parts], ["text/plain"])
        self.assertEqual(parts[0].get_content().replace("\r\n", "\n").rstrip("\n"), "Hello Mum.\n.\nBye")

    def test_text_mode_without_the_settings_maps_answers_nothing(self):
        self.assertNothing(self.call("testMail", "SMS", test_map(self.open_server, address="5551234@sms.example.org")))
        self.assertEqual(self.open_peer.messages, [])

    def test_a_server_that_never_answers_ends_the_check_and_the_service_answers_again(self):
        with SilentServer() as silent:
            self.assertCode(self.call("serverAuthentication", [row(silent.server)]), 0)
            self.assertCode(self.call("testMail", "Mail", test_map(silent.server, login=LOGIN, password=PASSWORD)), 2)
        self.assertCode(self.call("testMail", "Mail", test_map(self.open_server)), 1)

    def test_a_server_offering_starttls_never_sees_the_login_when_its_certificate_fails(self):
        quiet = logging.getLogger("mail.log")  # the server's own report of the refused handshake
        level = quiet.level
        quiet.setLevel(logging.CRITICAL)
        self.addCleanup(quiet.setLevel, level)
        with StartTlsServer() as tls:
            self.assertNothing(self.call("serverAuthentication", [row(tls.server)]))
            self.assertNothing(self.call("testMail", "Mail", test_map(tls.server, login=LOGIN, password=PASSWORD)))
            self.assertEqual(tls.attempts, [])
        self.assertIn("error :  class   calendarHandler;  method   mailer ; ", self.svc.app_log())


if __name__ == "__main__":
    unittest.main()
