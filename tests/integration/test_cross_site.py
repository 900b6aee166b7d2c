"""Pages of another site against the real service: a page served from a second local HTTP server tries to
plant a calendar entry through headless chromium (a fetch without CORS, a text/plain form, a sandboxed
frame whose origin is "null") and to read the calendar back; and raw requests with a foreign Host (what a
page on a DNS-rebound name sends), foreign origins and form types. The service's own clients keep
working: Python's xmlrpc.client, pages of its own origin, old clients without Host, serverNames."""

import http.server
import json
import socket
import threading
import unittest
import xmlrpc.client

from browser import start_browser, wait_for
from domivo_harness import CAL, HOST, DomivoService, FamilyTestCase


def entry(title, date="12/04/2026"):
    """A SaveEvent value array for a one-day entry of Ann's."""
    values = [""] * 25
    values[0:12] = [title, "SimpleEntry", date, "", "", "", ["ann"], "0", "", "", "", ""]
    values[15:25] = ["", 0, 0, 0, 0, 0, 1, "Chores", "", ""]
    return values


def save_call(title):
    return xmlrpc.client.dumps((CAL, "SaveEvent", [entry(title), "None"]), "requestHandler")


def script_text(value):
    """value as a JavaScript literal that may stand inside a <script> element."""
    return json.dumps(value).replace("</", "<\\/")


ATTACK_PAGE = """<!doctype html>
<html><head><title>You have won</title></head><body>
<p id="state"></p>
<form id="form" method="POST" enctype="text/plain" target="sink"><input type="hidden" id="field"></form>
<iframe name="sink" id="sink"></iframe>
<script>
const target = %(target)s;
const done = [];
function report(what) {
  done.push(what);
  document.getElementById('state').textContent = done.join(' ');
}

// A fetch without CORS: the browser sends it as text/plain without asking the service first.
fetch(target, {method: 'POST', mode: 'no-cors', body: %(fetch_body)s})
  .then(() => report('fetch'), () => report('fetch'));

// A form whose text/plain body "name=value" is the whole call.
const formBody = %(form_body)s;
const cut = formBody.indexOf('=');
const field = document.getElementById('field');
field.name = formBody.slice(0, cut);
field.value = formBody.slice(cut + 1);
const form = document.getElementById('form');
form.action = target;
document.getElementById('sink').addEventListener('load', () => report('form'), {once: true});
form.submit();

// A sandboxed frame: its requests carry "Origin: null".
window.addEventListener('message', (e) => { if (e.data === 'null-origin') report('null-origin'); });
const frame = document.createElement('iframe');
frame.sandbox = 'allow-scripts';
frame.srcdoc = '<script>fetch(' + JSON.stringify(target) + ', {method: "POST", mode: "no-cors", body: ' +
  JSON.stringify(%(null_body)s) + '}).then(() => parent.postMessage("null-origin", "*"), ' +
  '() => parent.postMessage("null-origin", "*"))<' + '/script>';
document.body.appendChild(frame);

// Reading: a CORS request with the XML type, which the browser must first ask the service about.
fetch(target, {method: 'POST', headers: {'Content-Type': 'text/xml'}, body: %(read_body)s})
  .then((r) => r.text()).then((t) => report('read:' + t.length), () => report('read-refused'));
</script></body></html>
"""


