#!/usr/bin/env python3
"""The command bridge in real WebKit: which requests it refuses, which frame origin the check
sees, bodies that cannot crash it (Blob, File, FormData), the body channel of the web process
extension (frames it refuses, floods, expiry, broken descriptors) and the slower script message
road without it, raw bytes, events to every page, answers that outlive their window, exit codes
and the local page.

Two programs: the shell itself (lumor-corvanta) with its own commands and capability table, and
lumor-shell-host, a small program on the same shell layer with test commands (echo, late answers,
window and exit control) for what the shell's own commands cannot show."""
import json
import os
import shutil
import time

import lumor_e2e as e2e

FRAMES = e2e.PLATFORM_ORIGIN + "/bridge/frames.html"
DRIVEN = e2e.PLATFORM_ORIGIN + "/bridge/frame.html"
UNREADABLE = ("the call's body did not arrive or could not be read (a JSON value nested at most 256 deep, "
              "or raw bytes)")
BUILD_DIR = os.environ.get("LUMOR_BUILD_DIR", "")
HOST_BIN = os.path.join(BUILD_DIR, "lumor-shell-host")
TEST_EXTENSION = os.path.join(BUILD_DIR, "tests", "web-extension-test")
NO_EXTENSION_LINE = ("lumor shell: the web process extension was not found; call bodies take the slower script "
                     "message road")

# A fresh call id, and a JSON text sent for it through the extension's function as the interface
# does (under the frame's own origin).
NEW_ID = """const newId = () => { const b = new Uint8Array(16); crypto.getRandomValues(b);
  return Array.from(b, x => x.toString(16).padStart(2, '0')).join(''); };
const sendJson = (id, cmd, text) => window.__lumorCallBody(id, cmd, 'j', new TextEncoder().encode(text));
"""

# Calls a command through the interface; answers {"ok": value} or {"error": text}.
CALL = """
const [cmd, args] = %s;
try { return {ok: await window.__LUMOR_SHELL__.core.invoke(cmd, args)}; }
catch (e) { return {error: String(e)}; }
"""

# Sends a body for `cmd` under a fresh id, as the interface does; answers the id.
PREPOST = NEW_ID + """
const id = newId();
sendJson(id, %s, %s);
return id;
"""

BLOB_BODIES = {
    "blob": "new Blob(['{}'])",
    "blob-json": "new Blob(['{}'], {type: 'application/json'})",
    "blob-bytes": "new Blob([new Uint8Array([1, 2, 3])], {type: 'application/octet-stream'})",
    "file": "new File(['{}'], 'a.txt')",
    "file-json": "new File(['{}'], 'a.json', {type: 'application/json'})",
    "formdata-file": "(() => { const f = new FormData(); f.append('f', new File(['x'], 'x.bin')); return f; })()",
    "formdata-blob": "(() => { const f = new FormData(); f.append('b', new Blob(['x'])); return f; })()",
}

# Posts `body` straight to the bridge with the fetch API, with a valid call id whose real body was
# sent first; answers the status and text, or the fetch error.
RAW_POST = NEW_ID + """
const [cmd, contentType] = %s;
const body = %s;
const id = newId();
try { sendJson(id, cmd, '{}'); } catch (e) {}
const headers = {'X-Lumor-Call': id};
if (contentType) headers['Content-Type'] = contentType;
try {
  const r = await fetch('lumor://ipc/' + encodeURIComponent(cmd), {method: 'POST', body, headers});
  return {status: r.status, text: await r.text()};
} catch (e) { return {fetchError: String(e)}; }
"""


def call(page, cmd, args=None):
    return page.eval(CALL % json.dumps([cmd, {} if args is None else args]))


def body_descriptors(pid, size=None):
    """The call-body memfds the process holds open (of `size` bytes only, when given)."""
    held = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        path = "/proc/%d/fd/%s" % (pid, fd)
        try:
            if os.readlink(path).startswith("/memfd:lumor-body") and (size is None or os.stat(path).st_size == size):
                held += 1
        except OSError:
            pass
    return held


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise AssertionError("no VmRSS for %d" % pid)


