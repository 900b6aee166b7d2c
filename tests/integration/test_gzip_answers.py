"""XML-RPC answers in gzip for the clients that ask for it, through the real service: Python's
xmlrpc.client (which asks) reads the same values either way, a raw request that accepts gzip gets a
body that decodes to the plain answer byte for byte, and every other request gets the plain answer
as before."""

import gzip
import unittest
import xmlrpc.client

from domivo_harness import CAL, FamilyTestCase, status_of

MONTH_CALL = xmlrpc.client.dumps((CAL, "getEventsForMonth", [["ann", "bob"], 12, 2026, "all"]),
                                 "requestHandler").encode()
SMALL_CALL = xmlrpc.client.dumps((CAL, "testMethod", []), "requestHandler").encode()


def appointment(title, day):
    values = [""] * 25
    values[0:12] = [title, "SimpleEntry", "12/%d/2026" % day, "9:00a", "", "", ["ann", "bob"], "0", "", "", "", ""]
    values[15:25] = [title, 0, 0, 0, 0, "0", 1, "", "", ""]
    return values


def split_reply(reply):
    """(status, {lower-cased header name: value}, body) of raw reply bytes."""
    head, body = reply.split(b"\r\n\r\n", 1)
    fields = {}
    for line in head.split(b"\r\n")[1:]:
        name, value = line.decode("latin-1").split(":", 1)
        fields[name.strip().lower()] = value.strip()
    return status_of(reply), fields, body


class RecordingTransport(xmlrpc.client.Transport):
    """Python's own transport, keeping the Content-Encoding of each answer."""

    def __init__(self, accept_gzip):
        super().__init__()
        self.accept_gzip_encoding = accept_gzip
        self.encodings = []

    def parse_response(self, response):
        self.encodings.append(response.getheader("Content-Encoding", ""))
        return super().parse_response(response)


class GzipAnswersTest(FamilyTestCase):
    def setUp(self):
        super().setUp()
        batch = [appointment("Appointment number %d of the month" % i, 1 + i % 28) for i in range(60)]
        self.assertTrue(self.cal("inlineSaveEvent", batch))

    def post(self, body, accept_encoding=None):
        head = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n" % len(body)
        if accept_encoding is not None:
            head += "Accept-Encoding: %s\r\n" % accept_encoding
        return split_reply(self.svc.raw(head.encode() + b"\r\n" + body))

    def test_xmlrpc_client_reads_the_same_month_with_and_without_gzip(self):
        answers = {}
        for accept in (True, False):
            transport = RecordingTransport(accept)
            proxy = xmlrpc.client.ServerProxy(self.svc.url, transport=transport)
            answers[accept] = proxy.requestHandler(CAL, "getEventsForMonth", [["ann", "bob"], 12, 2026, "all"])
            self.assertEqual(transport.encodings, ["gzip" if accept else ""])
        self.assertEqual(sum(len(v) for v in answers[False].values()), 60)
        self.assertEqual(answers[True], answers[False])

    def test_gzip_only_for_requests_that_accept_it(self):
        status, plain_fields, plain = self.post(MONTH_CALL)
        self.assertEqual(status, 200)
        self.assertNotIn("content-encoding", plain_fields)
        self.assertNotIn("vary", plain_fields)
        self.assertEqual(int(plain_fields["content-length"]), len(plain))
        self.assertGreater(len(plain), 10000)
        for accept, compressed in (("gzip", True), ("gzip, deflate, br", True), ("deflate;q=1, GZIP;q=0.5", True),
                                   ("*", True), ("x-gzip", True), ("gzip;q=0", False), ("deflate", False),
                                   ("identity", False), ("", False)):
            with self.subTest(accept_encoding=accept):
                status, fields, body = self.post(MONTH_CALL, accept)
                self.assertEqual(status, 200)
                self.assertEqual(int(fields["content-length"]), len(body))
                self.assertEqual(fields["content-type"], "text/xml")
                if compressed:
                    self.assertEqual(fields.get("content-encoding"), "gzip")
                    self.assertEqual(fields.get("vary"), "Accept-Encoding")
                    self.assertLess(len(body), len(plain) // 4)
                    self.assertEqual(gzip.decompress(body), plain)
                else:
                    self.assertEqual((fields.keys(), body), (plain_fields.keys(), plain))

    def test_small_answers_and_errors_stay_plain(self):
        for call, expected_status in ((SMALL_CALL, 200), (b"this is not xml", 500)):
            with self.subTest(call=call[:40]):
                _, plain_fields, plain = self.post(call)
                status, fields, body = self.post(call, "gzip")
                self.assertEqual(status, expected_status)
                self.assertNotIn("content-encoding", fields)
                self.assertEqual((fields.keys(), body), (plain_fields.keys(), plain))


if __name__ == "__main__":
    unittest.main()
