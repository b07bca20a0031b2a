"""Client library for the end-to-end stories (standard library only).

Runs inside `sandbox` (see README.md): it reads LUMOR_E2E_CTL, LUMOR_E2E_CA,
LUMOR_E2E_DIR and LUMOR_BIN from the environment.

    import lumor_e2e as e2e

    class PanelStory(e2e.TestCase):
        def test_panel_loads(self):
            shell = self.start_shell()
            page = self.platform.wait_page(prefix=e2e.START_ADDRESS)
            self.assertEqual(page.eval("return document.title"), "Corvanta")
"""
import base64
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

PLATFORM_ORIGIN = "https://app.lumor.example"
START_PATH = "/app/corvanta"
START_ADDRESS = PLATFORM_ORIGIN + START_PATH + "?standalone=1&sv=1.0.0.2"
HOSTS = os.environ.get("LUMOR_E2E_HOSTS", "").split()
CA_FILE = os.environ.get("LUMOR_E2E_CA")
RUN_DIR = os.environ.get("LUMOR_E2E_DIR")
HARNESS_DIR = os.path.dirname(os.path.abspath(__file__))
SITE_DIR = os.environ.get("LUMOR_E2E_SITE", os.path.join(HARNESS_DIR, "..", "site"))


class HarnessError(Exception):
    pass


class EvalError(HarnessError):
    """The page's snippet threw (message is the page's "Name: message")."""


def in_sandbox():
    return bool(os.environ.get("LUMOR_E2E_CTL"))


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate() until it answers something truthy; answers that value."""
    deadline = time.monotonic() + timeout
    while True:
        v = predicate()
        if v:
            return v
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %gs waiting for %s" % (timeout, what))
        time.sleep(interval)


# --------------------------------------------------------------- platform ---

def https_context():
    """An SSL context that trusts only the run's test CA (the system bundle is that CA too)."""
    return ssl.create_default_context(cafile=CA_FILE) if CA_FILE else ssl.create_default_context()


def fetch(url, method="GET", body=None, headers=None, timeout=30):
    """Plain client request to the stand-in (or anything): answers (status, headers, body bytes)."""
    data = body.encode() if isinstance(body, str) else body
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    ctx = https_context() if url.startswith("https:") else None
    try:
        with urllib.request.urlopen(req, timeout=timeout, context=ctx) as r:
            return r.status, dict(r.headers.items()), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers.items()), e.read()


class Request(dict):
    """A recorded platform request: method, host, path, query, headers, body, body_b64, scheme, seq."""

    def header(self, name, default=None):
        for k, v in self["headers"]:
            if k.lower() == name.lower():
                return v
        return default

    @property
    def raw_body(self):
        return base64.b64decode(self["body_b64"])

    def json(self):
        return json.loads(self.raw_body)

    @property
    def params(self):
        return dict(urllib.parse.parse_qsl(self["query"], keep_blank_values=True))

    def form(self):
        return dict(urllib.parse.parse_qsl(self["body"], keep_blank_values=True))


class Page(dict):
    """A page or frame that runs site/e2e/driver.js: id, href, origin, top, title."""

    def __init__(self, platform, d):
        super().__init__(d)
        self._platform = platform

    @property
    def id(self):
        return self["id"]

    def eval(self, js, timeout=30):
        return self._platform.eval_in(self, js, timeout)