class ShellBridge(e2e.TestCase):
    """The shell program with its own capability table."""
    needs_shell = True

    def open_frames(self):
        shell = self.start_shell([FRAMES])
        top = self.platform.wait_page(prefix=FRAMES, timeout=30)
        frames = {}
        for name in ("same", "subhost", "foreign", "sandboxed"):
            frames[name] = self.platform.wait_page(
                predicate=lambda p, n=name: ("frame=" + n) in p["href"], frame="sub", timeout=30)
        return shell, top, frames

    def assert_alive(self, shell, page):
        self.assertTrue(shell.running(), shell.stderr())
        self.assertEqual(call(page, "plugin:app|version"), {"ok": "1.0.0"})

    def test_check_sees_the_calling_frames_own_origin(self):
        shell, top, frames = self.open_frames()
        cases = [
            # (page, command, answer)
            (top, "plugin:app|version", {"ok": "1.0.0"}),
            (frames["same"], "plugin:app|version", {"ok": "1.0.0"}),
            (frames["subhost"], "plugin:app|version", {"ok": "1.0.0"}),
            (frames["foreign"], "plugin:app|version", {"error": "Command plugin:app|version not allowed by ACL"}),
            (frames["foreign"], "tts_available", {"error": "Command tts_available not allowed by ACL"}),
            (frames["sandboxed"], "tts_available", {"error": "Command tts_available not allowed by ACL"}),
            (top, "dovi_devtools", {"error": "Command dovi_devtools not found"}),
            (top, "no_such_command", {"error": "Command no_such_command not allowed by ACL"}),
            (top, "TTS_AVAILABLE", {"error": "Command TTS_AVAILABLE not allowed by ACL"}),
            (top, "plugin:window|set_title", {"error": "Command plugin:window|set_title not allowed by ACL"}),
            # The name travels percent-encoded and is decoded exactly once.
            (top, "tts%5Favailable", {"error": "Command tts%5Favailable not allowed by ACL"}),
            (top, "a/b?c#d", {"error": "Command a/b?c#d not allowed by ACL"}),
            # The empty name and the dot names are names like any other, never folded by URL rules.
            (top, "", {"error": "Command  not allowed by ACL"}),
            (top, ".", {"error": "Command . not allowed by ACL"}),
            (top, "..", {"error": "Command .. not allowed by ACL"}),
            (frames["foreign"], "", {"error": "Command  not allowed by ACL"}),
        ]
        for page, cmd, answer in cases:
            with self.subTest(href=page["href"], cmd=cmd):
                self.assertEqual(call(page, cmd), answer)
        # Direct requests: an empty path names the empty command; a dot path reaches the shell
        # already folded by the engine, and the command header keeps the dots.
        direct = """const [path, named] = %s; const headers = {'X-Lumor-Args': '%%7B%%7D'};
                    if (named !== null) headers['X-Lumor-Command'] = named;
                    const r = await fetch('lumor://ipc' + path, {method: 'POST', headers});
                    return [r.status, JSON.parse(await r.text())];"""
        for path, named, answer in [("/", None, "Command  not allowed by ACL"),
                                    ("", None, "Command  not allowed by ACL"),
                                    ("/.", None, "Command  not allowed by ACL"),
                                    ("/", ".", "Command . not allowed by ACL"),
                                    ("/", "..", "Command .. not allowed by ACL"),
                                    ("/x", "", "Command  not allowed by ACL")]:
            with self.subTest(path=path, named=named):
                self.assertEqual(top.eval(direct % json.dumps([path, named])), [403, answer])
        self.assert_alive(shell, top)

    def test_raw_bytes_reach_the_command_as_bytes(self):
        shell, top, _ = self.open_frames()
        for args in ("new Uint8Array([0, 1, 2, 255])", "new Uint8Array([7]).buffer"):
            with self.subTest(args=args):
                answer = top.eval("try { return {ok: await window.__LUMOR_SHELL__.core.invoke("
                                  "'lumor_open_window', %s)}; } catch (e) { return {error: String(e)}; }" % args)
                self.assertEqual(answer, {"error": "invalid args `url` for command `lumor_open_window`: command "
                                          "lumor_open_window expected a value for key url but the IPC call used "
                                          "a bytes payload"})
        self.assert_alive(shell, top)

    def test_refuses_requests_that_are_not_posts_with_an_origin(self):
        shell, top, _ = self.open_frames()
        top.eval("""window.__seen = [];
                    await window.__LUMOR_SHELL__.event.listen('bridge-probe', e => window.__seen.push(e.payload));""")
        emit = "lumor://ipc/" + "plugin%3Aevent%7Cemit"
        attempts = {
            # A cors GET carries an Origin and a call id whose body is waiting: refused for its method.
            "get": """const id = await (async () => { %s })();
                      const r = await fetch('%s', {headers: {'X-Lumor-Call': id}});
                      return [r.status, await r.text()];""" % (
                PREPOST % (json.dumps("plugin:event|emit"), json.dumps(json.dumps({"event": "bridge-probe", "payload": "get"}))), emit),
            # no-cors: the engine sends no Origin (and drops the call-id header).
            "no-cors": """await fetch('%s', {method: 'POST', mode: 'no-cors',
                                          body: JSON.stringify({event: 'bridge-probe', payload: 'no-cors'})});
                          return 'sent';""" % emit,
            "img": """await new Promise(r => { const i = new Image(); i.onload = i.onerror = r; i.src = '%s'; });
                      return 'loaded';""" % emit,
            "navigation": """await new Promise(r => { const f = document.createElement('iframe');
                                 f.onload = r; f.src = '%s'; document.body.appendChild(f); });
                             return 'navigated';""" % emit,
            # A form post carries an Origin but can name no call id.
            "form-post": """await new Promise(r => {
                               const sink = document.querySelector('iframe[name=sink]');
                               sink.onload = r;
                               const f = document.createElement('form');
                               f.method = 'POST'; f.action = '%s'; f.target = 'sink';
                               const i = document.createElement('input');
                               i.name = 'event'; i.value = 'bridge-probe'; f.appendChild(i);
                               document.body.appendChild(f); f.submit(); });
                            return 'posted';""" % emit,
        }
        results = {name: top.eval(js) for name, js in attempts.items()}
        self.assertEqual(results["get"], [405, json.dumps("the command bridge answers POST only")])
        # A real call afterwards is delivered; none of the attempts was.
        self.assertEqual(call(top, "plugin:event|emit", {"event": "bridge-probe", "payload": "control"}),
                         {"ok": None})
        e2e.wait_until(lambda: top.eval("return window.__seen.length") >= 1, timeout=10)
        time.sleep(0.5)
        self.assertEqual(top.eval("return window.__seen"), ["control"])
        self.assert_alive(shell, top)

    def test_blob_and_file_bodies_never_crash_the_shell(self):
        shell, top, frames = self.open_frames()
        for where, page, cmd, want in [("admitted", top, "plugin:app|version", (200, '"1.0.0"')),
                                       ("foreign", frames["foreign"], "tts_available",
                                        (403, json.dumps("Command tts_available not allowed by ACL"))),
                                       ("sandboxed", frames["sandboxed"], "tts_available",
                                        (403, json.dumps("Command tts_available not allowed by ACL")))]:
            for kind, body in BLOB_BODIES.items():
                for content_type in (None, "application/json", "application/octet-stream"):
                    with self.subTest(where=where, kind=kind, content_type=content_type):
                        answer = page.eval(RAW_POST % (json.dumps([cmd, content_type]), body))
                        # The request body is never read: the answer is that of the body sent
                        # beside the request, or the check's refusal.
                        self.assertEqual((answer.get("status"), answer.get("text")), want, answer)
                        self.assertTrue(shell.running(), shell.stderr())
        # Other ways of posting a Blob: XMLHttpRequest with a call id, a form with a file (beacons
        # refuse the scheme themselves).
        others = {
            "xhr": NEW_ID + """const id = newId(); sendJson(id, 'plugin:app|version', '{}');
                     return await new Promise(r => { const x = new XMLHttpRequest();
                       x.open('POST', 'lumor://ipc/plugin%3Aapp%7Cversion');
                       x.setRequestHeader('X-Lumor-Call', id);
                       x.onload = () => r([x.status, x.responseText]); x.onerror = () => r('error');
                       x.send(new File(['{}'], 'f.json', {type: 'application/json'})); });""",
            "form-file": """const f = document.createElement('form');
                           f.method = 'POST'; f.enctype = 'multipart/form-data';
                           f.action = 'lumor://ipc/plugin%3Aapp%7Cversion'; f.target = 'sink';
                           const i = document.createElement('input'); i.type = 'file'; i.name = 'f';
                           try { const dt = new DataTransfer(); dt.items.add(new File(['x'], 'x.bin')); i.files = dt.files; }
                           catch (e) {}
                           f.appendChild(i); document.body.appendChild(f);
                           await new Promise(r => { document.querySelector('iframe[name=sink]').onload = r; f.submit(); });
                           return 'posted';""",
        }
        self.assertEqual(top.eval(others["xhr"]), [200, '"1.0.0"'])
        self.assertEqual(top.eval(others["form-file"]), "posted")
        time.sleep(0.3)
        self.assertTrue(shell.running(), shell.stderr())
        # Without a call id the Blob is refused, still unread.
        answer = top.eval("""const r = await fetch('lumor://ipc/plugin%3Aapp%7Cversion',
                                 {method: 'POST', body: new Blob(['{}'], {type: 'application/json'})});
                             return [r.status, await r.text()];""")
        self.assertEqual(answer[0], 400)
        self.assertIn("no body id", json.loads(answer[1]))
        self.assert_alive(shell, top)
        self.assertEqual(call(frames["subhost"], "plugin:app|version"), {"ok": "1.0.0"})

    def test_blob_file_and_formdata_arguments_from_every_frame(self):
        shell, top, frames = self.open_frames()
        refused = {"error": "Command plugin:app|version not allowed by ACL"}
        formdata = {"error": "invoke: a FormData argument cannot be sent: pass its fields as an object, or a file "
                             "as a Blob"}
        for where, page, answer in [("admitted", top, {"ok": "1.0.0"}),
                                    ("foreign", frames["foreign"], refused),
                                    ("sandboxed", frames["sandboxed"], refused)]:
            for kind, body in BLOB_BODIES.items():
                with self.subTest(where=where, kind=kind):
                    got = page.eval(CALL % ("['plugin:app|version', %s]" % body))
                    self.assertEqual(got, formdata if kind.startswith("formdata") else answer)
                    self.assertTrue(shell.running(), shell.stderr())
        # A Blob of 40 MiB travels as bytes too.
        self.assertEqual(top.eval(CALL % "['plugin:app|version', new Blob([new Uint8Array(40 << 20)])]"),
                         {"ok": "1.0.0"})
        self.assert_alive(shell, top)

    def test_refused_frames_flooding_the_channel_leave_nothing(self):
        shell, top, frames = self.open_frames()
        before = resident_mib(shell.pid)
        # 32 MiB at a time, 512 MiB from each frame, while the admitted page keeps calling.
        flood = NEW_ID + """
            const big = new Uint8Array(32 << 20);
            let sent = 0;
            for (let i = 0; i < 16; i++) {
              for (const cmd of ['plugin:app|version', 'tts_available', '']) {
                try { window.__lumorCallBody(newId(), cmd, i %% 2 ? 'j' : 'b', big); sent++; } catch (e) {}
              }
              await new Promise(r => setTimeout(r, 0));
            }
            // A call of its own after the flood: answered once the shell has seen every body.
            let own;
            try { own = await window.__LUMOR_SHELL__.core.invoke(%s); } catch (e) { own = String(e); }
            return [sent, own];"""
        admitted = """const t0 = performance.now(); const answers = [];
                      while (performance.now() - t0 < 1500) answers.push(await window.__LUMOR_SHELL__.core.invoke(
                          'plugin:app|version', new Uint8Array(1 << 20)));
                      return [answers.length, answers.every(a => a === '1.0.0')];"""
        top.eval("window.__during = (async () => { %s })(); return 1;" % admitted)
        for name in ("foreign", "sandboxed"):
            with self.subTest(frame=name):
                self.assertEqual(frames[name].eval(flood % json.dumps("tts_available"), timeout=120),
                                 [48, "Command tts_available not allowed by ACL"])
                # Nothing of the flood is kept: a kept body would stay for seconds (the admitted
                # page's own 1 MiB calls come and go meanwhile).
                e2e.wait_until(lambda: body_descriptors(shell.pid, 32 << 20) == 0, timeout=1,
                               what="no flood body held")
        count, all_answered = top.eval("return await window.__during")
        self.assertGreater(count, 0)
        self.assertTrue(all_answered)
        self.assertEqual(body_descriptors(shell.pid), 0)
        self.assertLess(resident_mib(shell.pid) - before, 48, "the UI process grew under the flood")
        self.assert_alive(shell, top)

    def test_a_body_belongs_to_the_frame_that_sent_it(self):
        shell, top, frames = self.open_frames()
        ids = top.eval(NEW_ID + """const ids = [newId(), newId()];
            for (const id of ids) sendJson(id, 'plugin:app|version', '{}'); return ids;""")
        use = """const r = await fetch('lumor://ipc/plugin%%3Aapp%%7Cversion', {method: 'POST', headers: {'X-Lumor-Call': %s}});
                 return [r.status, JSON.parse(await r.text())];"""
        # Another admitted frame naming the id gets no body; the frame that sent it does.
        self.assertEqual(frames["subhost"].eval(use % json.dumps(ids[0])), [400, UNREADABLE])
        self.assertEqual(top.eval(use % json.dumps(ids[1])), [200, "1.0.0"])
        self.assert_alive(shell, top)

    def test_a_body_whose_call_never_comes_is_released_on_time(self):
        shell, top, _ = self.open_frames()
        # More bodies than a window may keep: it keeps 64 at most (JSON text waits unread, in its
        # descriptor), then lets each go when its time is up, with no further message from the page.
        sent = top.eval(NEW_ID + """const big = JSON.stringify('x'.repeat(1 << 20));
            for (let i = 0; i < 80; i++) window.__lumorCallText(newId(), 'plugin:app|version', big);
            return 80;""")
        self.assertEqual(sent, 80)
        e2e.wait_until(lambda: body_descriptors(shell.pid) == 64, timeout=10, what="64 bodies kept")
        held_since = time.monotonic()
        self.assertEqual(call(top, "plugin:app|version"), {"ok": "1.0.0"})
        e2e.wait_until(lambda: body_descriptors(shell.pid) == 0, timeout=15, what="the bodies released")
        self.assertLess(time.monotonic() - held_since, 10)
        self.assert_alive(shell, top)

    def test_local_content_only_at_the_top_of_a_shell_window(self):
        shell, top, frames = self.open_frames()
        # A frame that tries to load the local page: after a same-origin frame made after it has
        # loaded, the first still shows its own (same-origin) blank document.
        framing = """const local = document.createElement('iframe');
            local.src = %s;
            document.body.appendChild(local);
            const canary = document.createElement('iframe');
            await new Promise(r => { canary.onload = r; canary.src = '/e2e/blank.html?canary=1';
                                     document.body.appendChild(canary); });
            await new Promise(r => setTimeout(r, 300));
            return local.contentDocument !== null ? local.contentDocument.location.href : 'replaced';"""
        for where, page in [("own page", top), ("foreign iframe", frames["foreign"])]:
            for address in ("lumor://localhost/", "lumor://localhost/index.html"):
                with self.subTest(where=where, address=address):
                    self.assertEqual(page.eval(framing % json.dumps(address)), "about:blank")
        # A foreign page at the top of the main window cannot go there either.
        top.eval("setTimeout(() => { location.href = 'https://other.example/bridge/frame.html?frame=topforeign'; }, 200);"
                 "return 1;")
        foreign = self.platform.wait_page(predicate=lambda p: "frame=topforeign" in p["href"], timeout=30)
        for address in ("lumor://localhost/index.html", "lumor://localhost/"):
            with self.subTest(where="foreign page", address=address):
                self.assertEqual(foreign.eval(framing % json.dumps(address)), "about:blank")
                # The page would be gone (and its eval unanswered) had the navigation gone ahead.
                stayed = """location.href = %s;
                    const canary = document.createElement('iframe');
                    await new Promise(r => { canary.onload = r; canary.src = '/e2e/blank.html?canary=2';
                                             document.body.appendChild(canary); });
                    await new Promise(r => setTimeout(r, 300));
                    return location.href;""" % json.dumps(address)
                self.assertEqual(foreign.eval(stayed), "https://other.example/bridge/frame.html?frame=topforeign")
        self.assertTrue(shell.running(), shell.stderr())

    def test_without_the_extension_the_shell_works_on_the_slower_road(self):
        # The program and its desktop module copied without the extension's folder.
        folder = os.path.join(self.tmp, "no-extension")
        os.makedirs(folder)
        for name in ("lumor-corvanta", "lumor-corvanta-desktop.so"):
            shutil.copy2(os.path.join(BUILD_DIR, name), folder)
        p = e2e.start_shell([FRAMES], home_env=self.home_env, log_dir=self.tmp,
                            binary=os.path.join(folder, "lumor-corvanta"))
        self.processes.append(p)
        top = self.platform.wait_page(prefix=FRAMES, timeout=30)
        self.assertEqual(p.stderr().count(NO_EXTENSION_LINE), 1, p.stderr())
        self.assertEqual(top.eval("return typeof window.__lumorCallBody"), "undefined")
        self.assertEqual(call(top, "plugin:app|version", {"s": "x" * 40000}), {"ok": "1.0.0"})
        self.assertEqual(top.eval(CALL % "['plugin:app|version', new Uint8Array(1 << 20)]"), {"ok": "1.0.0"})
        self.assertEqual(top.eval(CALL % "['lumor_open_window', new Blob(['x'])]")["error"][:37],
                         "invalid args `url` for command `lumor")
        self.assertTrue(p.running(), p.stderr())

    def test_interface_cannot_be_replaced_by_the_page(self):
        shell, top, _ = self.open_frames()
        answer = top.eval("""
            const before = window.__LUMOR_SHELL__;
            try { window.__LUMOR_SHELL__ = {}; } catch (e) {}
            try { window.__LUMOR_SHELL__.core.invoke = () => 'forged'; } catch (e) {}
            try { delete window.__LUMOR_SHELL__; } catch (e) {}
            return [window.__LUMOR_SHELL__ === before, Object.isFrozen(before.core), Object.isFrozen(before.event)];""")
        self.assertEqual(answer, [True, True, True])
        self.assert_alive(shell, top)


