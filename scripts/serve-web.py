#!/usr/bin/env python3
"""Serves a folder on localhost with the types a page of modules and
WebAssembly needs, and prints its address.

Usage: serve-web.py [--port N] [FOLDER]   (default build/web, port 8000; 0 picks a free one)
"""

import argparse
import http.server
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

    def log_message(self, *args):
        pass


def make_server(folder, port=0, handler=Handler):
    """A server on 127.0.0.1 for `folder` (its `folder` attribute); port 0
    picks a free port."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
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
