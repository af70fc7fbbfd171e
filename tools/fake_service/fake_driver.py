#!/usr/bin/python3
"""A stand-in for ChromeDriver, for the tests of the WebDriver client.

Started as the real driver is (with --port=0), it prints
"ChromeDriver was started successfully on port N." and answers on
127.0.0.1:N:
  POST /session               a session "s1"; with FAKE_DRIVER_SESSION=hang
                              never answered, as a driver stuck at its start
  GET  /session/s1/source     the page source chosen by FAKE_DRIVER_SOURCE:
                              unset: a small page; "huge": 70 MiB of text;
                              "garbage": a body that is not JSON; "error": a
                              WebDriver error (404, "no such window")
  GET  /shutdown              answers, then ends the process
  anything else               {"value": null}
Each request is logged as one JSON line {"method", "path", "content_type",
"body"} to the file FAKE_DRIVER_LOG, when set.
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fake_service import end_with_parent  # noqa: E402

SOURCES = {
    None: lambda: (200, json.dumps({"value": "<html><body>page</body></html>"}).encode()),
    "huge": lambda: (200, json.dumps({"value": "a" * (70 * 1024 * 1024)}).encode()),
    "garbage": lambda: (200, b"this is not JSON"),
    "error": lambda: (404, json.dumps({"value": {"error": "no such window",
                                                 "message": "window gone\nfrom the fake's stack"}}).encode()),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8") if length else ""
        log = os.environ.get("FAKE_DRIVER_LOG")
        if log:
            with open(log, "a", encoding="utf-8") as out:
                out.write(json.dumps({"method": self.command, "path": self.path,
                                      "content_type": self.headers.get("Content-Type", ""),
                                      "body": body}) + "\n")
        if self.command == "POST" and self.path == "/session":
            if os.environ.get("FAKE_DRIVER_SESSION") == "hang":
                time.sleep(3600)
            return self.answer(200, json.dumps({"value": {"sessionId": "s1", "capabilities": {}}}).encode())
        if self.command == "GET" and self.path == "/session/s1/source":
            return self.answer(*SOURCES[os.environ.get("FAKE_DRIVER_SOURCE") or None]())
        self.answer(200, b'{"value": null}')
        if self.path == "/shutdown":
            threading.Thread(target=self.server.shutdown).start()

    do_GET = do_POST = do_DELETE = handle_any


def main():
    end_with_parent()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"ChromeDriver was started successfully on port {server.server_address[1]}.", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
