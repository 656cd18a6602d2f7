#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for trying the browser build: `serve.py DIR
[PORT]`, PORT 8000 by default, or any free port where that one is taken.
Prints the page's address once it listens. Python's own http.server would do
too, but takes the type of .wasm from the machine's MIME tables, and
browsers compile WebAssembly as it streams in only when it comes as
application/wasm; here the type is set."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".html": "text/html", ".txt": "text/plain"}

    def log_message(self, format, *args):  # one line a request, on stderr
        sys.stderr.write("serve: %s\n" % (format % args))


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
