#!/usr/bin/env python3
"""A loopback HTTP server for the notice tests.

usage: notice_server.py ROOT PORT_FILE
Serves the files under ROOT on 127.0.0.1 at a free port (the query is ignored), writes the
port to PORT_FILE, appends every request line to ROOT/requests.log, and runs until killed.
"""
import os
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

root, port_file = sys.argv[1], sys.argv[2]


class Handler(SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("GET " + self.path + "\n")
        super().do_GET()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
