#!/usr/bin/python3
"""A small HTTP server for the tests: serves a folder and misbehaves on request.

Usage: http_server.py ROOT
Listens on 127.0.0.1 at a free port and prints that port on its first line
once it accepts connections. The first part of a request's path picks the
behaviour; the rest names a file under ROOT where a file is served:

  /files/NAME            the file as it is (404 page when missing)
  /gzip/NAME             the file with Content-Encoding: gzip
  /deflate/NAME          the file with Content-Encoding: deflate (zlib stream)
  /encoded/CODINGS/NAME   the file encoded by each of CODINGS in turn (gzip,
                         deflate, or raw-deflate: bare deflate data, named
                         deflate), with a Content-Encoding naming them so
  /gzipped/NAME          a file that is gzip already, as it is, with
                         Content-Encoding: gzip
  /status/CODE/...       an HTML page with that status code
  /redirect/CODE/PATH    a redirect of that code to /PATH
  /loop/...              a redirect to itself, for ever
  /echo/...              text/plain: the request line, its headers, a blank
                         line and the request body (any method)
  /last/                 the echo of the request before this one
  /stall/SECONDS/NAME    headers and half the file, then silence for SECONDS
                         (or until the client goes), then the rest
  /truncate/NAME         full Content-Length, half the file, then the close
  /reset/NAME            full Content-Length, half the file, then a reset
                         (an abortive close)
  /cut/ENCODING/NAME     the file gzip- or deflate-encoded, only the first half
                         of the encoded body sent, with a Content-Length of
                         that half
  /trickle/RATE/SECONDS/NAME
                         the headers, then the file at RATE bytes a second
                         (a tenth of that every tenth of a second) for
                         SECONDS (or until the client goes), then the rest
  /raw/NAME              the file is the whole reply as it is (status line,
                         headers, body), then the close
"""

import gzip
import http.server
import os
import socket
import struct
import sys
import time
import zlib
from urllib.parse import unquote


def raw_deflate(data):
    packer = zlib.compressobj(wbits=-15)
    return packer.compress(data) + packer.flush()


ENCODERS = {"gzip": gzip.compress, "deflate": zlib.compress, "raw-deflate": raw_deflate}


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
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length else b""
        if kind != "last":
            self.server.last_request = self.echo()
        handler = getattr(self, "reply_" + kind, None)
        if handler is None:
            self.page(404, "No such behaviour")
            return
        handler(rest)

    # --- helpers -------------------------------------------------------

    def echo(self):
        lines = [self.requestline]
        lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
        return ("\n".join(lines) + "\n\n").encode() + self.body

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

    def after_headers(self, name, send_body):
        """The headers of the file's reply (its full Content-Length), then
        send_body(data) sends what the behaviour sends of it."""
        data = self.file_bytes(name)
        if data is None:
            self.page(404, "Not Found")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        send_body(data)

    def half_then(self, name, after_half):
        def half(data):
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            after_half(data[len(data) // 2:])

        self.after_headers(name, half)

    # --- behaviours ----------------------------------------------------

    def reply_files(self, rest):
        self.serve(rest)

    def reply_gzip(self, rest):
        self.serve(rest, ENCODERS["gzip"], "gzip")

    def reply_deflate(self, rest):
        self.serve(rest, ENCODERS["deflate"], "deflate")

    def reply_encoded(self, rest):
        codings, _, name = rest.partition("/")
        codings = codings.split(",")

        def encode(data):
            for coding in codings:
                data = ENCODERS[coding](data)
            return data

        self.serve(name, encode, ", ".join(c.replace("raw-", "") for c in codings))

    def reply_cut(self, rest):
        encoding, _, name = rest.partition("/")
        encode = ENCODERS[encoding]

        def first_half(data):
            encoded = encode(data)
            return encoded[: len(encoded) // 2]

        self.serve(name, first_half, encoding)

    def reply_gzipped(self, rest):
        self.serve(rest, lambda data: data, "gzip")

    def reply_status(self, rest):
        code = int(rest.split("/", 1)[0])
        self.page(code, "Status %d" % code)

    def reply_redirect(self, rest):
        code, _, target = rest.partition("/")
        self.send(int(code), b"", [("Location", "/" + target)])

    def reply_loop(self, rest):
        self.send(302, b"", [("Location", self.path)])

    def reply_echo(self, rest):
        self.send(200, self.echo(), [("Content-Type", "text/plain")])

    def reply_last(self, rest):
        self.send(200, self.server.last_request, [("Content-Type", "text/plain")])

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

    def reply_reset(self, rest):
        def reset(remainder):
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))

        self.half_then(rest, reset)

    def reply_trickle(self, rest):
        rate, seconds, name = rest.split("/", 2)
        piece = max(1, int(rate) // 10)

        def trickle(data):
            deadline = time.monotonic() + float(seconds)
            sent = 0
            while sent < len(data) and time.monotonic() < deadline:
                self.wfile.write(data[sent:sent + piece])
                self.wfile.flush()
                sent += piece
                time.sleep(0.1)
            self.wfile.write(data[sent:])

        self.after_headers(name, trickle)

    def reply_raw(self, rest):
        self.close_connection = True
        data = self.file_bytes(rest)
        if data is None:
            self.page(404, "Not Found")
            return
        self.wfile.write(data)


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
    server.last_request = b""
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
