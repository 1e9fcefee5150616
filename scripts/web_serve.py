#!/usr/bin/env python3
"""Serves build/web/ over HTTP, compressed: a request for FILE that accepts brotli or gzip gets
FILE.br or FILE.gz (written beside it by scripts/web_pack.py) with its Content-Encoding.

  scripts/web_serve.py BUILD_WEB_DIR [PORT]     (scripts/web serve runs it on 127.0.0.1:8080)

The tests import start() to serve on a free port in a thread.
"""
import functools
import http.server
import os
import socketserver
import sys
import threading

TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".json": "application/json",
         ".webmanifest": "application/manifest+json", ".data": "application/octet-stream"}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))  # in order of preference


def accepted(header):
    """The content codings an Accept-Encoding header allows (those with q=0 refused)."""
    codings = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = params.strip()
        if q.startswith("q="):
            try:
                if float(q[2:]) == 0:
                    continue
            except ValueError:
                continue
        if name:
            codings.add(name.strip().lower())
    return codings


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    quiet = False

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's "/"
            path = os.path.join(path, "index.html")
        allowed = accepted(self.headers.get("Accept-Encoding"))
        for coding, suffix in ENCODINGS:
            if coding in allowed and os.path.isfile(path + suffix):
                f = open(path + suffix, "rb")
                try:
                    stat = os.fstat(f.fileno())
                    self.send_response(200)
                    self.send_header("Content-Type", self.guess_type(path))
                    self.send_header("Content-Encoding", coding)
                    self.send_header("Content-Length", str(stat.st_size))
                    self.send_header("Last-Modified", self.date_time_string(int(stat.st_mtime)))
                    self.send_header("Vary", "Accept-Encoding")
                    self.end_headers()
                    return f
                except BaseException:
                    f.close()
                    raise
        return super().send_head()

    def end_headers(self):
        # The service worker is looked at on every visit, so that a new build replaces the old.
        if self.path.split("?", 1)[0].endswith("/sw.js"):
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        if not self.quiet:
            super().log_message(*args)


def start(folder, port=0, host="127.0.0.1", quiet=True, handler_class=Handler):
    """Serves folder in a background thread; returns (server, base URL). server.shutdown() stops it.
    handler_class: Handler or a subclass of it."""
    handler = functools.partial(type("QuietHandler", (handler_class,), {"quiet": quiet}), directory=str(folder))
    server = socketserver.ThreadingTCPServer((host, port), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://{host}:{server.server_address[1]}/"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: web_serve.py BUILD_WEB_DIR [PORT]")
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
    handler = functools.partial(Handler, directory=sys.argv[1])
    socketserver.ThreadingTCPServer.allow_reuse_address = True
    with socketserver.ThreadingTCPServer(("127.0.0.1", port), handler) as server:
        print(f"web: serving http://127.0.0.1:{port}/ compressed (Ctrl-C stops)", file=sys.stderr)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
