#!/usr/bin/env python3
"""An RFC 3161 time-stamp server on 127.0.0.1 for the signing tests.

    tsa_server.py PKI_DIRECTORY

PKI_DIRECTORY is one that make_test_pki.sh made (its tsa.cnf, tsa.key,
tsa.pem). The server listens on a free port of 127.0.0.1, prints the port on
standard output and answers each POST of a time-stamp query with
`openssl ts -reply`. It stops when its standard input closes (the test that
started it has ended) or after ten minutes, whichever comes first.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

LIFETIME_SECONDS = 600


class Handler(http.server.BaseHTTPRequestHandler):
    pki = ""

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as scratch:
            query_path = os.path.join(scratch, "query.tsq")
            reply_path = os.path.join(scratch, "reply.tsr")
            with open(query_path, "wb") as f:
                f.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", os.path.join(self.pki, "tsa.cnf"),
                 "-queryfile", query_path, "-out", reply_path],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if done.returncode != 0:
                self.send_error(500, done.stderr.decode(errors="replace")[:200])
                return
            with open(reply_path, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    Handler.pki = os.path.abspath(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    stop = threading.Event()

    def wait_for_stdin():
        sys.stdin.read()
        stop.set()

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    stop.wait(LIFETIME_SECONDS)
    server.shutdown()


if __name__ == "__main__":
    main()
