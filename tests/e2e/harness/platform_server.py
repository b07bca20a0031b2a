#!/usr/bin/env python3
"""The stand-in platform: HTTPS on 127.0.0.1:443, plain HTTP on :80, and a
control API (plain HTTP, JSON) on 127.0.0.1:<ctl-port>. Standard library only.

Platform side, for every host:
  - scripted answers (control POST /script), first match wins, in order added;
  - /__e2e/report (POST JSON {"key": ..., ...}): page reports;
  - /__e2e/driver/{register,poll,result,bye}: the page driver (site/e2e/driver.js);
  - static files of the site directory: /app/corvanta -> platform/panel.html,
    /<area>/<file> -> <site>/<area>/<file>.
Every platform request is recorded (control GET /requests).
The control API is described in README.md beside this file.
"""
import argparse
import base64
import http.server
import json
import mimetypes
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

# Platform pages that have no file name of their own.
ROUTES = {
    "/app/corvanta": "platform/panel.html",
    "/app/corvanta/": "platform/panel.html",
}
E2E_PREFIX = "/__e2e/"
POLL_HOLD = 15.0          # seconds a driver poll is held open when nothing is queued
PAGE_GONE_AFTER = POLL_HOLD + 10.0

mimetypes.add_type("text/javascript", ".js")
mimetypes.add_type("text/javascript", ".mjs")
mimetypes.add_type("application/wasm", ".wasm")
mimetypes.add_type("application/json", ".json")


