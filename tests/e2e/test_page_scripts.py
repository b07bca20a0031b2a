#!/usr/bin/env python3
"""The two page scripts in real shell windows: the desktop bridge answers the platform's speech
messages, and the launcher guard brings a window that landed on the platform's launcher back to
its own panel.

Speech goes to a private speech-dispatcher whose recorder logs what was spoken. The availability
probes are counted by a `which` first on the shell's PATH that logs each call and then runs the
system's own.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

import lumor_e2e as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "speech"))
import private_speech  # noqa: E402

O = e2e.PLATFORM_ORIGIN
S = e2e.START_ADDRESS
BRIDGE_PAGE = O + "/panel/bridge.html"
LAUNCHER_PATHS = ["/", "/home", "/index.html", "/index.htm"]

SLEEP_JS = "await new Promise(r => setTimeout(r, %d));"


class BridgeWorld:
    """PATH with a counting `which` (and, unless `speech` is False, the real spd-say)."""

    def __init__(self, tmp, home_env, speech=True):
        self.bin = os.path.join(tmp, "counting-bin")
        os.makedirs(self.bin)
        self.log = os.path.join(tmp, "which.log")
        with open(os.path.join(self.bin, "which"), "w") as f:
            f.write('#!/bin/sh\necho "$*" >> %s\nexec /usr/bin/which "$@"\n' % self.log)
        os.chmod(os.path.join(self.bin, "which"), 0o755)
        if speech:
            os.symlink("/usr/bin/spd-say", os.path.join(self.bin, "spd-say"))
        self.path = self.bin
        self.speech = private_speech.install(home_env["HOME"], home_env["XDG_CONFIG_HOME"],
                                             home_env["XDG_RUNTIME_DIR"], os.path.join(tmp, "speech"))

    def probes(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return sum(1 for line in f if line.strip() == "spd-say")


def bridge_source():
    with open(os.path.join(HERE, "..", "..", "src", "window", "desktop_bridge.js"), encoding="utf-8") as f:
        return f.read().replace("@LUMOR_PLATFORM_DOMAIN@", "lumor.example")


def guard_source():
    with open(os.path.join(HERE, "..", "..", "src", "window", "launcher_guard.js"), encoding="utf-8") as f:
        return f.read()


# A frame on a server of its own: it asks the top window for native speech, speaks, and tells the
# top window (which records every message) what came back.
LOOPBACK_FRAME = b"""<!doctype html><meta charset="utf-8"><script>
addEventListener("message", function (e) {
  if (e.data && e.data.type === "lumor.tts.pong") {
    top.postMessage({relay: location.origin, pongOrigin: e.origin}, "*");
  }
});
top.postMessage({type: "lumor.tts.ping"}, "*");
top.postMessage({type: "lumor.tts.speak", text: "from " + location.origin, lang: "en"}, "*");
</script>"""


def loopback_https_server(tmp):
    """HTTPS on a free port of 127.0.0.1 with a leaf for "localhost" and 127.0.0.1 from the test CA;
    answers (port, stop)."""
    pki = os.path.dirname(e2e.CA_FILE)
    key, csr, crt, ext = (os.path.join(tmp, n) for n in ("lo.key", "lo.csr", "lo.crt", "lo.ext"))
    with open(ext, "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", csr, "-subj", "/CN=localhost"], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", e2e.CA_FILE, "-CAkey",
                    os.path.join(pki, "ca.key"), "-set_serial", str(int(time.time())), "-days", "1",
                    "-extfile", ext, "-out", crt], **quiet)

    class Frame(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(LOOPBACK_FRAME)))
            self.end_headers()
            self.wfile.write(LOOPBACK_FRAME)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Frame)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(crt, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def stop():
        server.shutdown()
        server.server_close()
    return server.server_address[1], stop


class DesktopBridge(e2e.TestCase):
    needs_shell = True

    def open_bridge_page(self, speech=True):
        self.world = BridgeWorld(self.tmp, self.home_env, speech)
        self.start_shell([BRIDGE_PAGE], env={"PATH": self.world.path})
        return self.platform.wait_page(prefix=BRIDGE_PAGE)

    def post_and_collect(self, page, messages_js, ms=1200):
        """Posts the messages (a JS array expression) to the page's own window; answers the pongs
        that came back."""
        seen = page.eval("""
            window.__seen = [];
            for (const m of %s) window.postMessage(m, "*");
            %s
            return window.__seen.filter(s => s.data && s.data.type === "lumor.tts.pong");
        """ % (messages_js, SLEEP_JS % ms))
        return seen

    def speak(self, page, message_js):
        page.eval("window.postMessage(%s, '*'); return true;" % message_js)

    def wait_spoken(self, count):
        got = self.world.speech.wait_spoken(count)
        self.assertEqual(len(got), count, "spoken: %r" % got)
        return got[-1]

    def test_pings_probe_once_and_the_bridge_installs_once(self):
        page = self.open_bridge_page()
        self.assertEqual(page.eval("return [window.__LUMOR_DESKTOP__, window.__LUMOR_DESKTOP_BRIDGE_INSTALLED__]"),
                         [True, True])

        # A stop before any probe has settled true calls nothing.
        self.post_and_collect(page, '[{type: "lumor.tts.stop"}]', 500)
        self.assertEqual(self.world.probes(), 0)
        self.assertEqual(self.world.speech.events(), [])

        # Two pings in a row: the second answers the pending probe's cached false; the first
        # sends its pong when the probe settles. The pong reaches the bridge again and is ignored.
        pongs = self.post_and_collect(page, '[{type: "lumor.tts.ping"}, {type: "lumor.tts.ping"}]')
        self.assertEqual(pongs, [{"data": {"type": "lumor.tts.pong"}, "origin": O, "fromSelf": True}])
        self.assertEqual(self.world.probes(), 1)
        pongs = self.post_and_collect(page, '[{type: "lumor.tts.ping"}]')
        self.assertEqual(len(pongs), 1)

        # The script run a second time in the page installs nothing more: one pong per ping, and
        # no second probe.
        page.eval("(0, eval)(%s); return true;" % json.dumps(bridge_source()))
        self.assertEqual(len(self.post_and_collect(page, '[{type: "lumor.tts.ping"}]')), 1)
        self.assertEqual(self.world.probes(), 1)

    def test_speak_messages_cut_trim_and_default(self):
        page = self.open_bridge_page()
        # Settle the probe first: one pong, one probe.
        self.assertEqual(len(self.post_and_collect(page, '[{type: "lumor.tts.ping"}]')), 1)
        self.assertEqual(self.world.probes(), 1)

        # Speak: text cut to 400 UTF-16 units and trimmed, language and rate defaulted.
        cases = [
            ('{type: "lumor.tts.speak", text: "  hello there \\n"}', "fa", "0", "hello there"),
            ('{type: "lumor.tts.speak", text: "two", lang: "en-US", rate: 2}', "en", "100", "two"),
            ('{type: "lumor.tts.speak", text: "over", lang: "en", rate: 2.5}', "en", "0", "over"),
            ('{type: "lumor.tts.speak", text: "zero", lang: "en", rate: 0}', "en", "0", "zero"),
            ('{type: "lumor.tts.speak", text: "string", lang: "en", rate: "2"}', "en", "0", "string"),
            ('{type: "lumor.tts.speak", text: "nan", lang: "en", rate: NaN}', "en", "0", "nan"),
            ('{type: "lumor.tts.speak", text: "half", lang: "en", rate: 0.5}', "en", "-50", "half"),
            ('{type: "lumor.tts.speak", text: "tagged", lang: "de_AT", rate: 1.5}', "de", "50", "tagged"),
            ('{type: "lumor.tts.speak", text: "  " + "a".repeat(398) + "b".repeat(100), lang: "en"}',
             "en", "0", "a" * 398),
            # A cut through a surrogate pair drops its first half: the rest is still well-formed.
            ('{type: "lumor.tts.speak", text: "c".repeat(399) + "\\u{1F600}" + "d", lang: "en"}',
             "en", "0", "c" * 399),
            ('{type: "lumor.tts.speak", text: "e".repeat(398) + "\\u{1F600}" + "d", lang: "en"}',
             "en", "0", "e" * 398 + "😀"),
        ]
        spoken = 0
        for message, lang, rate, text in cases:
            with self.subTest(message=message):
                self.speak(page, message)
                spoken += 1
                got = self.wait_spoken(spoken)
                self.assertEqual((got["lang"], got["rate"], got["text"]), (lang, rate, text))
        # An empty language tag is a string and is passed on, not replaced by "fa-IR": the speech
        # service then speaks in its own default language.
        self.speak(page, '{type: "lumor.tts.speak", text: "untagged", lang: ""}')
        spoken += 1
        got = self.wait_spoken(spoken)
        self.assertEqual(got["text"], "untagged")
        self.assertNotEqual(got["lang"], "fa")
        # One probe for the page; every speak command probes for itself.
        self.assertEqual(self.world.probes(), 1 + spoken)

    def test_malformed_and_other_messages_do_nothing_and_stop_cancels(self):
        page = self.open_bridge_page()
        # Settle the probe first: one pong, one probe.
        self.assertEqual(len(self.post_and_collect(page, '[{type: "lumor.tts.ping"}]')), 1)
        self.assertEqual(self.world.probes(), 1)

        # Nothing is spoken, probed or answered for these.
        ignored = [
            '{type: "lumor.tts.speak", text: " \\t\\n "}',
            '{type: "lumor.tts.speak", text: 42}',
            '{type: "lumor.tts.speak"}',
            '{type: "lumor.tts.speak", text: " ".repeat(400) + "word"}',
            '{type: "lumor.tts.pong"}',
            '{type: "lumor.tts.other", text: "x"}',
            '{type: "lumor.tt.speak", text: "x"}',
            '{type: 5, text: "x"}',
            '"lumor.tts.speak"',
            'null',
            '{type: "LUMOR.TTS.SPEAK", text: "x"}',
        ]
        pongs = self.post_and_collect(page, "[" + ", ".join(ignored) + "]", 800)
        # The one pong seen is the page's own, posted above; the bridge answered nothing.
        self.assertEqual(len(pongs), 1)
        self.assertEqual(self.world.speech.spoken(), [])
        self.assertEqual(self.world.probes(), 1)

        # A stop once speech is known to be there cancels (the stop command probes for itself).
        cancels = sum(1 for e in self.world.speech.events() if e[0] == "cancel")
        self.post_and_collect(page, '[{type: "lumor.tts.stop"}]', 10)
        self.world.speech.wait_events(lambda ev: sum(1 for e in ev if e[0] == "cancel") > cancels)
        self.assertEqual(sum(1 for e in self.world.speech.events() if e[0] == "cancel"), cancels + 1)

    def test_origins_served_and_refused(self):
        page = self.open_bridge_page()
        # Settle the probe first, so each frame's ping is answered at once.
        self.assertEqual(len(self.post_and_collect(page, '[{type: "lumor.tts.ping"}]')), 1)
        frames = [
            ("https://sub.app.lumor.example", True),
            ("https://deep.sub.app.lumor.example", True),
            ("https://a.b.lumor.example", True),
            ("https://lumor.example", True),
            ("https://api.lumor.example", True),
            ("https://127.0.0.1", True),
            ("https://evillumor.example", False),
            ("https://lumor.example.evil.test", False),
            ("https://app.lumor.example.evil.test", False),
            ("https://other.example", False),
        ]
        for origin, served in frames:
            with self.subTest(origin=origin):
                src = origin + "/panel/frame.html?o=" + origin.split("//")[1]
                page.eval("""
                    const f = document.createElement("iframe");
                    f.src = %s;
                    document.body.appendChild(f);
                    return true;""" % json.dumps(src))
                frame = self.platform.wait_page(prefix=src, frame="sub")
                got = frame.eval('return await window.__askTop({type: "lumor.tts.ping"}, 1000);')
                if served:
                    self.assertEqual(got, [{"data": {"type": "lumor.tts.pong"}, "origin": O, "fromTop": True}])
                else:
                    self.assertEqual(got, [])
                before = len(self.world.speech.spoken())
                frame.eval('window.top.postMessage({type: "lumor.tts.speak", text: "from %s", lang: "en"}, "*");'
                           'return true;' % origin)
                if served:
                    self.assertEqual(self.wait_spoken(before + 1)["text"], "from " + origin)
                else:
                    time.sleep(0.8)
                    self.assertEqual(len(self.world.speech.spoken()), before)
                page.eval("document.querySelector('iframe').remove(); return true;")

        # A sandboxed frame's origin is opaque ("null"), which is not the page's own: refused.
        src = "https://sub.app.lumor.example/panel/frame.html?sandboxed=1"
        page.eval("""
            const f = document.createElement("iframe");
            f.setAttribute("sandbox", "allow-scripts");
            f.src = %s;
            document.body.appendChild(f);
            return true;""" % json.dumps(src))
        frame = self.platform.wait_page(prefix=src, frame="sub")
        self.assertEqual(frame["origin"], "null")
        self.assertEqual(frame.eval('return await window.__askTop({type: "lumor.tts.ping"}, 1000);'), [])

    def test_localhost_and_loopback_on_any_port_are_served(self):
        port, stop = loopback_https_server(self.tmp)
        self.addCleanup(stop)
        page = self.open_bridge_page()
        self.assertEqual(len(self.post_and_collect(page, '[{type: "lumor.tts.ping"}]')), 1)
        for origin in ("https://localhost:%d" % port, "https://127.0.0.1:%d" % port):
            with self.subTest(origin=origin):
                before = len(self.world.speech.spoken())
                page.eval("""
                    window.__seen = [];
                    const f = document.createElement("iframe");
                    f.src = %s;
                    document.body.appendChild(f);
                    return 1;""" % json.dumps(origin + "/frame"))
                relay = e2e.wait_until(lambda: page.eval(
                    "return window.__seen.filter(s => s.data && s.data.relay).map(s => s.data)"), 15, 0.2,
                    "the frame's relay")
                self.assertEqual(relay, [{"relay": origin, "pongOrigin": O}])
                self.assertEqual(self.wait_spoken(before + 1)["text"], "from " + origin)
                page.eval("document.querySelector('iframe').remove(); return 1;")

    def test_speak_while_the_first_probe_is_pending_is_dropped(self):
        page = self.open_bridge_page()
        page.eval("""
            window.postMessage({type: "lumor.tts.ping"}, "*");
            window.postMessage({type: "lumor.tts.speak", text: "dropped words", lang: "en"}, "*");
            return true;""")
        time.sleep(1.0)
        self.speak(page, '{type: "lumor.tts.speak", text: "kept words", lang: "en"}')
        self.wait_spoken(1)
        time.sleep(0.5)
        self.assertEqual([s["text"] for s in self.world.speech.spoken()], ["kept words"])

    def test_silent_when_the_shell_interface_is_missing_or_fails(self):
        page = self.open_bridge_page()
        # Each case runs the bridge in a fresh same-origin frame with the shell interface given.
        # `calls` records what reached the interface.
        cases = [
            ("no interface", "undefined", False),
            ("no core module", "{}", False),
            ("invoke not a function", "{core: {invoke: 5}}", False),
            ("invoke throws", "{core: {invoke: (c, a) => { calls.push(c); throw new Error('gone'); }}}", False),
            ("probe rejects", "{core: {invoke: (c, a) => { calls.push(c); return Promise.reject('refused'); }}}",
             False),
            ("probe answers no promise", "{core: {invoke: (c, a) => { calls.push(c); return true; }}}", False),
            ("then throws", "{core: {invoke: (c, a) => { calls.push(c); "
                            "return {get then() { throw new Error('x'); }}; }}}", False),
            # The same frame with a probe that says yes does answer: the frames can be heard.
            ("probe resolves true", "{core: {invoke: (c, a) => { calls.push(c); return Promise.resolve(true); }}}",
             True),
        ]
        for name, interface, speaks in cases:
            with self.subTest(case=name):
                got = page.eval("""
                    const f = document.createElement("iframe");
                    document.body.appendChild(f);
                    const w = f.contentWindow, calls = [], seen = [], errors = [];
                    w.addEventListener("error", e => errors.push(String(e.message)));
                    w.addEventListener("unhandledrejection", e => errors.push("unhandled: " + String(e.reason)));
                    // The shell puts its interface into every frame for good, so the bridge runs
                    // with a window whose interface alone is the case's; all else is the frame's.
                    const shell = (function (calls) { return %s; })(calls);
                    // (An empty target: a proxy may not answer other than its target for a fixed property.)
                    const win = new Proxy({}, {
                      get: (_, k) => k === "__LUMOR_SHELL__" ? shell
                                   : (typeof w[k] === "function" ? w[k].bind(w) : w[k]),
                      set: (_, k, v) => { w[k] = v; return true; },
                    });
                    new w.Function("window", %s)(win);
                    w.addEventListener("message", e => seen.push(e.data));
                    // Two rounds of markers: a pong posted while the ping was handled arrives
                    // before the second marker.
                    const done = new Promise(resolve => w.addEventListener("message", e => {
                      if (e.data === "marker 1") w.postMessage("marker 2", "*");
                      if (e.data === "marker 2") resolve();
                    }));
                    // Posted by the frame itself, so that it is the source a pong goes back to.
                    const post = new w.Function("m", "postMessage(m, '*');");
                    post({type: "lumor.tts.ping"});
                    post({type: "lumor.tts.speak", text: "x"});
                    post({type: "lumor.tts.stop"});
                    post("marker 1");
                    await done;
                    f.remove();
                    return {calls, pongs: seen.filter(d => d && d.type === "lumor.tts.pong").length, errors};
                """ % (interface, json.dumps(bridge_source())))
                # The probe settles before the next message; after a no, nothing more is called.
                reached = [] if interface in ("undefined", "{}", "{core: {invoke: 5}}") else ["tts_available"]
                if speaks:
                    reached += ["tts_speak", "tts_stop"]
                self.assertEqual(got, {"calls": reached, "pongs": 1 if speaks else 0, "errors": []})

    def test_silent_without_native_speech(self):
        page = self.open_bridge_page(speech=False)
        pongs = self.post_and_collect(page, '[{type: "lumor.tts.ping"}, {type: "lumor.tts.speak", text: "x"},'
                                            ' {type: "lumor.tts.stop"}, {type: "lumor.tts.ping"}]')
        self.assertEqual(pongs, [])
        # One probe, answered false; nothing after it asked again or spoke.
        self.assertEqual(self.world.probes(), 1)
        self.assertEqual(self.world.speech.events(), [])


# A start address whose query a query writer would change: "%20" read back as "+", a bare key
# given "=", an empty piece dropped.
START_PATH_QUERY = e2e.START_PATH + "?q=a%20b&flag&lmb=9&z=+&a&&b=c+d#part"


def fill_session_storage(page):
    """Fills the window's session storage until it refuses every write; answers the refusal's name."""
    return page.eval("""
        let chunk = "x".repeat(1 << 16), i = 0;
        for (;;) {
          try { sessionStorage.setItem("fill" + i++, chunk); }
          catch (e) { if (chunk.length <= 1) return e.name; chunk = chunk.slice(chunk.length >> 1); }
        }""")


class LauncherGuard(e2e.TestCase):
    needs_shell = True

    def setUp(self):
        super().setUp()
        for path in LAUNCHER_PATHS:
            self.platform.script(path, file="panel/launcher.html", times=0,
                                 headers={"Content-Type": "text/html; charset=utf-8"})
        self.platform.script("/app/other/", file="panel/other.html", times=0,
                             headers={"Content-Type": "text/html; charset=utf-8"})

    def open_panel(self):
        self.start_shell()
        return self.platform.wait_page(prefix=S)

    def go(self, page, address):
        """Sends the top frame to `address`, as a page of the platform would."""
        since = self.platform.seq()
        page.eval("setTimeout(() => { location.href = %s; }, 200); return true;" % json.dumps(address))
        return since

    def landed(self, since, prefix):
        return self.platform.wait_page(prefix=prefix, since=since, timeout=20)

    def stays(self, since, prefix, returned_prefix=S):
        """The top frame reached `prefix` and was left there."""
        page = self.landed(since, prefix)
        time.sleep(1.5)
        self.assertTrue(any(p.id == page.id for p in self.platform.pages(frame="top")), "the page went away")
        self.assertEqual([p["href"] for p in self.platform.pages(frame="top", since=since)
                          if p["href"].startswith(returned_prefix)], [])
        return page

    def test_scope_target_table(self):
        page = self.open_panel()
        self.assertEqual(page.eval("return [typeof window.__lmScopeTarget, window.__LM_SCOPE_GUARD__]"),
                         ["function", True])
        cases = [
            (S, O + "/", "", S),
            (S, O, "", S),
            (S, O + "/index.html", "", S),
            (S, O + "/index.htm", "", S),
            (S, O + "/home", "", S),
            (S, O + "/index.html?x=1#top", "", S),
            (S, O + "/home/", "", ""),
            (S, O + "/Home", "", ""),
            (S, O + "/%68ome", "", ""),
            (S, O + "/app/corvanta", O + "/", ""),
            (S, O + "/app/corvanta/settings", O + "/", ""),
            (S, O + "/app/corvantaX", "", ""),
            (S, O + "/app/corvantaX", O + "/", S),
            (S, O + "/app/other/", O + "/", S),
            (S, O + "/app/other/", O + "/home?auth=1", S),
            (S, O + "/app/other/", O + "/app/corvanta/x", ""),
            (S, O + "/app/other/", "https://www.lumor.example/", ""),
            (S, O + "/app/other/", "not an address", ""),
            (S, O + "/?auth=1&next=/x", "", ""),
            (S, O + "/?ticket", "", ""),
            (S, O + "/?lumor_sso=abc", "", ""),
            (S, O + "/?redirect=", "", ""),
            (S, O + "/?share=1", "", ""),
            (S, O + "/?signin=1", "", ""),
            (S, O + "/?login=1", "", ""),
            (S, O + "/?next=1", "", ""),
            (S, O + "/?nexts=1", "", S),
            (S, "https://www.lumor.example/", "", ""),
            (S, "https://app.lumor.example:8443/", "", ""),
            (S, "http://app.lumor.example/", "", ""),
            (S, "not an address", "", ""),
            (O + "/app/browser?x=1", O + "/", "", ""),
            (O + "/app/browser/tab", O + "/", "", ""),
            (O + "/other/corvanta", O + "/", "", ""),
            (O + "/app/", O + "/", "", ""),
            (O + "/app//x", O + "/", "", ""),
            (O + "/app/corvanta", O + "/", "", O + "/app/corvanta"),
            ("HTTPS://APP.LUMOR.EXAMPLE/app/corvanta?x=1", O + "/", "", O + "/app/corvanta?x=1"),
            ("not an address", O + "/", "", ""),
            # Opaque origins are never the same, although scheme, host and port agree.
            ("lumor-x://app.lumor.example/app/corvanta", "lumor-x://app.lumor.example/", "", ""),
            ("lumor-x://app.lumor.example/app/corvanta", "lumor-x://app.lumor.example/app/other/",
             "lumor-x://app.lumor.example/", ""),
            (S, O + "/app/other/", "data:text/html,x", ""),
        ]
        answers = page.eval("return %s.map(c => window.__lmScopeTarget(c[0], c[1], c[2]));"
                            % json.dumps([c[:3] for c in cases]))
        for case, answer in zip(cases, answers):
            with self.subTest(case=case[:3]):
                self.assertEqual(answer, case[3])

    def test_three_returns_within_fifteen_seconds_then_left_alone(self):
        page = self.open_panel()
        returned_at = None
        for path in ["/", "/home", "/index.html"]:
            with self.subTest(landing=path):
                since = self.go(page, path)
                page = self.landed(since, S)
                returned_at = time.monotonic()
                # The launcher page was loaded and replaced.
                self.assertEqual(len(self.platform.requests(path=path, since=since)), 1)
        self.assertEqual(json.loads(page.eval("return sessionStorage.getItem('lumor.scope.bounce')"))["n"], 3)

        since = self.go(page, "/index.htm")
        launcher = self.stays(since, O + "/index.htm")
        self.assertEqual(json.loads(launcher.eval("return sessionStorage.getItem('lumor.scope.bounce')"))["n"], 3)

        # Fifteen quiet seconds after the last return, returns resume.
        time.sleep(max(0.0, returned_at + 15.5 - time.monotonic()))
        since = self.go(launcher, "/")
        page = self.landed(since, S)
        self.assertEqual(json.loads(page.eval("return sessionStorage.getItem('lumor.scope.bounce')"))["n"], 1)

    def test_sent_on_by_the_launcher(self):
        page = self.open_panel()
        # A launcher address with a sign-in key is left alone...
        since = self.go(page, "/?auth=1&next=%2Fapp")
        launcher = self.stays(since, O + "/?auth=1")
        # ...and a page it sends the window on to is returned from.
        since = self.platform.seq()
        launcher.eval("setTimeout(() => document.getElementById('next').click(), 200); return true;")
        page = self.landed(since, S)
        self.assertEqual(len(self.platform.requests(path="/app/other/", since=since)), 1)

        # The same page reached from inside the own panel stays.
        since = self.go(page, "/app/other/")
        self.stays(since, O + "/app/other/")

    def test_frames_and_other_hosts_are_left_alone(self):
        page = self.open_panel()
        since = self.platform.seq()
        page.eval("const f = document.createElement('iframe'); f.src = '/'; document.body.appendChild(f); return 1;")
        frame = self.platform.wait_page(prefix=O + "/", frame="sub", since=since)
        time.sleep(1.5)
        self.assertTrue(any(p.id == frame.id for p in self.platform.pages(frame="sub")))
        self.assertTrue(any(p.id == page.id for p in self.platform.pages(frame="top")))

        # The shell injects the guard into top frames only; run in a frame on the launcher, with a
        # panel address and an empty bounce count, it still exposes its question but never acts.
        since = self.platform.seq()
        self.assertEqual(frame.eval("""
            window.__LM_PANEL_URL = %s; sessionStorage.removeItem("lumor.scope.bounce");
            (0, eval)(%s);
            return [window.__LM_SCOPE_GUARD__, typeof window.__lmScopeTarget];""" % (
            json.dumps(S), json.dumps(guard_source()))), [True, "function"])
        time.sleep(1.5)
        self.assertTrue(any(p.id == frame.id for p in self.platform.pages(frame="sub")))
        self.assertEqual(self.platform.pages(frame="any", since=since, prefix=S), [])

        since = self.go(page, "https://www.lumor.example/")
        self.stays(since, "https://www.lumor.example/")

    def test_without_session_storage_the_count_travels_in_the_address(self):
        page = self.open_panel()
        self.assertEqual(fill_session_storage(page), "QuotaExceededError")
        since = self.go(page, "/")
        page = self.landed(since, S + "&lmb=1")
        self.assertEqual(page["href"], S + "&lmb=1")
        self.assertIsNone(page.eval("return sessionStorage.getItem('lumor.scope.bounce')"))

        since = self.go(page, "/home?x=1&lmb=1")
        page = self.landed(since, S + "&lmb=2")
        self.assertEqual(page["href"], S + "&lmb=2")

        since = self.go(page, "/?lmb=2")
        page = self.stays(since, O + "/?lmb=2")

        # Landing address -> the lmb of the return, or None when the landing stays.
        cases = [
            ("/?xlmb=5", 1),                  # only "?" or "&" directly before the key counts
            ("/?lmb=x&lmb=1", 2),             # the first place with digits
            ("/?lmb=-3", 1),                  # no digits after "="
            ("/?lmb=4294967296", 1),          # wrapped into 32 bits: 0
            ("/?lmb=4294967297", 2),
            ("/?lmb=4294967298", None),
            ("/home?lmb=002", None),
        ]
        for landing, lmb in cases:
            with self.subTest(landing=landing):
                since = self.go(page, landing)
                if lmb is None:
                    page = self.stays(since, O + landing)
                else:
                    page = self.landed(since, S + "&lmb=%d" % lmb)
                    self.assertEqual(page["href"], S + "&lmb=%d" % lmb)

    def test_the_fallback_keeps_the_start_query_as_written(self):
        # The start address's own query is taken as written; only the bounce key is set, in place
        # of the first one there.
        start = O + START_PATH_QUERY
        self.start_shell([start])
        page = self.platform.wait_page(prefix=start)
        self.assertEqual(page.eval("return window.__LM_PANEL_URL"), start)
        self.assertEqual(fill_session_storage(page), "QuotaExceededError")
        since = self.go(page, "/")
        page = self.landed(since, O + e2e.START_PATH + "?q=a%20b&flag&lmb=1")
        self.assertEqual(page["href"], O + e2e.START_PATH + "?q=a%20b&flag&lmb=1&z=+&a&&b=c+d#part")

    def test_how_a_stored_bounce_record_is_read(self):
        page = self.open_panel()
        # Stored record (a JS expression; `now` is the page clock), whether the landing returns,
        # and the count stored afterwards (a refused return leaves the record as it was).
        cases = [
            ("{n: 2.9, t: now}", True, 3),               # the fraction is dropped
            ("{n: 4294967297, t: now}", True, 2),        # wrapped into 32 bits: 1
            ("{n: -7, t: now}", True, -6),
            ("{n: 5, t: now - 15000}", True, 1),         # the window has passed
            ("{n: 5, t: now + 60000}", False, 5),        # a time ahead is within the window
            ("{n: '5', t: now}", True, 1),               # not numbers: no count
            ("{n: 5, t: String(now)}", True, 1),
            ("[5]", True, 1),
            ("5", True, 1),
        ]
        for record, returns, stored in cases:
            with self.subTest(record=record):
                page.eval("const now = Date.now(); sessionStorage.setItem('lumor.scope.bounce', "
                          "JSON.stringify(%s)); return 1;" % record)
                since = self.go(page, "/")
                page = self.landed(since, S) if returns else self.stays(since, O + "/")
                self.assertEqual(json.loads(page.eval("return sessionStorage.getItem('lumor.scope.bounce')"))["n"],
                                 stored)

    def test_a_stored_count_holds_and_the_guard_acts_once_per_page(self):
        page = self.open_panel()
        page.eval("sessionStorage.setItem('lumor.scope.bounce', JSON.stringify({n: 3, t: Date.now()})); return 1;")
        since = self.go(page, "/")
        launcher = self.stays(since, O + "/")

        # Run again in the same page, with a count that would allow a return: the flag stops it.
        since = self.platform.seq()
        launcher.eval("sessionStorage.removeItem('lumor.scope.bounce'); (0, eval)(%s); return 1;"
                      % json.dumps(guard_source()))
        time.sleep(1.0)
        self.assertEqual(self.platform.pages(frame="top", since=since, prefix=S), [])
        # Without a panel address it never acts, yet still offers __lmScopeTarget.
        launcher.eval("""
            delete window.__LM_SCOPE_GUARD__; delete window.__lmScopeTarget; window.__LM_PANEL_URL = "";
            (0, eval)(%s); return 1;""" % json.dumps(guard_source()))
        time.sleep(1.0)
        self.assertEqual(launcher.eval("return typeof window.__lmScopeTarget"), "function")
        self.assertEqual(self.platform.pages(frame="top", since=since, prefix=S), [])
        # With one, it returns.
        launcher.eval("""
            delete window.__LM_SCOPE_GUARD__; window.__LM_PANEL_URL = %s;
            setTimeout(() => (0, eval)(%s), 200); return 1;""" % (json.dumps(S), json.dumps(guard_source())))
        self.landed(since, S)

    def test_a_bounce_record_that_is_not_json_takes_the_fallback(self):
        page = self.open_panel()
        page.eval("sessionStorage.setItem('lumor.scope.bounce', '{n: 1'); return true;")
        since = self.go(page, "/")
        page = self.landed(since, S + "&lmb=1")
        self.assertEqual(page.eval("return sessionStorage.getItem('lumor.scope.bounce')"), "{n: 1")
        since = self.go(page, "/index.html?lmb=7")
        self.stays(since, O + "/index.html?lmb=7")


if __name__ == "__main__":
    e2e.main()