class HostCase(e2e.TestCase):
    """lumor-shell-host: the shell layer with test commands."""
    # Arguments that pick the body road (none: the extension found beside the program).
    road_args = ()

    def start_host(self, *args):
        if not os.access(HOST_BIN, os.X_OK):
            self.fail("lumor-shell-host is not built (%s)" % HOST_BIN)
        return self.start([HOST_BIN] + list(args) + list(self.road_args), env=self.home_env, name="shell-host")


class BodyStories:
    """Bodies of every kind reach the command intact, on either road."""

    # Sends `body` for `id` beside a call of `cmd`, as the road in use carries it.
    def post_js(self, body):
        raise NotImplementedError

    def test_bodies_arrive_intact(self):
        host = self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        cases = [
            ("new Uint8Array(Array.from({length: 256}, (_, i) => i))", {"bytes": list(range(256))}),
            ("new Uint8Array([9, 8, 7]).buffer", {"bytes": [9, 8, 7]}),
            ("new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 4)", {"bytes": [2, 3, 4]}),
            ("new DataView(new Uint8Array([5, 6, 7]).buffer, 2)", {"bytes": [7]}),
            ("new Uint8Array(0)", {"bytes": []}),
            ("({a: 1, s: 'ü\\u2028\"', n: null, l: [true, 1.5]})", {"json": {"a": 1, "s": "ü\u2028\"", "n": None,
                                                                         "l": [True, 1.5]}}),
            ("undefined", {"json": {}}),
            ("'text'", {"json": "text"}),
        ]
        for args, body in cases:
            with self.subTest(args=args):
                answer = page.eval("return await window.__LUMOR_SHELL__.core.invoke('echo', %s)" % args)
                body = dict(body, window="main")
                self.assertEqual(answer, body)
        # Small JSON rides in a header, long JSON as a message.
        for size in (10, 40000, 300000):
            with self.subTest(json_size=size):
                self.assertTrue(page.eval("""const s = 'é\\u2028%%'.repeat(%d);
                    const a = await window.__LUMOR_SHELL__.core.invoke('echo', {s});
                    return a.json.s === s;""" % size))
        # A lone surrogate is no Unicode text: refused with a clear error, never passed on.
        self.assertEqual(page.eval(CALL % "['echo', {s: 'a\\ud800b'}]"),
                         {"error": UNREADABLE})
        # One MiB of random bytes, compared in the page.
        same = page.eval("""
            const data = new Uint8Array(1 << 20);
            for (let i = 0; i < data.length; i += 65536) crypto.getRandomValues(data.subarray(i, i + 65536));
            const back = (await window.__LUMOR_SHELL__.core.invoke('echo', data)).bytes;
            return back.length === data.length && back.every((b, i) => b === data[i]);""")
        self.assertTrue(same)
        self.assertTrue(host.running(), host.stderr())

    def test_page_wrappers_do_not_change_how_calls_travel(self):
        self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        # The driver itself needs fetch and JSON: wrap them only for what the shell would use.
        page.eval("""
            const realFetch = window.fetch, realStringify = JSON.stringify;
            window.fetch = function (url, init) {
              if (String(url).startsWith('lumor:')) return Promise.reject('wrapped');
              return realFetch.apply(this, arguments);
            };
            JSON.stringify = function (v) { return v && v.forge ? '"forged"' : realStringify.apply(JSON, arguments); };
            Uint8Array.prototype.subarray = () => new Uint8Array([66]);
            Uint8Array.prototype.toBase64 = () => 'Qg==';
            TextDecoder.prototype.decode = () => 'B';
            TextEncoder.prototype.encode = () => new Uint8Array([66]);
            Blob.prototype.arrayBuffer = async () => new Uint8Array([66]).buffer;""")
        self.assertEqual(call(page, "echo", {"forge": 1}), {"ok": {"json": {"forge": 1}, "window": "main"}})
        self.assertEqual(page.eval("return await window.__LUMOR_SHELL__.core.invoke('echo', new Uint8Array([1, 2]))"),
                         {"bytes": [1, 2], "window": "main"})
        self.assertEqual(page.eval("return await window.__LUMOR_SHELL__.core.invoke('echo', new Blob(['A']))"),
                         {"bytes": [65], "window": "main"})
        self.assertTrue(page.eval("""const s = 'x'.repeat(40000);
            return (await window.__LUMOR_SHELL__.core.invoke('echo', {s})).json.s === s;"""))
        # What a page adds to Object.prototype is not read as a request option or header list.
        answer = page.eval("""
            Object.defineProperty(Object.prototype, 'signal', {get() { throw 'read signal'; }, configurable: true});
            Object.prototype[Symbol.iterator] = function () { throw 'iterated'; };
            try { return await window.__LUMOR_SHELL__.core.invoke('echo', {x: 1}); }
            catch (e) { return 'failed: ' + e; }
            finally { delete Object.prototype.signal; delete Object.prototype[Symbol.iterator]; }""")
        self.assertEqual(answer, {"json": {"x": 1}, "window": "main"})

    def test_request_and_body_meet_in_either_order(self):
        host = self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        send = NEW_ID + """
            const [bodyFirst, body, delay, cmd] = %s;
            const id = newId();
            const post = () => { %s };
            if (bodyFirst) post();
            const answer = fetch('lumor://ipc/' + cmd, {method: 'POST', headers: {'X-Lumor-Call': id}})
                .then(async r => [r.status, JSON.parse(await r.text())]);
            if (!bodyFirst && body) setTimeout(post, delay);
            return await answer;""" % ("%s", self.post_js())
        unreadable = UNREADABLE
        for body_first, body, delay, answer in self.meeting_cases():
            with self.subTest(body_first=body_first, body=body):
                self.assertEqual(page.eval(send % json.dumps([body_first, body, delay, "echo"])), answer)
        # A body serves only the command it was sent for.
        self.assertEqual(page.eval(send % json.dumps([True, self.json_body('{"a":1}', "drop"), 0, "echo"])),
                         [400, unreadable])
        # JSON nested too deep for anything to walk safely is refused, by header or by message.
        for depth, status in ((256, 200), (257, 400), (1000000, 400)):
            with self.subTest(depth=depth):
                got = page.eval(send % json.dumps([True, self.json_body("[" * depth + "]" * depth), 0, "echo"]))
                self.assertEqual(got[0], status)
                if status == 400:
                    self.assertEqual(got[1], unreadable)
        self.assertEqual(page.eval(CALL % "['echo', JSON.parse('['.repeat(300) + ']'.repeat(300))]"), {"error": UNREADABLE})
        # A Blob or File handed to invoke is read by the interface and travels as its bytes; a
        # FormData is refused with a clear error before anything is sent.
        for args, answer in [("new Blob(['x'])", {"ok": {"bytes": [120], "window": "main"}}),
                             ("new File(['ab'], 'f.bin')", {"ok": {"bytes": [97, 98], "window": "main"}}),
                             ("new Blob([])", {"ok": {"bytes": [], "window": "main"}}),
                             ("(() => { const f = new FormData(); f.append('x', '1'); return f; })()",
                              {"error": "invoke: a FormData argument cannot be sent: pass its fields as an object, "
                                        "or a file as a Blob"})]:
            with self.subTest(args=args):
                self.assertEqual(page.eval(CALL % ("['echo', %s]" % args)), answer)
        # Something that only says it is a Blob is refused by the engine's own brand check.
        fake = page.eval(CALL % "['echo', {[Symbol.toStringTag]: 'Blob'}]")
        self.assertTrue(fake.get("error", "").startswith("invoke: "), fake)
        self.assertTrue(host.running(), host.stderr())

    def test_many_calls_at_once_each_get_their_own_answer(self):
        self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        answer = page.eval("""
            const calls = Array.from({length: 200}, (_, i) =>
                window.__LUMOR_SHELL__.core.invoke('echo', i % 2 ? {i} : new Uint8Array([i & 255])));
            const answers = await Promise.all(calls);
            return answers.every((a, i) => i % 2 ? a.json.i === i : a.bytes[0] === (i & 255));""")
        self.assertTrue(answer)

