"""Drives an XML-RPC dispatcher served by the C++ HTTP server with Python's own XML-RPC client.

Usage: xmlrpc_peer_client.py PORT. The server offers echo(x), nothing(), fail(), record() and count(a, b).
"""
import http.client
import sys
import unittest
import xmlrpc.client

PORT = int(sys.argv.pop(1))
URL = "http://127.0.0.1:%d/RPC2" % PORT


class DispatcherSeenFromPython(unittest.TestCase):
    def setUp(self):
        self.proxy = xmlrpc.client.ServerProxy(URL)

    def test_values_come_back_unchanged(self):
        for value in [1, -5, 2**31 - 1, 1.5, 1e-300, True, False, "", "  ", "Zoë 日本 €",
                      "a<b&c>]]>", "one\ntwo", [], [1, ["x", {}]], {"k": [True, 2.25], "n": {}}]:
            with self.subTest(value=value):
                self.assertEqual(self.proxy.echo(value), value)

    def test_base64_and_datetime_arrive_as_text(self):
        self.assertEqual(self.proxy.echo(xmlrpc.client.Binary(b"hello")), "hello")
        self.assertEqual(self.proxy.echo(xmlrpc.client.DateTime("20031215T09:30:00")), "20031215T09:30:00")

    def test_nothing_is_false(self):
        self.assertIs(self.proxy.nothing(), False)

    def test_escaping_error_is_fault_1_with_kind_and_text(self):
        with self.assertRaises(xmlrpc.client.Fault) as cm:
            self.proxy.fail()
        self.assertEqual(cm.exception.faultCode, 1)
        self.assertEqual(cm.exception.faultString, "ValueError:bad value")

    def test_result_that_cannot_be_written_is_a_fault(self):
        with self.assertRaises(xmlrpc.client.Fault) as cm:
            self.proxy.record()
        self.assertEqual(cm.exception.faultCode, 1)
        self.assertTrue(cm.exception.faultString.startswith("TypeError:"), cm.exception.faultString)
        self.assertEqual(self.proxy.echo("still serving"), "still serving")

    def test_wrong_parameter_count_is_a_fault(self):
        with self.assertRaises(xmlrpc.client.Fault) as cm:
            self.proxy.count(1)
        self.assertEqual(cm.exception.faultCode, 1)
        self.assertTrue(cm.exception.faultString.startswith("TypeError:"), cm.exception.faultString)

    def test_unknown_method_is_a_fault(self):
        with self.assertRaises(xmlrpc.client.Fault) as cm:
            self.proxy.nope()
        self.assertEqual(cm.exception.faultCode, 1)
        self.assertEqual(cm.exception.faultString, 'method "nope" is not supported')

    def test_garbage_body_is_status_500_without_body(self):
        for body in [b"not xml at all", b"<methodCall><params/></methodCall>", b""]:
            with self.subTest(body=body):
                conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=20)
                conn.request("POST", "/RPC2", body=body, headers={"Content-Type": "text/xml"})
                reply = conn.getresponse()
                self.assertEqual(reply.status, 500)
                self.assertEqual(reply.read(), b"")
                conn.close()


if __name__ == "__main__":
    unittest.main()