class Platform:
    """The stand-in platform's control API."""

    def __init__(self, ctl=None):
        self.ctl = (ctl or os.environ.get("LUMOR_E2E_CTL") or "").rstrip("/")
        if not self.ctl:
            raise HarnessError("LUMOR_E2E_CTL is not set: run under tests/e2e/harness/sandbox")

    def _call(self, method, path, params=None, body=None, timeout=None):
        url = self.ctl + path
        if params:
            url += "?" + urllib.parse.urlencode({k: v for k, v in params.items() if v is not None})
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        wait = (params or {}).get("timeout") or 0
        try:
            with urllib.request.urlopen(req, timeout=(timeout or 30) + float(wait)) as r:
                return json.loads(r.read() or b"null")
        except urllib.error.HTTPError as e:
            raise HarnessError("control %s %s: %s %s" % (method, path, e.code, e.read().decode(errors="replace")))

    def reset(self):
        """Forgets scripts, recorded requests, reports and pages."""
        self._call("POST", "/reset")

    def seq(self):
        """The current event counter: pass it as `since` to see only what comes later."""
        return self._call("GET", "/seq")["seq"]

    # scripted answers
    def script(self, path, status=None, body="", headers=None, **kw):
        """Queues one scripted answer for `path` (exact, no query). Keyword options:
        method, host, scheme ("https"/"http"), query (exact), times (default 1; 0 = always),
        body (str, or JSON-able value), body_b64, file (site-relative), headers (dict or
        list of pairs), delay (s before the head), stall_after (bytes) + stall_seconds +
        stall_then ("close"/"continue"), close (True: drop the connection unanswered),
        redirect (URL; status 302 unless given), isolated (True: COOP same-origin +
        COEP require-corp). Status defaults to 200. Answers the script id."""
        answer = dict(kw, path=path, headers=headers or {})
        if status is not None:
            answer["status"] = status
        if "file" not in kw and "body_b64" not in kw:
            answer["body"] = body
        return self._call("POST", "/script", body=answer)["ids"][0]

    def script_json(self, path, obj, status=None, **kw):
        headers = dict(kw.pop("headers", None) or {})
        headers.setdefault("Content-Type", "application/json")
        return self.script(path, status=status, body=json.dumps(obj), headers=headers, **kw)

    def scripts(self):
        return self._call("GET", "/script")

    def clear_scripts(self):
        self._call("DELETE", "/script")

    # recorded requests
    def requests(self, **filters):
        """Recorded requests; filters: method, host, path, path_prefix, scheme, since,
        internal (True to include the harness's own /__e2e/ traffic)."""
        return [Request(r) for r in self._call("GET", "/requests", self._q(filters))]

    def wait_requests(self, count=1, timeout=15, **filters):
        found = [Request(r) for r in self._call("GET", "/requests", dict(self._q(filters), count=count,
                                                                          timeout=timeout))]
        if len(found) < count:
            raise HarnessError("waited %gs for %d request(s) %r, saw %d" % (timeout, count, filters, len(found)))
        return found

    def wait_request(self, timeout=15, **filters):
        return self.wait_requests(1, timeout, **filters)[0]

    def clear_requests(self):
        self._call("DELETE", "/requests")

    # page reports
    def reports(self, key=None, **filters):
        return self._call("GET", "/reports", self._q(dict(filters, key=key)))

    def wait_reports(self, key=None, count=1, timeout=20, **filters):
        """Reports (dicts with key, data, origin, host, seq) once `count` of them arrived."""
        found = self._call("GET", "/reports", dict(self._q(dict(filters, key=key)), count=count, timeout=timeout))
        if len(found) < count:
            raise HarnessError("waited %gs for %d report(s) %r, saw %d: %s" % (
                timeout, count, key, len(found), [r["key"] for r in self.reports()]))
        return found

    def wait_report(self, key, timeout=20, **filters):
        """The data of the first report with `key` (waits for it)."""
        return self.wait_reports(key, 1, timeout, **filters)[0]["data"]

    def clear_reports(self):
        self._call("DELETE", "/reports")

    # pages and the driver
    def pages(self, frame="any", alive=True, **filters):
        q = self._q(dict(filters, frame=frame, alive=alive))
        return [Page(self, p) for p in self._call("GET", "/pages", q)]

    def wait_page(self, prefix=None, predicate=None, frame="top", timeout=30, since=None, **filters):
        """The newest live page whose href starts with `prefix` (or for which predicate(page)
        is true), in the top frame (frame="top"), a subframe ("sub") or either ("any")."""
        deadline = time.monotonic() + timeout
        while True:
            left = max(0.0, deadline - time.monotonic())
            pages = self.pages(frame=frame, prefix=prefix, since=since, timeout=min(left, 2.0), **filters)
            if predicate:
                pages = [p for p in pages if predicate(p)]
            if pages:
                return max(pages, key=lambda p: int(p["id"][1:]))
            if left <= 0:
                raise HarnessError("no %s page %s within %gs; pages seen: %s" % (
                    frame, prefix or "(predicate)", timeout,
                    [(p["href"], p["top"], p["alive"]) for p in self.pages(alive=False)]))
            time.sleep(0.05)

    def eval_in(self, page, js, timeout=30):
        """Runs `js` as the body of an async function in the page; answers its JSON-able
        return value. Raises EvalError if it throws, HarnessError if the page is gone or silent."""
        pid = page["id"] if isinstance(page, dict) else page
        r = self._call("POST", "/eval", body={"page": pid, "js": js, "timeout": timeout}, timeout=timeout + 5)
        if r.get("ok"):
            return r.get("value")
        if r.get("timeout") or r.get("gone"):
            raise HarnessError("eval in %s: %s" % (pid, r.get("error")))
        raise EvalError(r.get("error"))

    @staticmethod
    def _q(filters):
        q = {}
        for k, v in filters.items():
            if v is None:
                continue
            q[k] = ("1" if v else "0") if isinstance(v, bool) else str(v)
        return q