class ExtensionRoad(BodyStories, HostCase):
    """Bodies through the web process extension found beside the program."""

    def json_body(self, text, cmd="echo"):
        return {"kind": "j", "text": text, "cmd": cmd}

    def post_js(self):
        return """const b = body; const bytes = b.text !== undefined ? new TextEncoder().encode(b.text)
                                                          : new Uint8Array(b.bytes);
                  window.__lumorCallBody(id, b.cmd || cmd, b.kind, bytes);"""

    def meeting_cases(self):
        unreadable = UNREADABLE
        return [
            # (body first, body, delay ms, answer)
            (True, {"kind": "j", "text": '{"a":1}'}, 0, [200, {"json": {"a": 1}, "window": "main"}]),
            (False, {"kind": "j", "text": '{"a":2}'}, 300, [200, {"json": {"a": 2}, "window": "main"}]),
            (False, {"kind": "b", "bytes": [0, 255]}, 100, [200, {"bytes": [0, 255], "window": "main"}]),
            (True, {"kind": "b", "bytes": []}, 0, [200, {"bytes": [], "window": "main"}]),
            (True, {"kind": "j", "text": "{broken"}, 0, [400, unreadable]),
            (True, {"kind": "j", "bytes": [0x7B, 0x22, 0xFF, 0x22, 0x3A, 0x31, 0x7D]}, 0, [400, unreadable]),
            (True, {"kind": "j", "text": ""}, 0, [400, unreadable]),
            (False, None, 0, [400, unreadable]),    # no body at all: answered after a wait
        ]

    def test_log_says_nothing_of_a_missing_extension(self):
        host = self.start_host(DRIVEN + "?w=main")
        self.platform.wait_page(prefix=DRIVEN, timeout=30)
        self.assertNotIn(NO_EXTENSION_LINE, host.stderr())