class State:
    def __init__(self, site):
        self.site = os.path.realpath(site)
        self.cond = threading.Condition()
        self.seq = 0
        self.scripts = []        # dicts with "id", "left" (None = forever)
        self.requests = []
        self.reports = []
        self.pages = {}          # id -> page dict
        self.evals = {}          # eval id -> {"page", "js", "result"}
        self.eval_queue = {}     # page id -> [eval id]

    def next_seq(self):
        self.seq += 1
        return self.seq

    def reset(self):
        with self.cond:
            self.scripts.clear()
            self.requests.clear()
            self.reports.clear()
            self.pages.clear()
            self.evals.clear()
            self.eval_queue.clear()
            self.cond.notify_all()

    def wait_for(self, predicate, timeout):
        """Waits (holding cond) until predicate() is truthy; answers its last value."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                v = predicate()
                if v:
                    return v
                left = deadline - time.monotonic()
                if left <= 0:
                    return v
                self.cond.wait(min(left, 1.0))


def norm_headers(h):
    """Script headers: a dict or a list of [name, value] pairs (repeatable names)."""
    if not h:
        return []
    if isinstance(h, dict):
        return [(str(k), str(v)) for k, v in h.items()]
    return [(str(k), str(v)) for k, v in h]


CORS = [("Access-Control-Allow-Origin", "*"),
        ("Access-Control-Allow-Methods", "GET, POST, OPTIONS"),
        ("Access-Control-Allow-Headers", "*"),
        ("Access-Control-Max-Age", "600"),
        ("Cross-Origin-Resource-Policy", "cross-origin"),
        ("Cache-Control", "no-store")]


class PlatformHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "lumor-standin"
    sys_version = ""
    state = None  # set on the subclass
    scheme = "https"

    def log_message(self, fmt, *a):
        sys.stderr.write("%s %s %s\n" % (self.scheme, self.headers.get("Host", "-") if hasattr(self, "headers") else "-",
                                         fmt % a))

    # Every method goes through one place.
    def do_GET(self): self.handle_any()
    def do_POST(self): self.handle_any()
    def do_PUT(self): self.handle_any()
    def do_DELETE(self): self.handle_any()
    def do_PATCH(self): self.handle_any()
    def do_HEAD(self): self.handle_any()
    def do_OPTIONS(self): self.handle_any()

    def read_body(self):
        n = self.headers.get("Content-Length")
        if n is not None:
            try:
                return self.rfile.read(int(n))
            except ValueError:
                return b""
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            out = b""
            while True:
                line = self.rfile.readline()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
        return b""

    def handle_any(self):
        st = self.state
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        path = url.path or "/"
        host = (self.headers.get("Host") or "").lower()
        hostname = host.rsplit(":", 1)[0] if not host.endswith("]") else host
        internal = path.startswith(E2E_PREFIX)
        with st.cond:
            rec = {
                "seq": st.next_seq(), "time": time.time(), "scheme": self.scheme,
                "method": self.command, "host": hostname, "path": path, "query": url.query,
                "target": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", errors="replace"),
                "body_b64": base64.b64encode(body).decode(), "internal": internal,
                # The client's address and port: requests of one kept-alive connection share it.
                "peer": "%s:%d" % tuple(self.client_address[:2]),
            }
            st.requests.append(rec)
            st.cond.notify_all()
        if internal:
            return self.handle_e2e(path, body)
        script = self.take_script(hostname, path, url.query)
        if script is not None:
            return self.answer_script(script)
        return self.serve_static(path)

    # -- answers ---------------------------------------------------------

    def send(self, status, headers, body, head_only=False):
        self.send_response(status)
        names = {k.lower() for k, _ in headers}
        for k, v in headers:
            self.send_header(k, v)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head_only and self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, obj, extra=()):
        self.send(status, [("Content-Type", "application/json")] + list(extra),
                  json.dumps(obj).encode())

    def take_script(self, host, path, query):
        st = self.state
        with st.cond:
            for s in st.scripts:
                if s["path"] != path:
                    continue
                if s.get("method") and s["method"].upper() != self.command:
                    continue
                if s.get("host") and s["host"].lower() != host:
                    continue
                if s.get("scheme") and s["scheme"] != self.scheme:
                    continue
                if s.get("query") is not None and s["query"] != query:
                    continue
                if s["left"] is not None:
                    s["left"] -= 1
                    if s["left"] <= 0:
                        st.scripts.remove(s)
                s["used"] = s.get("used", 0) + 1
                st.cond.notify_all()
                return dict(s)
        return None

    def answer_script(self, s):
        if s.get("delay"):
            time.sleep(float(s["delay"]))
        if s.get("close"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        headers = norm_headers(s.get("headers"))
        status = int(s.get("status", 200))
        if s.get("redirect"):
            if "status" not in s:
                status = 302
            headers.append(("Location", s["redirect"]))
        if "body_b64" in s:
            body = base64.b64decode(s["body_b64"])
        elif "file" in s:
            fpath = self.site_file(s["file"])
            if fpath is None:
                return self.send(500, [("Content-Type", "text/plain")], b"script file not found\n")
            with open(fpath, "rb") as f:
                body = f.read()
            if not any(k.lower() == "content-type" for k, _ in headers):
                headers.append(("Content-Type", self.content_type(fpath)))
        else:
            b = s.get("body", "")
            body = b.encode() if isinstance(b, str) else json.dumps(b).encode()
        if not any(k.lower() == "cache-control" for k, _ in headers):
            headers.append(("Cache-Control", "no-store"))
        if s.get("isolated"):
            headers += [("Cross-Origin-Opener-Policy", "same-origin"),
                        ("Cross-Origin-Embedder-Policy", "require-corp")]
        stall_after = s.get("stall_after")
        if stall_after is None:
            return self.send(status, headers, body)
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if not any(k.lower() == "content-length" for k, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        n = int(stall_after)
        self.wfile.write(body[:n])
        self.wfile.flush()
        time.sleep(float(s.get("stall_seconds", 30)))
        if s.get("stall_then", "close") == "close":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        self.wfile.write(body[n:])

    # -- static ----------------------------------------------------------

    def site_file(self, rel):
        st = self.state
        rel = urllib.parse.unquote(rel).lstrip("/")
        full = os.path.realpath(os.path.join(st.site, rel))
        if full != st.site and not full.startswith(st.site + os.sep):
            return None
        if os.path.isdir(full):
            full = os.path.join(full, "index.html")
        return full if os.path.isfile(full) else None

    @staticmethod
    def content_type(path):
        ctype = mimetypes.guess_type(path)[0] or "application/octet-stream"
        if ctype.startswith("text/") or ctype in ("application/json", "image/svg+xml"):
            ctype += "; charset=utf-8"
        return ctype

    def serve_static(self, path):
        rel = ROUTES.get(path, path)
        full = self.site_file(rel) if rel not in ("", "/") else None
        if full is None:
            return self.send(404, [("Content-Type", "text/plain; charset=utf-8"),
                                   ("Cache-Control", "no-store")], b"not found\n")
        with open(full, "rb") as f:
            body = f.read()
        self.send(200, [("Content-Type", self.content_type(full)), ("Cache-Control", "no-store")], body)

    # -- reports and the page driver --------------------------------------

    def handle_e2e(self, path, body):
        st = self.state
        if self.command == "OPTIONS":
            return self.send(204, CORS, b"")
        what = path[len(E2E_PREFIX):]
        try:
            data = json.loads(body.decode("utf-8")) if body else {}
        except (ValueError, UnicodeDecodeError):
            return self.send_json(400, {"error": "body is not JSON"}, CORS)
        origin = self.headers.get("Origin")
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0].lower()
        if what == "report":
            if not isinstance(data, dict) or not isinstance(data.get("key"), str):
                return self.send_json(400, {"error": "a report is a JSON object with a string key"}, CORS)
            with st.cond:
                st.reports.append({"seq": st.next_seq(), "time": time.time(), "key": data["key"],
                                   "data": data, "origin": origin, "host": host, "scheme": self.scheme,
                                   "referer": self.headers.get("Referer")})
                st.cond.notify_all()
            return self.send_json(200, {"ok": True}, CORS)
        if what == "driver/register":
            with st.cond:
                pid = "p%d" % st.next_seq()
                st.pages[pid] = {"id": pid, "href": data.get("href"), "origin": data.get("origin"),
                                 "top": bool(data.get("top")), "title": data.get("title"),
                                 "name": data.get("name"), "header_origin": origin, "host": host,
                                 "registered": time.time(), "last_seen": time.time(), "gone": False}
                st.eval_queue[pid] = []
                st.cond.notify_all()
            return self.send_json(200, {"id": pid}, CORS)
        if what == "driver/poll":
            pid = data.get("id")
            with st.cond:
                if pid not in st.pages:
                    return self.send_json(404, {"error": "unknown page"}, CORS)
                st.pages[pid]["last_seen"] = time.time()
                st.pages[pid]["polling"] = True
            got = st.wait_for(lambda: st.eval_queue.get(pid), POLL_HOLD)
            with st.cond:
                page = st.pages.get(pid)
                if page:
                    page["last_seen"] = time.time()
                    page["polling"] = False
                q = st.eval_queue.get(pid) or []
                if got and q:
                    eid = q.pop(0)
                    return self.send_json(200, {"eval": eid, "js": st.evals[eid]["js"]}, CORS)
            return self.send_json(200, {}, CORS)
        if what == "driver/result":
            eid = data.get("eval")
            with st.cond:
                if eid in st.evals:
                    st.evals[eid]["result"] = {"ok": bool(data.get("ok")), "value": data.get("value"),
                                               "error": data.get("error")}
                    st.cond.notify_all()
            return self.send_json(200, {"ok": True}, CORS)
        if what == "driver/bye":
            with st.cond:
                page = st.pages.get(data.get("id"))
                if page:
                    page["gone"] = True
                    st.cond.notify_all()
            return self.send_json(200, {"ok": True}, CORS)
        return self.send_json(404, {"error": "unknown e2e endpoint"}, CORS)


def page_view(p):
    v = dict(p)
    v["alive"] = (not p["gone"]) and (p.get("polling") or time.time() - p["last_seen"] < PAGE_GONE_AFTER)
    v.pop("polling", None)
    return v


def match_request(r, q):
    for k in ("method", "host", "path", "scheme"):
        if k in q and r[k].lower() != q[k].lower():
            return False
    if "path_prefix" in q and not r["path"].startswith(q["path_prefix"]):
        return False
    if "since" in q and r["seq"] <= int(q["since"]):
        return False
    if q.get("internal", "0") not in ("1", "true") and r["internal"]:
        return False
    return True


def match_report(r, q):
    if "key" in q and r["key"] != q["key"]:
        return False
    if "key_prefix" in q and not r["key"].startswith(q["key_prefix"]):
        return False
    if "since" in q and r["seq"] <= int(q["since"]):
        return False
    return True


def match_page(p, q):
    if "prefix" in q and not (p["href"] or "").startswith(q["prefix"]):
        return False
    if "href" in q and p["href"] != q["href"]:
        return False
    if "origin" in q and p["origin"] != q["origin"]:
        return False
    if q.get("frame", "top") == "top" and not p["top"]:
        return False
    if q.get("frame") == "sub" and p["top"]:
        return False
    if "since" in q and int(p["id"][1:]) <= int(q["since"]):
        return False
    if q.get("alive", "1") in ("1", "true") and not page_view(p)["alive"]:
        return False
    return True


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, fmt, *a):
        pass

    def do_GET(self): self.handle_any()
    def do_POST(self): self.handle_any()
    def do_DELETE(self): self.handle_any()

    def reply(self, status, obj):
        body = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        st = self.state
        n = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(n) if n else b""
        url = urllib.parse.urlsplit(self.path)
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        try:
            data = json.loads(raw) if raw else None
        except ValueError:
            return self.reply(400, {"error": "body is not JSON"})
        timeout = float(q.pop("timeout", "0") or 0)
        count = int(q.pop("count", "1") or 1)
        m, p = self.command, url.path.rstrip("/") or "/"
        try:
            if p == "/health":
                return self.reply(200, {"ok": True})
            if p == "/reset" and m == "POST":
                st.reset()
                return self.reply(200, {"ok": True})
            if p == "/script":
                if m == "POST":
                    return self.add_scripts(data)
                if m == "DELETE":
                    with st.cond:
                        st.scripts.clear()
                    return self.reply(200, {"ok": True})
                with st.cond:
                    return self.reply(200, list(st.scripts))
            if p in ("/requests", "/reports"):
                records, matches = ((st.requests, match_request) if p == "/requests"
                                    else (st.reports, match_report))
                if m == "DELETE":
                    with st.cond:
                        records.clear()
                    return self.reply(200, {"ok": True})
                def matching():
                    return [r for r in records if matches(r, q)]
                found = st.wait_for(lambda: (lambda l: l if len(l) >= count else None)(matching()),
                                    timeout) or matching()
                return self.reply(200, found)
            if p == "/pages":
                found = st.wait_for(lambda: [page_view(x) for x in st.pages.values() if match_page(x, q)],
                                    timeout) or []
                return self.reply(200, found)
            if p == "/eval" and m == "POST":
                return self.do_eval(data or {})
            if p == "/seq":
                with st.cond:
                    return self.reply(200, {"seq": st.seq})
        except (KeyError, ValueError, TypeError) as e:
            return self.reply(400, {"error": "bad request: %s" % e})
        return self.reply(404, {"error": "unknown control endpoint %s %s" % (m, p)})

    def add_scripts(self, data):
        st = self.state
        items = data if isinstance(data, list) else [data]
        ids = []
        with st.cond:
            for s in items:
                if not isinstance(s, dict) or not isinstance(s.get("path"), str) or not s["path"].startswith("/"):
                    return self.reply(400, {"error": "a script needs an absolute \"path\""})
                s = dict(s)
                times = s.pop("times", 1)
                s["left"] = None if times in (0, None) else int(times)
                s["id"] = "s%d" % st.next_seq()
                st.scripts.append(s)
                ids.append(s["id"])
        return self.reply(200, {"ids": ids})

    def do_eval(self, data):
        st = self.state
        pid, js = data.get("page"), data.get("js")
        timeout = float(data.get("timeout", 30))
        if not isinstance(js, str):
            return self.reply(400, {"error": "eval needs \"js\""})
        with st.cond:
            if pid not in st.pages:
                return self.reply(404, {"error": "unknown page %r" % pid})
            eid = "e%d" % st.next_seq()
            st.evals[eid] = {"page": pid, "js": js, "result": None}
            st.eval_queue[pid].append(eid)
            st.cond.notify_all()
        res = st.wait_for(lambda: st.evals[eid]["result"] or (st.pages[pid]["gone"] and {"gone": True}), timeout)
        with st.cond:
            st.evals.pop(eid, None)
            if eid in st.eval_queue.get(pid, []):
                st.eval_queue[pid].remove(eid)
        if not res:
            return self.reply(200, {"ok": False, "timeout": True, "error": "no answer from the page in %gs" % timeout})
        if res.get("gone"):
            return self.reply(200, {"ok": False, "gone": True, "error": "the page went away"})
        return self.reply(200, res)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


class TLSServer(Server):
    def __init__(self, addr, handler, ctx):
        self.ctx = ctx
        super().__init__(addr, handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        return sock, addr

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # stalls in it (tests of TLS failures) blocks nobody else.
        request.settimeout(30)
        try:
            tls = self.ctx.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        tls.settimeout(None)
        self.RequestHandlerClass(tls, client_address, self)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--site", required=True)
    ap.add_argument("--bind", default="0.0.0.0")  # every loopback address of the private network
    ap.add_argument("--https-port", type=int, default=443)
    ap.add_argument("--http-port", type=int, default=80)
    ap.add_argument("--ctl-port", type=int, default=8787)
    ap.add_argument("--ready-fd", type=int)
    a = ap.parse_args()

    state = State(a.site)
    plat_https = type("HttpsHandler", (PlatformHandler,), {"state": state, "scheme": "https"})
    plat_http = type("HttpHandler", (PlatformHandler,), {"state": state, "scheme": "http"})
    ctl = type("Ctl", (ControlHandler,), {"state": state})

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    ctx.set_alpn_protocols(["http/1.1"])
    servers = [TLSServer((a.bind, a.https_port), plat_https, ctx),
               Server((a.bind, a.http_port), plat_http),
               Server(("127.0.0.1", a.ctl_port), ctl)]
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    if a.ready_fd is not None:
        os.write(a.ready_fd, b"ready\n")
        os.close(a.ready_fd)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