# ------------------------------------------------------------------ shell ---

NO_SHELL = "the shell binary (LUMOR_BIN) is not built: build the lumor-corvanta target"


def require_file(path, what):
    """`path` when it is an executable file; otherwise the story fails, naming what is missing."""
    if not path or not os.access(path, os.X_OK):
        raise HarnessError("%s is not built (%s): build it before the stories" % (what, path or "no path"))
    return path


def shell_binary():
    b = os.environ.get("LUMOR_BIN")
    return b if b and os.access(b, os.X_OK) else None


def fresh_home(parent=None, name="home"):
    """A new HOME with its XDG directories; answers the env entries for it."""
    parent = parent or tempfile.mkdtemp(prefix="t-")
    home = os.path.join(parent, name)
    env = {
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(parent, name + "-runtime"),
        "TMPDIR": os.path.join(parent, name + "-tmp"),
    }
    for k, d in env.items():
        os.makedirs(d, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


class Process:
    """A started program: stdout/stderr go to files; killed only by its own pid."""

    def __init__(self, argv, env=None, cwd=None, log_dir=None, name=None, stdin=None):
        self.argv = [str(a) if not isinstance(a, bytes) else a for a in argv]
        self.name = name or os.path.basename(str(argv[0]))
        log_dir = log_dir or tempfile.mkdtemp(prefix="proc-")
        os.makedirs(log_dir, exist_ok=True)
        n = 0
        while os.path.exists(os.path.join(log_dir, "%s.%d.stderr" % (self.name, n))):
            n += 1
        self.stdout_path = os.path.join(log_dir, "%s.%d.stdout" % (self.name, n))
        self.stderr_path = os.path.join(log_dir, "%s.%d.stderr" % (self.name, n))
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.popen = subprocess.Popen(self.argv, env=env, cwd=cwd, stdout=self._out, stderr=self._err,
                                      stdin=stdin if stdin is not None else subprocess.DEVNULL)
        self.pid = self.popen.pid

    @property
    def returncode(self):
        return self.popen.poll()

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=30):
        """Waits for the exit; answers the status (negative: killed by that signal)."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s (pid %d) still running after %gs; stderr:\n%s" % (
                self.name, self.pid, timeout, self.stderr()[-3000:]))

    def signal(self, sig):
        if self.popen.poll() is None:
            os.kill(self.pid, sig)

    def terminate(self, timeout=5):
        """SIGTERM, then SIGKILL after `timeout`; answers the status."""
        if self.popen.poll() is None:
            self.signal(signal.SIGTERM)
            try:
                return self.popen.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        return self.kill()

    def kill(self):
        if self.popen.poll() is None:
            self.signal(signal.SIGKILL)
        return self.popen.wait()

    def stdout(self):
        self._out.flush()
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def stderr(self):
        self._err.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def stdout_bytes(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr_bytes(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def close(self):
        self.kill()
        self._out.close()
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_shell(args=(), env=None, home_env=None, log_dir=None, binary=None, cwd=None):
    """Starts the shell (LUMOR_BIN) with `args`; env is added to the sandbox's, home_env
    (from fresh_home) replaces HOME/XDG dirs. Answers a Process."""
    binary = binary or shell_binary()
    if not binary:
        raise HarnessError("LUMOR_BIN is not set or not executable")
    full = dict(os.environ)
    full.pop("LUMOR_BIN", None)
    if home_env:
        full.update(home_env)
    for k, v in (env or {}).items():
        if v is None:
            full.pop(k, None)
        else:
            full[k] = v
    return Process([binary] + list(args), env=full, cwd=cwd, log_dir=log_dir, name="lumor-corvanta")


# -------------------------------------------------------------------- X11 ---

def _x(cmd, env=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if r.returncode != 0:
        raise HarnessError("%s: %s" % (" ".join(cmd), r.stderr.decode(errors="replace").strip()))
    return r.stdout.decode("utf-8", errors="replace")


class Window:
    """A top-level client window on the X display."""

    def __init__(self, wid):
        self.id = wid if isinstance(wid, int) else int(wid, 0)

    def __repr__(self):
        return "Window(0x%x %r)" % (self.id, self.title())

    def props(self):
        """Raw xprop output parsed into {NAME: value text}."""
        out = _x(["xprop", "-id", hex(self.id)])
        props, cur = {}, None
        for line in out.splitlines():
            if line.startswith(("\t", " ")) and cur:
                props[cur] += "\n" + line.strip()
                continue
            m = re.match(r"^([A-Za-z_0-9]+)(\([^)]*\))?(?:\s*=\s*|:\s*)(.*)$", line)
            if m:
                cur = m.group(1)
                props[cur] = m.group(3)
        return props

    def prop(self, name):
        out = _x(["xprop", "-id", hex(self.id), name])
        if "not found" in out or "no such atom" in out:
            return None
        m = re.match(r"^[^=:]*[=:]\s*(.*)$", out.strip(), re.S)
        return m.group(1) if m else None

    def title(self):
        v = self.prop("_NET_WM_NAME") or self.prop("WM_NAME")
        if v is None:
            return None
        m = re.match(r'^"(.*)"$', v, re.S)
        if not m:
            return v
        # xprop escapes quotes and backslashes; non-ASCII comes through as UTF-8.
        return re.sub(r'\\(.)', r'\1', m.group(1))

    def pid(self):
        v = self.prop("_NET_WM_PID")
        return int(v) if v and v.strip().isdigit() else None

    def wm_class(self):
        v = self.prop("WM_CLASS")
        return re.findall(r'"([^"]*)"', v) if v else []

    def state(self):
        """The _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT", ...}."""
        v = self.prop("_NET_WM_STATE")
        return set(a.strip() for a in v.split(",") if a.strip()) if v else set()

    def maximized(self):
        s = self.state()
        return "_NET_WM_STATE_MAXIMIZED_VERT" in s and "_NET_WM_STATE_MAXIMIZED_HORZ" in s

    def geometry(self):
        """(x, y, width, height) of the client area, x/y absolute on the screen."""
        out = _x(["xwininfo", "-id", hex(self.id)])
        g = {}
        for key, name in (("Absolute upper-left X", "x"), ("Absolute upper-left Y", "y"),
                          ("Width", "w"), ("Height", "h")):
            m = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(key), out, re.M)
            g[name] = int(m.group(1))
        return g["x"], g["y"], g["w"], g["h"]

    def size(self):
        return self.geometry()[2:]

    def mapped(self):
        # A window that is destroyed while we ask is simply not mapped.
        try:
            return "IsViewable" in _x(["xwininfo", "-id", hex(self.id)])
        except HarnessError:
            return False

    def normal_hints(self):
        """WM_NORMAL_HINTS as {"min": (w, h), "max": (w, h), ...} where given."""
        v = self.prop("WM_NORMAL_HINTS") or ""
        hints = {}
        for key, name in (("minimum size", "min"), ("maximum size", "max"), ("base size", "base"),
                          ("size", "size")):
            m = re.search(r"program specified %s: (\d+) by (\d+)" % key, v)
            if m:
                hints[name] = (int(m.group(1)), int(m.group(2)))
        return hints

    def decorated(self):
        """False when the client asks for no decorations (_MOTIF_WM_HINTS)."""
        v = self.prop("_MOTIF_WM_HINTS")
        if not v:
            return True
        fields = [int(x.strip(), 0) for x in v.split(",")]
        return not (len(fields) >= 3 and fields[0] & 2 and fields[2] == 0)

    def frame_extents(self):
        v = self.prop("_NET_FRAME_EXTENTS")
        return tuple(int(x) for x in v.split(",")) if v else (0, 0, 0, 0)

    def screenshot(self, path):
        return screenshot(path, self)

    # actions through the window manager (needs xdotool)
    def activate(self):
        _x(["xdotool", "windowactivate", "--sync", str(self.id)])

    def key(self, *keys):
        _x(["xdotool", "key", "--window", str(self.id)] + list(keys))

    def close(self):
        """Asks the window to close, as the window manager's close button does."""
        _x(["wmctrl", "-i", "-c", hex(self.id)])

    def maximize(self, on=True):
        _x(["wmctrl", "-i", "-r", hex(self.id), "-b",
            ("add" if on else "remove") + ",maximized_vert,maximized_horz"])


