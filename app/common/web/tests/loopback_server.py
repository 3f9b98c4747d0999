#!/usr/bin/env python3
"""A loopback HTTP(S) server for the web utility tests.

usage: loopback_server.py PORT_FILE [CERT KEY]
Listens on 127.0.0.1 on a free port, writes the port to PORT_FILE and serves until killed.
Every request except /log is recorded as "METHOD PATH"; /log answers the record.
"""
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

seen = []
seen_lock = threading.Lock()
TEXT = "第一行 line one\r\nsecond line\nthird".encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, length=True, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def route(self, method):
        path = self.path.split("?")[0]
        length = int(self.headers.get("Content-Length") or 0)
        posted = self.rfile.read(length) if length else b""
        if path == "/log":
            with seen_lock:
                return self.answer(200, "\n".join(seen).encode("utf-8"))
        with seen_lock:
            seen.append(method + " " + self.path)
        if path == "/len":
            return self.answer(200, TEXT)
        if path == "/nolen":
            return self.answer(200, TEXT, length=False)
        if path == "/empty":
            return self.answer(200, b"")
        if path == "/missing":
            return self.answer(404, b"not here")
        if path == "/postonly":
            return self.answer(200 if method == "POST" else 405, b"posted")
        if path.startswith("/status/"):
            return self.answer(int(path[8:]), b"status")
        if path == "/slow":
            time.sleep(20)
            return self.answer(200, b"late")
        if path == "/big":
            return self.answer(200, b"x" * (2 << 20))
        if path == "/bignolen":
            return self.answer(200, b"x" * (2 << 20), length=False)
        if path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return
        if path == "/redirect":
            target = urllib.parse.unquote(self.path.split("?", 1)[1])
            return self.answer(302, b"", headers=[("Location", target)])
        if path == "/echo":
            body = "%s\n%s\n" % (method, self.headers.get("Content-Type", ""))
            return self.answer(200, body.encode("utf-8") + posted)
        return self.answer(404, b"unknown")

    def do_GET(self):
        self.route("GET")

    def do_POST(self):
        self.route("POST")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests


def main():
    server = QuietServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port_file = sys.argv[1]
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
