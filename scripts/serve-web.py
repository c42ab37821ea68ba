#!/usr/bin/env python3
"""Serves a folder on localhost with the types a page of modules and
WebAssembly needs, compressed for browsers that take gzip, and prints its
address.

Usage: serve-web.py [--port N] [FOLDER]   (default build/web, port 8000; 0 picks a free one)
"""

import argparse
import gzip
import http.server
import io
import os
import sys

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".webmanifest": "application/manifest+json",
    ".css": "text/css",
    ".html": "text/html",
    ".png": "image/png",
}
# The types worth compressing (a PNG is compressed already).
COMPRESSED = {TYPES[ext] for ext in (".wasm", ".js", ".webmanifest", ".css", ".html")}


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves the server's `folder`, which may change between requests."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def __init__(self, request, client_address, server):
        super().__init__(request, client_address, server, directory=server.folder)

    def cache_control(self):
        """A new build is seen at once; the service worker does the caching."""
        return "no-cache"

    def end_headers(self):
        self.send_header("Cache-Control", self.cache_control())
        super().end_headers()

    def send_head(self):
        """A text or WebAssembly file is sent compressed when the browser
        takes gzip (the builder shrinks to about a third); anything else, a
        folder without its slash or a browser without gzip, as before."""
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        takes_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not (takes_gzip and os.path.isfile(path) and self.guess_type(path) in COMPRESSED):
            return super().send_head()
        modified = self.date_time_string(int(os.stat(path).st_mtime))
        if self.headers.get("If-Modified-Since") == modified:
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return None
        with open(path, "rb") as f:
            # mtime=0: the same file gives the same bytes.
            body = gzip.compress(f.read(), mtime=0)
        self.send_response(http.HTTPStatus.OK)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", modified)
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that leaves a page mid-transfer closes its connection.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def make_server(folder, port=0, handler=Handler):
    """A server on 127.0.0.1 for `folder` (its `folder` attribute); port 0
    picks a free port."""
    server = Server(("127.0.0.1", port), handler)
    server.folder = os.path.abspath(folder)
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("folder", nargs="?", default=os.path.join("build", "web"))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        sys.exit(f"serve-web: no page in {args.folder}: run scripts/build-web.sh first")
    server = make_server(args.folder, args.port)
    print(f"Kestrelwing page: http://localhost:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