def windows():
    """Every top-level client window (the window manager's client list, or the root's
    children that carry a _NET_WM_PID when there is no window manager)."""
    out = _x(["xprop", "-root", "_NET_CLIENT_LIST"])
    ids = re.findall(r"0x[0-9a-fA-F]+", out.split("#", 1)[-1]) if "#" in out else []
    if ids:
        return [Window(i) for i in ids]
    tree = _x(["xwininfo", "-root", "-children"])
    found = []
    for wid in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
        w = Window(wid)
        try:
            if w.prop("_NET_WM_PID"):
                found.append(w)
        except HarnessError:
            continue  # the window went away while we looked
    return found


def find_windows(title=None, pid=None, title_re=None):
    ws = []
    for w in windows():
        try:
            if pid is not None and w.pid() != pid:
                continue
            t = w.title()
            if title is not None and t != title:
                continue
            if title_re is not None and not re.search(title_re, t or ""):
                continue
            ws.append(w)
        except HarnessError:
            continue  # the window went away while we looked
    return ws


def wait_window(title=None, pid=None, title_re=None, timeout=30, mapped=True):
    def look():
        for w in find_windows(title, pid, title_re):
            try:
                if not mapped or w.mapped():
                    return w
            except HarnessError:
                pass
        return None
    return wait_until(look, timeout, 0.1, "a window (title=%r pid=%r)" % (title or title_re, pid))


