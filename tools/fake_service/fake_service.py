#!/usr/bin/python3
"""A stand-in for the music service, for tests and the offline demo.

One port on 127.0.0.1 serves both schemes: the first byte of every connection
is peeked, and a TLS handshake (0x16) gets the connection wrapped in TLS.

HTTPS
  /                  top page; its script reads the user id from the fragment
                     ("#/user/songs/rank?id=UID") and points the iframe
                     "g_iframe" at /ranking?id=UID
  /ranking?id=UID    the ranking document; clicking #songsall renders the
                     all-time list from the data file. Each request is
                     logged as one JSON line {"target", "time"} to
                     --request-log.
HTTP
  /api/song/lyric?…  answered by lyric_endpoint.respond(query, headers, lyrics)
                     with query = {name: value} of the decoded query string,
                     headers = {name: value} as received, lyrics = the data
                     file's "lyrics" member; it returns
                     (status, [(name, value), …], body bytes). Each request is
                     logged as one JSON line {"target", "headers", "time"} to
                     --request-log, "time" in seconds since the epoch.

Data file:
  {"users": {"UID": {"structure": true,
                     "entries": [{"id": "123", "title": "…", "artist": "- A-B",
                                  "omit": "link"|"artist"|"href"|"txt"|null}],
                     "delay": seconds}},   hold the ranking document back
   "lyrics": {"MUSIC_ID": …}}
An unknown user gets a page without the list structure, as a ranking that is
not public does.

Usage: fake_service.py --port PORT --certs DIR --data FILE [--request-log FILE]
prints "READY PORT" once listening (PORT 0 picks a free port). DIR holds
server.pem (leaf and CA) and server.key, as make_certs.sh writes them.
"""
import argparse
import ctypes
import importlib
import os
import json
import socket
import socketserver
import signal
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler
from pathlib import Path

TOP_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Music</title></head>
<body>
<div class="g-topbar">Music</div>
<iframe id="g_iframe" name="g_iframe" src="about:blank" width="1000" height="800"></iframe>
<script>
var m = /^#\\/user\\/songs\\/rank\\?id=(.*)$/.exec(location.hash);
var uid = '';
if (m) { try { uid = decodeURIComponent(m[1]); } catch (e) { uid = m[1]; } }
document.getElementById('g_iframe').src = '/ranking?id=' + encodeURIComponent(uid);
</script>
</body></html>
"""

RANKING_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Ranking</title></head>
<body>
<div class="g-wrap">header</div>
<div id="board"></div>
<span id="songsweek">Last week</span> <span id="songsall">All time</span>
<script>
var USER = %s;
function el(tag, cls, text) {
  var e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
function render() {
  var board = document.getElementById('board');
  board.textContent = '';
  if (!USER.structure) { board.appendChild(el('p', '', 'No ranking to show.')); return; }
  var wrap = el('div', 'g-wrap p-prf'), rec = el('div', 'm-record'), flag = el('div', 'j-flag');
  var ul = el('ul');
  USER.entries.forEach(function (s, i) {
    var li = el('li'), song = el('div', 'song'), num = el('span', 'num', (i + 1) + '.');
    var omit = s.omit || '';
    var txt = el('span', omit === 'txt' ? 'name' : 'txt');
    if (omit === 'link') {
      txt.appendChild(el('b', '', s.title));
    } else {
      var a = el('a');
      if (omit !== 'href') a.setAttribute('href', '/song?id=' + s.id);
      a.appendChild(el('b', '', s.title));
      txt.appendChild(a);
    }
    var ar = el('span', 'ar');
    if (omit !== 'artist') ar.appendChild(el('span', 's-fc8', s.artist));
    txt.appendChild(ar);
    song.appendChild(num);
    song.appendChild(txt);
    li.appendChild(song);
    ul.appendChild(li);
  });
  flag.appendChild(ul);
  rec.appendChild(flag);
  wrap.appendChild(rec);
  board.appendChild(wrap);
}
document.getElementById('songsall').addEventListener('click', render);
</script>
</body></html>
"""


def script_json(value):
    # Inside a <script> element "</" would end it early.
    return json.dumps(value, ensure_ascii=True).replace("</", "<\\/")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeMusic/1"

    def log_message(self, fmt, *args):
        pass

    def send(self, status, headers, body):
        self.send_response(status)
        names = {name.lower() for name, _ in headers}
        for name, value in headers:
            self.send_header(name, value)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def html(self, text):
        self.send(200, [("Content-Type", "text/html; charset=utf-8"),
                        ("Cache-Control", "no-store")], text.encode("utf-8"))

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if isinstance(self.connection, ssl.SSLSocket):
            if path == "/":
                return self.html(TOP_PAGE)
            if path == "/ranking":
                uid = urllib.parse.parse_qs(query, keep_blank_values=True).get("id", [""])[0]
                self.server.log_request_line({"target": self.path, "time": time.time()})
                user = self.server.data.get("users", {}).get(uid, {"structure": False, "entries": []})
                if user.get("delay"):
                    time.sleep(float(user["delay"]))
                user = {"structure": bool(user.get("structure", True)),
                        "entries": user.get("entries", [])}
                return self.html(RANKING_PAGE % script_json(user))
        elif path == "/api/song/lyric":
            return self.lyric(query)
        self.send(404, [("Content-Type", "text/plain")], b"not found")

    def lyric(self, query):
        headers = {name: value for name, value in self.headers.items()}
        self.server.log_request_line({"target": self.path, "headers": headers, "time": time.time()})
        try:
            endpoint = importlib.import_module("lyric_endpoint")
            status, extra, body = endpoint.respond(
                dict(urllib.parse.parse_qsl(query, keep_blank_values=True)),
                headers, self.server.data.get("lyrics", {}))
        except Exception as error:  # a missing or broken endpoint shows as a server error
            return self.send(500, [("Content-Type", "text/plain")], repr(error).encode())
        self.send(status, list(extra), body)


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, tls, data, request_log):
        super().__init__(("127.0.0.1", port), Handler)
        self.tls = tls
        self.data = data
        self.log_lock = threading.Lock()
        self.request_log = open(request_log, "a", encoding="utf-8") if request_log else None

    def log_request_line(self, record):
        if not self.request_log:
            return
        with self.log_lock:
            self.request_log.write(json.dumps(record, ensure_ascii=False) + "\n")
            self.request_log.flush()

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread, so a slow handshake holds up no one else.
        request.settimeout(30)
        try:
            first = request.recv(1, socket.MSG_PEEK)
            if not first:
                return
            if first[0] == 0x16:
                request = self.tls.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        pass  # a browser dropping a keep-alive connection is no fault


def end_with_parent():
    """Ends the server when the process that started it dies, so a test that
    crashes leaves no server behind holding its port and its output pipe."""
    parent = os.getppid()
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        return
    if os.getppid() != parent:
        sys.exit(0)


def main():
    end_with_parent()
    parser = argparse.ArgumentParser(description="Fake music service")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--request-log")
    args = parser.parse_args()

    sys.path.insert(0, str(Path(__file__).resolve().parent))
    data = json.loads(Path(args.data).read_text(encoding="utf-8"))
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    certs = Path(args.certs)
    tls.load_cert_chain(certs / "server.pem", certs / "server.key")
    server = Server(args.port, tls, data, args.request_log)
    print(f"READY {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
