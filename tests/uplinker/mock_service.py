#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A loopback HTTPS stand-in for the video service's login and upload
endpoints, for the uploader's tests. It writes each request it gets into a
folder (the request line, the headers, the body, byte for byte) and answers
as told on its command line. It prints its port on the first line of its
output once it listens.

  mock_service.py CERT KEY FOLDER [--login-status N] [--login-body TEXT]
                  [--upload-status N] [--upload-body TEXT] [--stall-upload]
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("folder")
    parser.add_argument("--login-status", type=int, default=200)
    parser.add_argument("--login-body", default="Auth=TOKEN-123\nYouTubeUser=someone\n")
    parser.add_argument("--upload-status", type=int, default=201)
    parser.add_argument("--upload-body", default=(
        "<?xml version='1.0' encoding='UTF-8'?><entry><link rel='alternate' "
        "type='text/html' href='http://www.youtube.com/watch?v=Vid-eo_42&amp;feature=youtube_gdata'"
        "/><link rel='self'/></entry>\n"))
    parser.add_argument("--stall-upload", action="store_true")
    args = parser.parse_args()
    count = [0]
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_POST(self):
            with lock:
                count[0] += 1
                n = count[0]
            length = int(self.headers.get("Content-Length", "0"))
            upload = self.path.endswith("/uploads")
            if upload and args.stall_upload:
                # Takes a little of the body, then neither reads nor answers.
                self.rfile.read(min(length, 1024))
                with open(os.path.join(args.folder, "stalled"), "w") as f:
                    f.write("yes")
                time.sleep(120)
                return
            body = self.rfile.read(length)
            base = os.path.join(args.folder, "request%d" % n)
            with open(base + ".body", "wb") as f:
                f.write(body)
            with open(base + ".json", "w") as f:
                json.dump({"requestline": self.requestline,
                           "headers": [[k, v] for k, v in self.headers.items()]}, f)
            status = args.upload_status if upload else args.login_status
            text = (args.upload_body if upload else args.login_body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(text)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(text)
            self.close_connection = True

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
