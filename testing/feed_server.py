"""A small local HTTP server standing in for the outside services the screen-saver feeds fetch from.

    with FeedServer({"/screensaver/playlist.xml": b"<PlayLists>...</PlayLists>"}) as feeds:
        conf = {"screenSaverServerUrl": feeds.base_url}
        ...
        feeds.hits("/screensaver/playlist.xml")   # how many GETs that path has had

Paths not in the table answer 404. set_silent(path) makes a path accept the request and never answer
(a feed that hangs); the server stops answering it only when the server is closed.
"""

import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"


class FeedServer:
    def __init__(self, pages=None):
        self.pages = dict(pages or {})
        self.silent = set()
        self.requests = []  # full request targets, in order
        self._lock = threading.Lock()
        self._closing = threading.Event()
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                with owner._lock:
                    owner.requests.append(self.path)
                    body = owner.pages.get(path)
                    silent = path in owner.silent
                if silent:
                    owner._closing.wait()
                    return
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer((HOST, 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def base_url(self):
        return "http://%s:%d" % (HOST, self.server.server_address[1])

    def set_page(self, path, body):
        with self._lock:
            self.pages[path] = body if isinstance(body, bytes) else body.encode()

    def remove_page(self, path):
        with self._lock:
            self.pages.pop(path, None)

    def set_silent(self, path):
        with self._lock:
            self.silent.add(path)

    def hits(self, path):
        with self._lock:
            return sum(1 for r in self.requests if urllib.parse.urlsplit(r).path == path)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self._closing.set()
        self.server.shutdown()
        self.server.server_close()