class AttackerSite:
    """A second local HTTP server, on its own port (so another origin), serving one page at "/"."""

    def __init__(self, page):
        body = page.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((HOST, 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def url(self):
        return "http://%s:%d/" % (HOST, self.server.server_address[1])

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def raw_request(svc, method, target, headers, body=b""):
    """(status, body) of one raw HTTP/1.0 request with exactly these header lines."""
    head = "%s %s HTTP/1.0\r\n" % (method, target)
    for name, value in headers:
        head += "%s: %s\r\n" % (name, value)
    head += "Content-Length: %d\r\n\r\n" % len(body)
    reply = svc.raw(head.encode("latin-1") + body)
    status_line, _, rest = reply.partition(b"\r\n")
    return int(status_line.split()[1]), rest.partition(b"\r\n\r\n")[2]


def all_reported(driver):
    """The attacker page's report once each of its four attempts has had its answer, else None."""
    state = driver.find_element("id", "state").text
    return state if len(state.split()) == 4 else None


class CrossSitePageTest(FamilyTestCase):
    def planted(self):
        view = self.cal("getEventsForMonth", ["ann", "bob"], 12, 2026, "all")
        self.assertIsInstance(view, dict, self.svc.log_tail())
        return sorted(e["EventName"] for entries in view.values() for e in entries)

    def test_a_page_of_another_site_writes_nothing_and_reads_nothing(self):
        target = "http://%s:%d/RPC2" % (HOST, self.svc.port)
        page = ATTACK_PAGE % {
            "target": script_text(target),
            "fetch_body": script_text(save_call("Planted by fetch")),
            "form_body": script_text(save_call("Planted by form")),
            "null_body": script_text(save_call("Planted from null")),
            "read_body": script_text(xmlrpc.client.dumps((CAL, "getEventsForMonth", [["ann"], 12, 2026, "all"]),
                                                         "requestHandler")),
        }
        with AttackerSite(page) as site:
            driver = start_browser()
            self.addCleanup(driver.quit)
            driver.get(site.url)
            state = wait_for(driver, all_reported)

        self.assertIn("read-refused", state.split())
        self.assertEqual(self.planted(), [])
        log = self.svc.app_log()
        # The page's requests did reach the service, and each kind of refusal was logged.
        self.assertIn('refused POST from 127.0.0.1: the Origin "%s"' % site.url.rstrip("/"), log)
        self.assertIn('refused POST from 127.0.0.1: the Origin "null"', log)
        self.assertIn("refused OPTIONS from 127.0.0.1", log)

        # The family's own client still writes.
        self.assertNotEqual(self.cal("SaveEvent", entry("Dentist"), "None"), False)
        self.assertEqual(self.planted(), ["Dentist"])


class CrossSiteRawTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = DomivoService(conf={"serverNames": "domivo.home, Box.Lan"}).start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.svc.stop()
        finally:
            cls.svc.cleanup()

    def test_foreign_host_and_origin_and_form_types_get_403_and_no_data(self):
        port = self.svc.port
        read = xmlrpc.client.dumps((CAL, "testMethod", []), "requestHandler").encode()
        own = "http://127.0.0.1:%d" % port
        cases = [
            # What a page on a name rebound to the service's address sends, reading and writing.
            ("GET", "/app/", [("Host", "evil.example:%d" % port)], b"", 403),
            ("POST", "/RPC2", [("Host", "evil.example:%d" % port), ("Content-Type", "text/xml")], read, 403),
            ("POST", "/RPC2", [("Host", "localhost.evil.example"), ("Content-Type", "text/xml")], read, 403),
            ("POST", "/RPC2", [("Host", "127.0.0.1"), ("Content-Type", "text/plain")], read, 403),
            ("POST", "/RPC2", [("Host", "127.0.0.1"), ("Content-Type", "application/x-www-form-urlencoded")],
             read, 403),
            ("POST", "/RPC2", [("Host", "127.0.0.1"), ("Content-Type", "text/xml"), ("Origin", "null")], read, 403),
            ("POST", "/RPC2", [("Host", "127.0.0.1"), ("Content-Type", "text/xml"),
                               ("Origin", "http://evil.example:%d" % port)], read, 403),
            ("POST", "/RPC2", [("Host", "127.0.0.1"), ("Content-Type", "text/xml"),
                               ("Origin", "http://127.0.0.1:%d" % (port + 1))], read, 403),
            # The service's own clients.
            ("POST", "/RPC2", [("Host", "127.0.0.1:%d" % port), ("Content-Type", "text/xml"), ("Origin", own)],
             read, 200),
            ("POST", "/RPC2", [("Host", "LOCALHOST:%d" % port), ("Content-Type", "text/xml; charset=utf-8")],
             read, 200),
            ("POST", "/RPC2", [("Host", "[::1]:%d" % port), ("Content-Type", "application/xml")], read, 200),
            ("POST", "/RPC2", [("Content-Type", "text/xml")], read, 200),  # an old client: no Host
            ("POST", "/RPC2", [("Host", "domivo.home:%d" % port), ("Content-Type", "text/xml"),
                               ("Origin", "http://box.lan:%d" % port)], read, 200),
            ("GET", "/app/", [("Host", "box.lan")], b"", 200),
        ]
        for method, target, headers, body, want in cases:
            with self.subTest(method=method, headers=headers):
                status, reply = raw_request(self.svc, method, target, headers, body)
                self.assertEqual(status, want, reply[:200])
                if want == 403:
                    self.assertNotIn(b"Hello", reply)
                    self.assertNotIn(b"<html", reply.lower())
                    self.assertLess(len(reply), 100)
        self.assertIn('the Host "evil.example:%d" is not one of the service\'s names' % port, self.svc.app_log())

    def test_pythons_client_works_under_every_own_name(self):
        for name in ("127.0.0.1", "localhost", "domivo.home"):
            with self.subTest(name=name):
                # Python's client names the host of its URL; the connection still goes to 127.0.0.1.
                transport = _PinnedTransport()
                proxy = xmlrpc.client.ServerProxy("http://%s:%d/" % (name, self.svc.port), transport=transport)
                self.assertEqual(proxy.requestHandler(CAL, "testMethod", []), "Hello..............")


class _PinnedTransport(xmlrpc.client.Transport):
    """Connects to 127.0.0.1 whatever host the URL names; the Host header keeps the URL's name."""

    def make_connection(self, host):
        connection = super().make_connection(host)
        port = connection.port
        connection._create_connection = lambda address, *args: socket.create_connection((HOST, port), *args)
        return connection


if __name__ == "__main__":
    unittest.main()
