#!/usr/bin/env python3
"""Serves the browser build (a static folder) on 127.0.0.1 only.

    serve_web.py [FOLDER] [--port N]

Any static web host does as well; this one exists so that `make serve-web`
needs nothing beyond Python. The web tests use the same server, and read
what was asked of it from its request log.
"""
import argparse
import functools
import http.server
import os
import sys
import threading

# The .wasm type matters: without it browsers refuse to compile the module
# while it downloads and fall back to a slower path, with a console error.
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".webmanifest": "application/manifest+json"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES)

    def send_response(self, code, message=None):
        super().send_response(code, message)
        # Only a file found may be kept: a host's 404 is not cached.
        if code == 200 and self.server.max_age is not None:
            self.send_header("Cache-Control", "max-age=%d" % self.server.max_age)

    def log_request(self, code="-", size="-"):
        with self.server.lock:
            self.server.requests.append((self.command, self.path, int(code) if isinstance(code, int) else 0))

    def log_message(self, format, *args):
        pass  # one line per file would bury the address


def start(folder, port=0, max_age=None, handler=Handler):
    """Starts serving `folder` in a background thread; returns the server,
    whose server_address holds the port actually taken and whose `requests`
    lists every (method, path, status) answered. `max_age` (seconds) lets
    browsers keep each file that long without asking again, as many hosts
    do. `handler` is Handler or a class made from it."""
    handler = functools.partial(handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.max_age = max_age
    server.requests = []
    server.lock = threading.Lock()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser(description="Serve the browser build on 127.0.0.1.")
    parser.add_argument("folder", nargs="?", default="build/web")
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        print("serve_web: %s has no index.html: run make web first" % args.folder, file=sys.stderr)
        return 1
    try:
        server = start(args.folder, args.port)
    except OSError as error:
        print("serve_web: cannot listen on 127.0.0.1:%d: %s (pick another with --port)"
              % (args.port, error.strerror), file=sys.stderr)
        return 1
    print("Orvanel is at http://127.0.0.1:%d/ (Ctrl+C stops the server)" % server.server_address[1], flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