def screenshot(path, window=None):
    """Writes a PNG of the whole screen, or of one window."""
    target = hex(window.id) if window is not None else "root"
    _x(["import", "-window", target, "png:" + path])
    return path


def screen_size():
    out = _x(["xwininfo", "-root"])
    w = int(re.search(r"Width:\s*(\d+)", out).group(1))
    h = int(re.search(r"Height:\s*(\d+)", out).group(1))
    return w, h


# ---------------------------------------------------------------- keyring ---

def secret_store(attrs, secret, label="e2e"):
    """Stores `secret` (str/bytes) under `attrs` ({name: value}) in the login collection."""
    data = secret.encode() if isinstance(secret, str) else secret
    cmd = ["secret-tool", "store", "--label=" + label]
    for k, v in attrs.items():
        cmd += [k, v]
    r = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    if r.returncode != 0:
        raise HarnessError("secret-tool store failed: %s" % r.stderr.decode(errors="replace").strip())


def secret_lookup(attrs):
    """The secret stored under `attrs` as text, or None."""
    cmd = ["secret-tool", "lookup"]
    for k, v in attrs.items():
        cmd += [k, v]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    if r.returncode != 0:
        return None
    return r.stdout.decode("utf-8", errors="replace")


def secret_clear(attrs):
    cmd = ["secret-tool", "clear"]
    for k, v in attrs.items():
        cmd += [k, v]
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)


