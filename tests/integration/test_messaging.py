"""Instant messaging end to end: the real service, a real prosody started here on its own loopback
port, and a family member's client (slixmpp).

The service's session is created from the registration saved through the calendar handler (its
password sealed in the store); chat messages from the member carry XML-RPC calls that the session
relays to the request server, and "handler.JBotHandler" sends messages through the session.
"""

import os
import re
import unittest
import xmlrpc.client

from domivo_harness import DomivoService, wait_until as wait_for
from xmpp_peer import DOMAIN, ProsodyPeer, XmppMember

BOT, BOT_PASSWORD = "bot", "Bot-pw-4417-secret"
MOM, MOM_PASSWORD = "mom", "mom-pw"
STRANGER, STRANGER_PASSWORD = "stranger", "stranger-pw"
BOT_JID = "%s@%s" % (BOT, DOMAIN)


def call_body(method, *params):
    return xmlrpc.client.dumps(tuple(params), methodname=method)


def start_family(add_cleanup, tls=False):
    """prosody with the three accounts, and the service logged in as the bot; add_cleanup receives
    what must be stopped. With tls, prosody requires TLS and the service trusts its certificate."""
    server = ProsodyPeer(tls=tls)
    add_cleanup(server.cleanup)
    for user, password in ((BOT, BOT_PASSWORD), (MOM, MOM_PASSWORD), (STRANGER, STRANGER_PASSWORD)):
        server.register(user, password)
    server.start()
    svc = DomivoService(conf={"jabberServerPort": server.port, "jbotPassword": BOT_PASSWORD,
                              "jabberServerUrl": DOMAIN + "/default",
                              "allowedMessagingSenders": "someone@else.test, %s@LocalHost" % MOM})
    # The certificate store the TLS library reads; the service inherits it from this process.
    saved = os.environ.get("SSL_CERT_FILE")
    if tls:
        os.environ["SSL_CERT_FILE"] = server.cert_file
    try:
        svc.start()
    finally:
        if tls:
            if saved is None:
                os.environ.pop("SSL_CERT_FILE")
            else:
                os.environ["SSL_CERT_FILE"] = saved
    add_cleanup(svc.cleanup)
    # The registration page's save: the password comes from the configuration and is sealed.
    assert svc.call("handler.CalendarHandler", "saveregisterdetails", ["login", BOT, "guid-1", "Boston", 1]) == 1
    assert BOT_PASSWORD not in svc.read_text("data/domivo.db")  # sealed
    # getJBSession answers at once; the Connect runs on the handler's worker and raises the flag.
    svc.call("handler.JBotHandler", "getJBSession")
    wait_for(lambda: svc.call("handler.JBotHandler", "getJbSessionFlag") == 1, "the session to be created")
    return server, svc


class MessagingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server, cls.svc = start_family(cls.addClassCleanup)
        cls.mom = XmppMember(cls.server, MOM, MOM_PASSWORD).__enter__()
        cls.addClassCleanup(cls.mom.close)

    def ask(self, member, body, thread=None, mtype="chat"):
        """Sends body to the bot and answers the next reply (replies are matched by a fresh thread)."""
        member.send_message(BOT_JID, body, mtype=mtype, thread=thread)
        return member.wait_message(lambda m: m["from"].startswith(BOT_JID) and m["thread"] == thread)

    def test_request_and_webrequest_relays_are_answered(self):
        # A list result: "request" spreads it over params, "webrequest" keeps one param.
        cases = [
            ("request", "getregisterdetails", (["login", BOT, "Boston", "guid-1", 1],), "r1"),
            ("webrequest", "getregisterdetails", ([["login", BOT, "Boston", "guid-1", 1]],), "w1"),
            ("request", "testMethod", (["Hello.............."],), "r2"),
        ]
        for kind, method, expected, thread in cases:
            with self.subTest(kind=kind, method=method):
                reply = self.ask(self.mom, call_body(kind, "handler.CalendarHandler", method, []), thread)
                self.assertEqual(reply["type"], "chat")
                self.assertTrue(reply["body"].startswith("<?xml version='1.0' ?><methodResponse>\n"))
                params, _ = xmlrpc.client.loads(reply["body"])
                if kind == "request" and method == "getregisterdetails":
                    self.assertEqual(list(params), expected[0])
                else:
                    self.assertEqual(list(params), [expected[0][0]] if method == "testMethod" else expected[0])

    def test_unreadable_bodies_are_answered_with_their_texts(self):
        cases = [
            ("", ["empty msg"], "e1"),
            ("plain words, not a call", ["Exception in xmlrpc"], "e2"),
            (call_body("dummy", "handler.CalendarHandler"), ["Exception in xmlrpc", "Invalid arguments"], "e3"),
        ]
        for body, texts, thread in cases:
            with self.subTest(body=body):
                self.mom.send_message(BOT_JID, body, thread=thread)
                for text in texts:
                    self.mom.wait_message(lambda m: m["thread"] == thread and m["body"] == text)

    def test_dummy_relay_runs_the_call_without_reply_and_strangers_get_nothing(self):
        before = self.svc.call("handler.CalendarHandler", "notificationStatus")
        with XmppMember(self.server, STRANGER, STRANGER_PASSWORD) as stranger:
            stranger.send_message(BOT_JID, call_body("dummy", "handler.CalendarHandler", "showNewReminder",
                                                     ["k1", "from a stranger"]), thread="s1")
            stranger.send_message(BOT_JID, call_body("request", "handler.CalendarHandler", "testMethod", []),
                                  thread="s2")
            refused = "sender not allowed: %s@%s" % (STRANGER, DOMAIN)
            wait_for(lambda: self.svc.app_log().count(refused) == 2, "both refusals")
            # The member's own dummy call, then a request: its reply comes after the dummy was handled
            # (one session thread, in order of arrival).
            self.mom.send_message(BOT_JID, call_body("dummy", "handler.CalendarHandler", "showNewReminder",
                                                     ["k2", "from mom"]), thread="d1")
            self.ask(self.mom, call_body("request", "handler.CalendarHandler", "testMethod", []), "d2")
            self.assertEqual(self.svc.call("handler.CalendarHandler", "notificationStatus"), before + 1)
            self.assertFalse(any(m["thread"] == "d1" for m in self.mom.messages))
            self.assertEqual(stranger.messages, [])

    def test_a_subscription_is_returned(self):
        with XmppMember(self.server, STRANGER, STRANGER_PASSWORD, resource="sub") as member:
            member.send_presence(BOT_JID, "subscribe")
            member.wait_presence(lambda p: p["from"].startswith(BOT_JID) and p["type"] == "subscribed")
            member.wait_presence(lambda p: p["from"].startswith(BOT_JID) and p["type"] == "subscribe")

    def test_send_msg_reaches_the_member(self):
        self.assertEqual(self.svc.call("handler.JBotHandler", "SendMsg", MOM, "dinner at six"), False)
        msg = self.mom.wait_message(lambda m: m["body"] == "dinner at six")
        self.assertTrue(msg["from"].startswith(BOT_JID))

    def test_the_password_is_written_nowhere(self):
        self.ask(self.mom, call_body("request", "handler.CalendarHandler", "testMethod", []), "p1")
        protocol = self.svc.read_text("jbotlog.txt")
        self.assertIn("<message", protocol)
        for name, text in (("protocol log", protocol), ("application log", self.svc.app_log()),
                           ("output", self.svc.read_text("output.txt")), ("service log", self.svc.service_log())):
            with self.subTest(name=name):
                self.assertNotIn(BOT_PASSWORD, text)
        # No SASL exchange is readable in the protocol log.
        self.assertIsNone(re.search(r"<auth[^>]*>[^<\[]", protocol))

    def test_the_control_server_listens_on_loopback_only(self):
        port = int(self.svc.conf["jbotsvrPort"])
        with open("/proc/net/tcp") as f:
            listening = [line.split()[1] for line in f.readlines()[1:] if line.split()[3] == "0A"]
        self.assertIn("0100007F:%04X" % port, listening)
        self.assertNotIn("00000000:%04X" % port, listening)


class TlsTest(unittest.TestCase):
    def test_the_session_secures_the_stream_the_server_offers(self):
        server, svc = start_family(self.addCleanup, tls=True)
        protocol = svc.read_text("jbotlog.txt")
        self.assertIn("<starttls", protocol)
        self.assertIn("<proceed", protocol)
        with XmppMember(server, MOM, MOM_PASSWORD) as mom:
            self.assertEqual(svc.call("handler.JBotHandler", "SendMsg", MOM, "over TLS"), False)
            mom.wait_message(lambda m: m["body"] == "over TLS")
        self.assertNotIn(BOT_PASSWORD, svc.read_text("jbotlog.txt"))


class SessionLifeTest(unittest.TestCase):
    def test_comes_back_after_a_server_restart_once_flagged_and_ends_cleanly(self):
        server, svc = start_family(self.addCleanup)
        control = xmlrpc.client.ServerProxy(svc.conf["jbotsrvUrl"])
        server.stop()
        # The session sees the loss: connected false, so it does not reconnect by itself.
        wait_for(lambda: control.GetConnectionStatus() is False, "the session to see the loss")
        server.start()
        self.assertEqual(svc.call("handler.JBotHandler", "setUserNamePasswd", BOT), 1)
        wait_for(lambda: "Jabber Connectednnnnnnnnnnn" in svc.app_log(), "the session to log in again", 90)
        with XmppMember(server, MOM, MOM_PASSWORD) as mom:
            svc.call("handler.JBotHandler", "SendMsg", MOM, "back again")
            mom.wait_message(lambda m: m["body"] == "back again")
            # Stopping the service closes the session's stream: the member sees the bot leave.
            mom.send_presence(BOT_JID, "subscribe")
            mom.wait_presence(lambda p: p["from"].startswith(BOT_JID) and p["type"] == "subscribed")
            self.assertEqual(svc.stop(), 0)
            mom.wait_presence(lambda p: p["from"].startswith(BOT_JID) and p["type"] == "unavailable")
        # The stream was closed by the session, not dropped with the process.
        last_sent = [line for line in svc.read_text("jbotlog.txt").splitlines() if "SENT:" in line][-1]
        self.assertIn("</stream:stream>", last_sent)
        self.assertNotIn("Excpetion in Process", svc.read_text("output.txt").split("back again")[-1])



if __name__ == "__main__":
    unittest.main()
