#!/usr/bin/env python3
"""The updater tests' release server: HTTPS on 127.0.0.1 only.

Serves the files of --root by their path. A few paths misbehave on purpose:
  /stall/...            accepts the request and never answers
  /slow/<path>          answers <path> one byte per second
  /endless              a body that never ends (no length)
  /declared-huge        declares a length of 10 GiB, sends a little
  /truncate/<path>      declares <path>'s length, sends half, closes
  /redirect?to=<url>    302 to <url>
A file served while <file>.hold exists waits until the test removes it.
Each request's path goes to --log, one line each. The chosen port is printed
as "port <n>" once the server listens.

    update_server.py --root DIR --cert PEM --key PEM [--port N] [--log FILE]
"""

import argparse
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

CHUNK = 1 << 20


def make_handler(root, log_path, log_lock):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if log_path:
                with log_lock, open(log_path, "a", encoding="utf-8") as f:
                    f.write(self.path + "\n")
            url = urllib.parse.urlsplit(self.path)
            path = url.path
            try:
                if path.startswith("/stall/"):
                    time.sleep(3600)
                elif path.startswith("/slow/"):
                    self.send_file(path[len("/slow"):], delay=1.0)
                elif path == "/endless":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.end_headers()
                    block = b"x" * 65536
                    while True:
                        self.wfile.write(block)
                elif path == "/declared-huge":
                    self.send_response(200)
                    self.send_header("Content-Length", str(10 << 30))
                    self.end_headers()
                    self.wfile.write(b"x" * 65536)
                elif path.startswith("/truncate/"):
                    self.send_file(path[len("/truncate"):], truncate=True)
                elif path == "/redirect":
                    to = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
                    self.send_response(302)
                    self.send_header("Location", to)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                else:
                    self.send_file(path)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

        def send_file(self, path, delay=0.0, truncate=False):
            local = os.path.normpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
            if not local.startswith(os.path.abspath(root) + os.sep) or not os.path.isfile(local):
                self.send_error(404)
                return
            while os.path.exists(local + ".hold"):
                time.sleep(0.05)
            size = os.path.getsize(local)
            self.send_response(200)
            self.send_header("Content-Type", "text/html" if local.endswith(".html") else "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            left = size // 2 if truncate else size
            with open(local, "rb") as f:
                while left > 0:
                    piece = f.read(1 if delay else min(CHUNK, left))
                    if not piece:
                        break
                    self.wfile.write(piece)
                    left -= len(piece)
                    if delay:
                        self.wfile.flush()
                        time.sleep(delay)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default="")
    args = parser.parse_args()

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass  # clients that give up or refuse the certificate, on purpose

    server = Server(("127.0.0.1", args.port),
                                             make_handler(os.path.abspath(args.root), args.log, threading.Lock()))
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake happens in the request's own thread, so that a client
    # that stalls it holds up no one else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(f"port {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