class MessageRoad(BodyStories, HostCase):
    """Without the extension: bodies as text over the script message channel, slower."""
    road_args = ("--web-extension=",)

    def json_body(self, text, cmd="echo"):
        return {"json": text, "cmd": cmd}

    def post_js(self):
        return """window.webkit.messageHandlers.lumorCallBody.postMessage(
                      Object.assign({id, cmd}, body));"""

    def meeting_cases(self):
        unreadable = UNREADABLE
        return [
            # (body first, body, delay ms, answer)
            (True, {"json": '{"a":1}'}, 0, [200, {"json": {"a": 1}, "window": "main"}]),
            (False, {"json": '{"a":2}'}, 300, [200, {"json": {"a": 2}, "window": "main"}]),
            (False, {"bytes": "\u0000\u00ff"}, 100, [200, {"bytes": [0, 255], "window": "main"}]),
            (True, {"json": "{broken"}, 0, [400, unreadable]),
            (True, {"bytes": "\u0100"}, 0, [400, unreadable]),
            (True, {"bytes": "\u20ac\u0081\u0178"}, 0, [200, {"bytes": [0x80, 0x81, 0x9F], "window": "main"}]),
            (True, {"bytes": "\u0080"}, 0, [400, unreadable]),
            (False, {"base64": "AP8="}, 100, [200, {"bytes": [0, 255], "window": "main"}]),
            (True, {"base64": "AP9="}, 0, [400, unreadable]),
            (True, {"base64": "AP8"}, 0, [400, unreadable]),
            (True, {"json": 5}, 0, [400, unreadable]),
            (False, None, 0, [400, unreadable]),    # no body at all: answered after a wait
        ]

    def test_log_says_the_road_is_the_slower_one(self):
        host = self.start_host(DRIVEN + "?w=main")
        self.platform.wait_page(prefix=DRIVEN, timeout=30)
        self.assertEqual(host.stderr().count(NO_EXTENSION_LINE), 1, host.stderr())
        # No extension function in the page: the interface takes the message road.
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        self.assertEqual(page.eval("return typeof window.__lumorCallBody"), "undefined")