def keyring_lock(collection="login"):
    """Locks the collection (what a screen lock would do)."""
    _x(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
        "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
        "array:objpath:/org/freedesktop/secrets/collection/" + collection])


def dead_bus_env():
    """Environment entries for a session bus address that points to nothing."""
    return {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(RUN_DIR or "/nonexistent", "no-bus-here")}


# -------------------------------------------------------------- test case ---

class TestCase(unittest.TestCase):
    """Base of every story: self.platform (reset before each test), self.tmp (a
    per-test directory), self.home_env (a fresh HOME/XDG set for the shell),
    self.start_shell(...) (stopped after the test; its stderr is printed when the
    test fails)."""

    needs_shell = False   # set True on stories that cannot run without LUMOR_BIN

    @classmethod
    def setUpClass(cls):
        if not in_sandbox():
            raise HarnessError("not inside tests/e2e/harness/sandbox (LUMOR_E2E_CTL is not set)")
        if cls.needs_shell and not shell_binary():
            raise HarnessError(NO_SHELL)
        cls.platform = Platform()

    def setUp(self):
        base = os.environ.get("TMPDIR") or tempfile.gettempdir()
        self.tmp = tempfile.mkdtemp(prefix=re.sub(r"\W", "_", self.id().split(".")[-1])[:40] + "-", dir=base)
        self.home_env = fresh_home(self.tmp)
        self.processes = []
        self.platform.reset()
        self.addCleanup(self._stop_processes)

    def _stop_processes(self):
        failed = self._outcome_failed()
        for p in self.processes:
            p.terminate(3)
            if failed:
                sys.stderr.write("---- %s (pid %d) exit %s, stderr:\n%s\n" % (
                    p.name, p.pid, p.returncode, p.stderr()[-6000:]))
            p.close()

    def _outcome_failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        return any(t is self for t, _ in list(result.failures) + list(result.errors))

    def start_shell(self, args=(), env=None, home_env=None):
        if not shell_binary():
            raise HarnessError(NO_SHELL)
        p = start_shell(args, env=env, home_env=home_env or self.home_env, log_dir=self.tmp)
        self.processes.append(p)
        return p

    def start(self, argv, env=None, name=None):
        """Starts any program with the test's log directory; stopped after the test."""
        full = dict(os.environ)
        full.update(env or {})
        p = Process(argv, env=full, log_dir=self.tmp, name=name)
        self.processes.append(p)
        return p

    def main_window(self, shell, timeout=30):
        """The shell's first mapped window."""
        return wait_window(pid=shell.pid, timeout=timeout)


class StrictResult(unittest.TextTestResult):
    """A skip is a failure here: a story that cannot run says why and fails, so that no part of
    the suite can drop out of a run unseen."""

    def addSkip(self, test, reason):
        try:
            raise AssertionError("skipped, which a story may not be: %s" % reason)
        except AssertionError:
            self.addFailure(test, sys.exc_info())

    def addUnexpectedSuccess(self, test):
        try:
            raise AssertionError("passed, but was expected to fail")
        except AssertionError:
            self.addFailure(test, sys.exc_info())


class StrictRunner(unittest.TextTestRunner):
    resultclass = StrictResult

    def run(self, test):
        result = super().run(test)
        if result.testsRun == 0:
            self.stream.writeln("FAILED: no test ran")
            result.errors.append((test, "no test ran"))
        return result


def main():
    """Runs the story file's tests, or the classes named on the command line (one ctest entry
    per class), verbosely; skips count as failures. Use at the end of every story file."""
    unittest.main(verbosity=2, testRunner=StrictRunner)
