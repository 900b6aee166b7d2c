"""The request server's side of the web app, against the real service: the app's files under /app/, the
contact-file upload and its import into a member's address book, and the allowedClients setting."""

import os
import re
import stat
import time
import unittest

from domivo_harness import DomivoService, primary_page

SETUP = "handler.SetupHandler"
BOOK = "handler.AddressBookHandler"

CSP = ("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
       "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'")
MIB = 1024 * 1024


def source_file(relpath):
    root = os.environ.get("DOMIVO_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(root, relpath), "rb") as f:
        return f.read()


def parse(reply):
    """(status, headers with lower-case names, body) of a raw HTTP reply."""
    head, _, body = reply.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, body


def request(svc, method, target, headers=(), body=b""):
    head = "%s %s HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n" % (method, target, svc.port)
    for name, value in headers:
        head += "%s: %s\r\n" % (name, value)
    if body or method == "POST":
        head += "Content-Length: %d\r\n" % len(body)
    return parse(svc.raw(head.encode("latin-1") + b"\r\n" + body, timeout=30))


def import_row(first, last, phone="", email=""):
    row = [""] * 33
    row[0], row[2], row[8], row[4], row[28] = first, last, phone, email, "Salem"
    return ",".join(row) + "\n"


class WebAppServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService()
        cls.svc.write_file("ui/images/a.gif", b"GIF89a\x00\x01")
        cls.svc.start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.svc.stop()
        finally:
            cls.svc.cleanup()

    def get(self, target, headers=()):
        return request(self.svc, "GET", target, headers)

    def upload(self, body, content_type="text/csv", headers=()):
        return request(self.svc, "POST", "/app/upload", [("Content-Type", content_type)] + list(headers), body)

    def test_app_files_with_their_types_and_policy(self):
        cases = [("/app/", "web/index.html", "text/html; charset=utf-8"),
                 ("/app/app.js", "web/app.js", "text/javascript; charset=utf-8"),
                 ("/app/pages/month.js", "web/pages/month.js", "text/javascript; charset=utf-8"),
                 ("/app/style.css", "web/style.css", "text/css; charset=utf-8")]
        for target, path, content_type in cases:
            status, headers, body = self.get(target)
            self.assertEqual((status, headers["content-type"]), (200, content_type), target)
            self.assertEqual(body, source_file(path), target)
            self.assertEqual(headers["content-security-policy"], CSP)
            self.assertEqual(headers["x-content-type-options"], "nosniff")
            self.assertEqual(headers["referrer-policy"], "no-referrer")
            self.assertEqual(headers["cache-control"], "no-cache")
            self.assertRegex(headers["etag"], r'^"[0-9a-f]{32}"$')

        # Revalidation: the same bytes answer 304 without a body; another tag gets the file.
        _, headers, _ = self.get("/app/app.js")
        tag = headers["etag"]
        for if_none_match, want in ((tag, 304), ('W/' + tag, 304), ('"other", ' + tag, 304), ("*", 304),
                                    ('"other"', 200)):
            status, again, body = self.get("/app/app.js", [("If-None-Match", if_none_match)])
            self.assertEqual(status, want, if_none_match)
            self.assertEqual(again["etag"], tag)
            self.assertEqual(body == b"", want == 304)
        self.assertNotEqual(self.get("/app/style.css")[1]["etag"], tag)

    def test_refused_paths_and_methods(self):
        for target in ("/app/../conf.txt", "/app/%2e%2e/conf.txt", "/app/pages/../app.js", "/app//app.js",
                       "/app/.hidden.js", "/app/nothere.js", "/app/notes.txt", "/app/pages/", "/app/upload"):
            status, headers, body = self.get(target)
            self.assertEqual((status, body), (404, b""), target)
            self.assertEqual(headers["content-security-policy"], CSP)
        status, headers, _ = self.get("/app")
        self.assertEqual((status, headers["location"]), (301, "/app/"))

        for method, target, allow in (("HEAD", "/app/", "GET"), ("PUT", "/app/app.js", "GET"),
                                      ("DELETE", "/app/app.js", "GET"), ("OPTIONS", "/app/", "GET"),
                                      ("POST", "/app/app.js", "GET"), ("POST", "/app", "GET"),
                                      ("PUT", "/app/upload", "POST")):
            status, headers, body = request(self.svc, method, target)
            self.assertEqual((status, headers.get("allow"), body), (405, allow, b""), method + " " + target)

        # The other routes are as they were: pictures, 403 for anything else, XML-RPC on any other path.
        self.assertEqual(self.get("/userImg/a.gif")[2], b"GIF89a\x00\x01")
        for target in ("/index.html", "/userImg/../conf.txt", "/apps/app.js"):
            self.assertEqual(self.get(target)[0], 403, target)
        self.assertEqual(self.svc.call("handler.CalendarHandler", "noSuchMethod"), False)

    def test_uploaded_contact_file_is_imported_into_a_members_book(self):
        self.assertEqual(self.svc.call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann"])), "familyinfo")
        content = ("First,Middle,Last\n" + import_row("Al", "Adams", "1", "al@x") + import_row("Bo", "Baker")).encode()
        status, headers, body = self.upload(content)
        self.assertEqual((status, headers["content-type"]), (200, "text/plain; charset=utf-8"))
        path = body.decode()
        self.assertRegex(path, r"^uploads/[0-9a-f]{32}\.csv$")
        with open(self.svc.path(path), "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertEqual(stat.S_IMODE(os.stat(self.svc.path("uploads")).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(self.svc.path(path)).st_mode), 0o600)

        self.assertEqual(self.svc.call(BOOK, "uploadAddressToDB", "Ann", path), "Success")
        self.assertEqual(self.svc.call(BOOK, "getContactList", "Ann", "a")[0], ["AdamsAl1al@x"])
        self.assertEqual(self.svc.call(BOOK, "getContactList", "Ann", "b")[0], ["BakerBo"])

        # Each upload gets its own name, and clears out uploads older than a day.
        stale = self.svc.write_file("uploads/stale.csv", b"old")
        recent = self.svc.write_file("uploads/recent.csv", b"young")
        two_days_ago = time.time() - 2 * 24 * 3600
        os.utime(stale, (two_days_ago, two_days_ago))
        status, _, second = self.upload(b"h\n", "application/octet-stream; charset=binary")
        self.assertEqual(status, 200)
        self.assertNotEqual(second.decode(), path)
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.exists(recent))
        self.assertTrue(os.path.exists(self.svc.path(path)))

    def test_upload_limits(self):
        uploads = lambda: set(os.listdir(self.svc.path("uploads"))) if os.path.isdir(self.svc.path("uploads")) else set()
        before = uploads()
        cases = [(b"x" * (5 * MIB + 1), "text/csv", (), 413),
                 (b"a,b\n", "text/plain", (), 415),
                 (b"a,b\n", "multipart/form-data; boundary=x", (), 415),
                 (b"a=b", "application/x-www-form-urlencoded", (), 415),
                 (b"a,b\n", "text/csv", [("Origin", "http://evil.example")], 403),
                 (b"a,b\n", "text/csv", [("Origin", "null")], 403)]
        for body, content_type, headers, want in cases:
            status, _, _ = self.upload(body, content_type, headers)
            self.assertEqual(status, want, (len(body), content_type, headers))
        self.assertEqual(uploads(), before)  # nothing stored for a refused upload

        for content_type in ("application/vnd.ms-excel", None):  # what browsers give a .csv file, or nothing
            headers = [("Content-Type", content_type)] if content_type else []
            self.assertEqual(request(self.svc, "POST", "/app/upload", headers, b"a,b\n")[0], 200, content_type)
        origin = [("Origin", "http://127.0.0.1:%d" % self.svc.port)]
        status, _, path = self.upload(b"y" * (5 * MIB), "text/csv", origin)
        self.assertEqual(status, 200)
        self.assertEqual(os.path.getsize(self.svc.path(path.decode())), 5 * MIB)


class AllowedClientsTest(unittest.TestCase):
    """A list without the loopback range: the test's own client is refused on every route."""

    def test_client_outside_the_list_is_refused_everywhere(self):
        with DomivoService(conf={"allowedClients": "10.0.0.0/8, not-an-address"}) as svc:
            svc.write_file("ui/images/a.gif", b"GIF89a")
            replies = [svc.get("/app/"), svc.get("/app/app.js"), svc.get("/userImg/a.gif"),
                       svc.post("<?xml version='1.0'?><methodCall><methodName>requestHandler</methodName>"
                                "<params><param><value>handler.CalendarHandler</value></param><param><value>x"
                                "</value></param><param><value><array><data/></array></value></param></params>"
                                "</methodCall>"),
                       request(svc, "POST", "/app/upload", [("Content-Type", "text/csv")], b"a,b\n")]
            for reply in replies[:4]:
                status, _, body = parse(reply)
                self.assertEqual((status, body), (403, b""))
            self.assertEqual(replies[4][0], 403)
            self.assertFalse(os.path.exists(svc.path("uploads")))
            log = svc.app_log()
            # One line for the address, however often it came (the start-up probe included), and the
            # bad entry named.
            refused = [line for line in log.splitlines() if "refused the client 127.0.0.1" in line]
            self.assertEqual(len(refused), 1, log)
            self.assertIn('"not-an-address"', log)


if __name__ == "__main__":
    unittest.main()