class BrokenDescriptors(HostCase):
    """The test build of the extension sends descriptors that are wrong on purpose."""
    road_args = ("--web-extension=" + TEST_EXTENSION,)

    def test_a_bad_memfd_is_refused_and_the_shell_stays(self):
        if not os.path.isdir(TEST_EXTENSION):
            self.fail("the test build of the web process extension is not built (%s)" % TEST_EXTENSION)
        host = self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        send = NEW_ID + """const [mode, size] = %s; const id = newId();
            window.__lumorTestBody(mode, id, 'echo', 'b', new Uint8Array(size).fill(7));
            const r = await fetch('lumor://ipc/echo', {method: 'POST', headers: {'X-Lumor-Call': id}});
            const answer = JSON.parse(await r.text());
            return [r.status, answer.bytes ? answer.bytes.length : answer];"""
        cases = [
            # (mode, size, answer)
            ("sealed", 1 << 20, [200, 1 << 20]),
            ("unsealed", 1 << 20, [400, UNREADABLE]),
            ("no-write-seal", 1 << 20, [400, UNREADABLE]),
            ("shrink-after-send", 1 << 20, [400, UNREADABLE]),
            ("longer", 4096, [400, UNREADABLE]),
            ("shorter", 4096, [400, UNREADABLE]),
            ("huge", 4096, [400, UNREADABLE]),
            ("no-fd", 4096, [400, UNREADABLE]),
            ("pipe", 4096, [400, UNREADABLE]),
            ("origin", 4096, [400, UNREADABLE]),   # a frame origin the table does not admit
        ]
        for mode, size, answer in cases:
            with self.subTest(mode=mode):
                self.assertEqual(page.eval(send % json.dumps([mode, size])), answer)
                self.assertTrue(host.running(), host.stderr())
                self.assertEqual(body_descriptors(host.pid), 0)
        self.assertEqual(call(page, "echo", {"after": 1}), {"ok": {"json": {"after": 1}, "window": "main"}})


