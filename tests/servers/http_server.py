#!/usr/bin/python3
"""A small HTTP server for the tests: serves a folder and misbehaves on request.

Usage: http_server.py ROOT
Listens on 127.0.0.1 at a free port and prints that port on its first line
once it accepts connections. The first part of a request's path picks the
behaviour; the rest names a file under ROOT where a file is served:

  /files/NAME            the file as it is (404 page when missing)
  /gzip/NAME             the file with Content-Encoding: gzip
  /deflate/NAME          the file with Content-Encoding: deflate (zlib stream)
  /gzipped/NAME          a file that is gzip already, as it is, with
                         Content-Encoding: gzip
  /status/CODE/...       an HTML page with that status code
  /redirect/CODE/PATH    a redirect of that code to /PATH
  /loop/...              a redirect to itself, for ever
  /echo/...              text/plain: the request line, its headers, a blank
                         line and the request body (any method)
  /stall/SECONDS/NAME    headers and half the file, then silence for SECONDS
                         (or until the client goes), then the rest
  /truncate/NAME         full Content-Length, half the file, then the close
"""

import gzip
import http.server
import os
import sys
import time
import zlib
from urllib.parse import unquote


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuorvaleTestHTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def dispatch(self):
        parts = self.path.split("?", 1)[0].lstrip("/").split("/", 1)
        kind, rest = parts[0], (parts[1] if len(parts) > 1 else "")
        handler = getattr(self, "reply_" + kind, None)
        if handler is None:
            self.page(404, "No such behaviour")
            return
        handler(rest)

    # --- helpers -------------------------------------------------------

    def request_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def file_bytes(self, name):
        root = os.path.realpath(self.server.root)
        path = os.path.realpath(os.path.join(root, unquote(name)))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def send(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def page(self, code, title):
        body = ("<html><head><title>%d %s</title></head><body><h1>%s</h1>"
                "</body></html>\n" % (code, title, title)).encode()
        self.send(code, body, [("Content-Type", "text/html")])

    def serve(self, name, encode=None, encoding=None):
        data = self.file_bytes(name)
        if data is None:
            self.page(404, "Not Found")
            return
        headers = [("Content-Type", "application/octet-stream")]
        if encode:
            data = encode(data)
            headers.append(("Content-Encoding", encoding))
        self.send(200, data, headers)

    def half_then(self, name, after_half):
        data = self.file_bytes(name)
        if data is None:
            self.page(404, "Not Found")
            return
        half = len(data) // 2
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:half])
        self.wfile.flush()
        after_half(data[half:])

    # --- behaviours ----------------------------------------------------

    def reply_files(self, rest):
        self.serve(rest)

    def reply_gzip(self, rest):
        self.serve(rest, gzip.compress, "gzip")

    def reply_deflate(self, rest):
        self.serve(rest, zlib.compress, "deflate")

    def reply_gzipped(self, rest):
        self.serve(rest, lambda data: data, "gzip")

    def reply_status(self, rest):
        code = int(rest.split("/", 1)[0])
        self.page(code, "Status %d" % code)

    def reply_redirect(self, rest):
        code, _, target = rest.partition("/")
        self.request_body()
        self.send(int(code), b"", [("Location", "/" + target)])

    def reply_loop(self, rest):
        self.send(302, b"", [("Location", self.path)])

    def reply_echo(self, rest):
        lines = [self.requestline]
        lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
        body = ("\n".join(lines) + "\n\n").encode() + self.request_body()
        self.send(200, body, [("Content-Type", "text/plain")])

    def reply_stall(self, rest):
        seconds, _, name = rest.partition("/")

        def stall(remainder):
            deadline = time.monotonic() + float(seconds)
            self.connection.settimeout(0.1)
            while time.monotonic() < deadline:
                try:
                    if self.connection.recv(1) == b"":
                        return  # the client gave up
                except TimeoutError:
                    continue
                except OSError:
                    return
            self.connection.settimeout(None)
            self.wfile.write(remainder)

        self.half_then(name, stall)

    def reply_truncate(self, rest):
        def cut(remainder):
            self.close_connection = True

        self.half_then(rest, cut)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away mid-reply (a stopped or timed-out request)
        # is part of the tests, not a fault of the server.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