class HostBridge(HostCase):
    """The shell layer's other stories."""

    def test_requests_waiting_for_a_body_are_bounded(self):
        host = self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        answer = page.eval("""
            const t0 = performance.now();
            const calls = Array.from({length: 1100}, (_, i) => {
              const id = (i + 1).toString(16).padStart(32, '0');
              return fetch('lumor://ipc/echo', {method: 'POST', headers: {'X-Lumor-Call': id}})
                  .then(r => [r.status, performance.now() - t0]);
            });
            const answers = await Promise.all(calls);
            return [answers.filter(a => a[0] === 400).length, answers.filter(a => a[1] < 3000).length];""",
                           timeout=60)
        # Every request is answered; past the bound at once, the others when their wait ends.
        self.assertEqual(answer[0], 1100)
        self.assertEqual(answer[1], 1100 - 1024)
        self.assertTrue(host.running(), host.stderr())

    def test_failed_setup_hook_ends_with_101(self):
        host = self.start_host(DRIVEN, "--fail-setup")
        self.assertEqual(host.wait(20), 101)
        self.assertIn("setup failed on purpose", host.stderr())

    def test_answers_once_even_when_dropped_or_thrown(self):
        host = self.start_host(DRIVEN + "?w=main")
        page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        cases = [
            ("drop", {"error": "the command ended without an answer"}),
            ("throw", {"error": "the command failed"}),
            ("unserved", {"error": "Command unserved not found"}),
            ("answer_later", {"ok": "late"}),
        ]
        for cmd, answer in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(call(page, cmd, {"ms": 50}), answer)
        self.assertTrue(host.running())

    def test_events_reach_listeners_of_every_page(self):
        host = self.start_host(DRIVEN + "?w=main", "second=" + DRIVEN + "?w=second")
        main = self.platform.wait_page(prefix=DRIVEN + "?w=main", timeout=30)
        second = self.platform.wait_page(prefix=DRIVEN + "?w=second", timeout=30)
        listen = """window.__seen = [];
                    window.__un = await window.__LUMOR_SHELL__.event.listen('probe', e => window.__seen.push(e));
                    await window.__LUMOR_SHELL__.event.listen('probe', e => window.__seen.push('twice'));
                    return typeof window.__un;"""
        for page in (main, second):
            self.assertEqual(page.eval(listen), "function")

        def seen(page):
            return page.eval("return window.__seen.map(e => typeof e === 'string' ? e : e.payload)")

        steps = [
            # (page, command, args, what main then has seen, what second has seen)
            (main, "plugin:event|emit", {"event": "probe", "payload": {"n": 1}},
             [{"n": 1}, "twice"], [{"n": 1}, "twice"]),
            (second, "plugin:event|emit_to", {"target": "main", "event": "probe", "payload": "<\u2028'\"x>"},
             [{"n": 1}, "twice", "<\u2028'\"x>", "twice"], [{"n": 1}, "twice"]),
            (main, "emit_later", {"event": "probe", "payload": 3},
             [{"n": 1}, "twice", "<\u2028'\"x>", "twice", 3, "twice"], [{"n": 1}, "twice", 3, "twice"]),
        ]
        for page, cmd, args, want_main, want_second in steps:
            with self.subTest(cmd=cmd):
                self.assertEqual(call(page, cmd, args), {"ok": None})
                e2e.wait_until(lambda: len(seen(main)) >= len(want_main) and len(seen(second)) >= len(want_second),
                               timeout=10)
                self.assertEqual(seen(main), want_main)
                self.assertEqual(seen(second), want_second)
        # Each listener receives the event's name and its own id.
        first = main.eval("return window.__seen[0]")
        self.assertEqual(first["event"], "probe")
        self.assertIsInstance(first["id"], int)
        # After unlisten, only the other listener of the name receives.
        main.eval("await window.__un();")
        self.assertEqual(call(main, "plugin:event|emit", {"event": "probe", "payload": 4}), {"ok": None})
        e2e.wait_until(lambda: seen(second)[-1:] == ["twice"] and len(seen(second)) == 6, timeout=10)
        time.sleep(0.3)
        self.assertEqual(seen(main)[6:], ["twice"])
        self.assertTrue(host.running())

    def test_answer_after_its_window_closed_is_dropped_safely(self):
        host = self.start_host(DRIVEN + "?w=main", "second=" + DRIVEN + "?w=second")
        main = self.platform.wait_page(prefix=DRIVEN + "?w=main", timeout=30)
        second = self.platform.wait_page(prefix=DRIVEN + "?w=second", timeout=30)
        second.eval("window.__LUMOR_SHELL__.core.invoke('answer_later', {ms: 1000}); return 1;")
        time.sleep(0.2)
        self.assertEqual(call(main, "close_window", {"label": "second"}), {"ok": None})
        e2e.wait_until(lambda: "answered late (window gone)" in host.stderr(), timeout=10)
        time.sleep(0.3)
        self.assertTrue(host.running(), host.stderr())
        self.assertEqual(call(main, "echo", {"x": 1}), {"ok": {"json": {"x": 1}, "window": "main"}})
        # The label is free again, and its window works like the first.
        self.assertEqual(call(main, "open_window", {"label": "second", "url": DRIVEN + "?w=again"}),
                         {"ok": "second"})
        again = self.platform.wait_page(prefix=DRIVEN + "?w=again", timeout=30)
        self.assertEqual(call(again, "echo", {}), {"ok": {"json": {}, "window": "second"}})

    def test_window_labels_are_unique(self):
        host = self.start_host(DRIVEN + "?w=main")
        main = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        self.assertIn("second main: a window with label `main` already exists", host.stderr())
        self.assertEqual(call(main, "open_window", {"label": "main", "url": DRIVEN}),
                         {"error": "a window with label `main` already exists"})

    def test_exit_codes(self):
        cases = [
            # (command, args, exit status)
            ("exit_later", {"code": 7}, 7),
            ("close_window", {"label": "main"}, 0),   # the last window closed
        ]
        for cmd, args, status in cases:
            with self.subTest(cmd=cmd):
                self.platform.reset()
                host = self.start_host(DRIVEN + "?w=main")
                page = self.platform.wait_page(prefix=DRIVEN, timeout=30)
                # Not awaited: the page may be gone before its answer.
                page.eval("window.__LUMOR_SHELL__.core.invoke(%s, %s); return 1;" % (json.dumps(cmd), json.dumps(args)))
                self.assertEqual(host.wait(20), status, host.stderr())

    def test_local_page_has_the_interface_and_counts_as_local(self):
        # The main window on the local page; a driven second window tells it what to do.
        host = self.start_host("", "second=" + DRIVEN + "?w=second")
        second = self.platform.wait_page(prefix=DRIVEN, timeout=30)
        script = ("window.__LUMOR_SHELL__.core.invoke('echo', {from: location.href})"
                  ".then(a => fetch('%s/__e2e/report', {method: 'POST', headers: {'Content-Type': 'text/plain'},"
                  " body: JSON.stringify({key: 'local.echo', answer: a, href: location.href})}));") % e2e.PLATFORM_ORIGIN
        self.assertEqual(call(second, "eval_in", {"label": "main", "script": script}), {"ok": None})
        report = self.platform.wait_report("local.echo")
        self.assertEqual(report["href"], "lumor://localhost/index.html")
        self.assertEqual(report["answer"], {"json": {"from": "lumor://localhost/index.html"}, "window": "main"})
        self.assertTrue(host.running())


if __name__ == "__main__":
    e2e.main()
