#!/usr/bin/env python3
"""Panel windows and second instances: a page of the platform opens more of the platform, in a
window of this process or in a new process of the program, and never anything else."""
import json
import os
import re
import subprocess
import time

import lumor_e2e as e2e

O = e2e.PLATFORM_ORIGIN
S = e2e.START_ADDRESS
DEFAULT_TITLE = "\u0644\u0648\u0645\u0648\u0631"

CALL_JS = """
const shell = window.__LUMOR_SHELL__;
try {
  return {ok: true, value: await shell.core.invoke(%s, %s)};
} catch (e) {
  return {ok: false, error: typeof e === "string" ? e : (e && e.message !== undefined ? e.message : String(e))};
}
"""
OK = {"ok": True, "value": None}


def call(page, command, args):
    return page.eval(CALL_JS % (json.dumps(command), json.dumps(args)))


def active_window():
    out = e2e._x(["xprop", "-root", "_NET_ACTIVE_WINDOW"])
    m = re.search(r"0x[0-9a-fA-F]+", out)
    return int(m.group(0), 16) if m else None


class PanelWindows(e2e.TestCase):
    needs_shell = True

    def setUp(self):
        super().setUp()
        self.shell = self.start_shell(env={"LUMOR_E2E_INHERITED": "yes"})
        self.main = self.platform.wait_page(prefix=S)
        self.main_x = e2e.wait_window(pid=self.shell.pid)
        self.others = []
        self.addCleanup(self.stop_others)

    def stop_others(self):
        # Second instances are the shell's children, not ours: ended by their own pids.
        for pid in self.others:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass

    def labels(self):
        """The shell's own window list, as the main page sees it."""
        return self.main.eval('return await window.__LUMOR_SHELL__.core.invoke("plugin:window|get_all_windows", {})')

    def children(self):
        """Pids of the shell's child processes other than the web engine's."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    argv0 = f.read().split(b"\0")[0]
            except (OSError, ValueError, IndexError):
                continue
            if ppid == self.shell.pid and not argv0.endswith((b"WebKitWebProcess", b"WebKitNetworkProcess")):
                found.append(int(entry))
        return found

    def shell_windows(self):
        return [w for w in e2e.find_windows(pid=self.shell.pid) if w.mapped()]

    def panel_window(self, before_ids):
        return e2e.wait_until(lambda: next((w for w in self.shell_windows() if w.id not in before_ids), None),
                              20, 0.1, "a new panel window")

    def loaded_report(self, href, since):
        """What the panel page at `href` reported about itself once loaded."""
        def look():
            return next((r["data"] for r in self.platform.reports("panel.loaded", since=since)
                         if r["data"].get("href") == href), None)
        return e2e.wait_until(look, 20, 0.1, "panel.loaded from " + href)

    def open(self, page, args, marker):
        """Opens a panel window on O/app/corvanta?w=<marker>; answers (answer, page, X window)."""
        before = {w.id for w in self.shell_windows()}
        args = dict(args, url=O + "/app/corvanta?w=" + marker)
        self.assertEqual(call(page, "lumor_open_window", args), OK)
        loaded = self.platform.wait_page(prefix=args["url"])
        return loaded, self.panel_window(before)

    def test_default_label_title_and_size(self):
        since = self.platform.seq()
        page, win = self.open(self.main, {}, "default")
        report = self.loaded_report(O + "/app/corvanta?w=default", since)
        self.assertEqual((report["width"], report["height"]), (1280, 800))
        self.assertEqual(report["panelUrl"], S)
        self.assertIsNone(report["bootLang"])
        self.assertEqual(win.title(), DEFAULT_TITLE)
        self.assertFalse(win.maximized())
        e2e.wait_until(lambda: active_window() == win.id, 10, 0.1, "the new window focused")

    def test_the_default_label_gets_no_commands_and_a_silent_bridge(self):
        # "lumor-game" matches no window glob: every call from its pages is refused by the check,
        # while the page scripts still run there and the bridge stays silent.
        page, win = self.open(self.main, {}, "default")
        answer = call(page, "tts_available", {})
        self.assertFalse(answer["ok"])
        self.assertIn("tts_available", answer["error"])
        self.assertIn("not allowed", answer["error"])
        self.assertEqual(page.eval("return [window.__LUMOR_DESKTOP__, typeof window.__lmScopeTarget]"),
                         [True, "function"])
        pongs = page.eval("""
            const got = [];
            addEventListener("message", e => { if (e.data && e.data.type === "lumor.tts.pong") got.push(1); });
            window.postMessage({type: "lumor.tts.ping"}, "*");
            await new Promise(r => setTimeout(r, 1000));
            return got;""")
        self.assertEqual(pongs, [])

    def test_a_second_call_without_a_label_brings_the_same_window_forward(self):
        # ... and leaves its address.
        page, win = self.open(self.main, {}, "default")
        self.main_x.activate()
        e2e.wait_until(lambda: active_window() == self.main_x.id, 10, 0.1, "the main window active")
        since = self.platform.seq()
        self.assertEqual(call(self.main, "lumor_open_window", {"url": O + "/app/corvanta?w=again"}), OK)
        e2e.wait_until(lambda: active_window() == win.id, 10, 0.1, "the panel window active again")
        time.sleep(1.0)
        self.assertEqual(self.platform.requests(path="/app/corvanta", since=since), [])
        self.assertEqual(len(self.shell_windows()), 2)
        self.assertTrue(page.eval("return location.href").endswith("w=default"))

    def test_labels_the_capability_table_admits(self):
        for label, title in [("private-x", "Private"), ("lumor-tolvane-x", "")]:
            with self.subTest(label=label):
                page, win = self.open(self.main, {"label": label, "title": title}, label)
                self.assertEqual(win.title(), title)
                answer = call(page, "tts_available", {})
                self.assertTrue(answer["ok"], answer)
                self.assertIn(answer["value"], (True, False))

        # Characters outside ASCII letters, digits, "-" and "_" are dropped from a label.
        page, win = self.open(self.main, {"label": "lumor-tolvane-a b.c/\u0644"}, "cleaned")
        self.assertTrue(call(page, "tts_available", {})["ok"])
        count = len(self.shell_windows())
        self.assertEqual(call(self.main, "lumor_open_window",
                              {"url": O + "/app/corvanta?w=found", "label": "lumor-tolvane-abc"}), OK)
        e2e.wait_until(lambda: active_window() == win.id, 10, 0.1, "the cleaned window active")
        self.assertEqual(len(self.shell_windows()), count)

    def test_the_main_window_is_found_by_its_label(self):
        page, win = self.open(self.main, {"label": "private-m"}, "m")
        e2e.wait_until(lambda: active_window() == win.id, 10, 0.1, "the panel window active")
        since = self.platform.seq()
        self.assertEqual(call(page, "lumor_open_window", {"url": O + "/elsewhere", "label": "main"}), OK)
        e2e.wait_until(lambda: active_window() == self.main_x.id, 10, 0.1, "the main window active")
        time.sleep(0.5)
        self.assertEqual(self.platform.requests(path="/elsewhere", since=since), [])
        self.assertEqual(self.main.eval("return location.href"), S)

    def test_a_closed_window_frees_its_label(self):
        page, win = self.open(self.main, {"label": "private-c", "title": "first"}, "c1")
        # The page goes with its window, so the answer is not waited for.
        page.eval("setTimeout(() => window.__LUMOR_SHELL__.core.invoke('lumor_window_ctl', {op: 'close'})"
                  ".catch(() => {}), 200); return 1;")
        e2e.wait_until(lambda: win.id not in {w.id for w in self.shell_windows()}, 10, 0.1, "the window gone")
        page, win = self.open(self.main, {"label": "private-c", "title": "second"}, "c2")
        self.assertEqual(win.title(), "second")

    def test_sizes_are_held_within_bounds(self):
        cases = [
            ({"width": 100, "height": 200}, (480, 360)),
            ({"width": 900.0, "height": 700}, (900, 700)),
            ({"width": 1000, "height": None}, (1000, 800)),
        ]
        for n, (size, expected) in enumerate(cases):
            with self.subTest(size=size):
                since = self.platform.seq()
                _, win = self.open(self.main, dict(size, label="private-size%d" % n), "size%d" % n)
                report = self.loaded_report(O + "/app/corvanta?w=size%d" % n, since)
                self.assertEqual((report["width"], report["height"]), expected)
                self.assertEqual(tuple(win.size()), expected)

    def start_big_screen(self):
        """An X server larger than the largest panel window and without a window manager, which
        would hold windows to its screen."""
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "7800x4400x24",
                                 "-nolisten", "tcp", "-noreset"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.addCleanup(lambda: (xvfb.kill(), xvfb.wait()))
        data = b""
        deadline = time.monotonic() + 20
        while not data.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 64)
            if not chunk:
                break
            data += chunk
        os.close(r)
        self.assertTrue(data.strip(), "Xvfb did not start")
        return ":" + data.decode().strip()

    def test_upper_bounds(self):
        display = self.start_big_screen()
        since = self.platform.seq()
        self.start_shell(env={"DISPLAY": display}, home_env=e2e.fresh_home(self.tmp, "big"))
        main = self.platform.wait_page(prefix=S, since=since)
        cases = [
            ({"width": 100, "height": 99999}, (480, 4320)),
            ({"width": 99999, "height": 4000.0}, (7680, 4000)),
        ]
        for n, (size, expected) in enumerate(cases):
            with self.subTest(size=size):
                since = self.platform.seq()
                url = O + "/app/corvanta?w=big%d" % n
                self.assertEqual(call(main, "lumor_open_window", dict(size, url=url, label="private-big%d" % n)), OK)
                report = self.loaded_report(url, since)
                self.assertEqual((report["width"], report["height"]), expected)

    def test_addresses_off_the_platform_host_are_refused(self):
        cases = [
            ("http://app.lumor.example/app/corvanta", "foreign host refused"),
            ("https://other.example/app/corvanta", "foreign host refused"),
            ("https://www.lumor.example/app/corvanta", "foreign host refused"),
            ("https://lumor.example/", "foreign host refused"),
            ("https://app.lumor.example.evil.test/", "foreign host refused"),
            ("data:text/html,hello", "foreign host refused"),
            ("/app/corvanta", "bad address"),
            ("app/corvanta", "bad address"),
            ("corvanta", "bad address"),
            ("", "bad address"),
            ("https://", "bad address"),
        ]
        windows = len(self.shell_windows())
        for url, text in cases:
            with self.subTest(url=url):
                self.assertEqual(call(self.main, "lumor_open_window", {"url": url, "label": "private-r"}),
                                 {"ok": False, "error": "lumor_open_window: " + text})
                self.assertEqual(call(self.main, "lumor_open_app_window", {"url": url}),
                                 {"ok": False, "error": text})
        self.assertEqual(call(self.main, "lumor_open_window", {}), {
            "ok": False,
            "error": "invalid args `url` for command `lumor_open_window`: "
                     "command lumor_open_window missing required key url"})
        self.assertEqual(call(self.main, "lumor_open_app_window", []), {
            "ok": False,
            "error": "invalid args `url` for command `lumor_open_app_window`: "
                     "command lumor_open_app_window missing required key url"})
        for command in ("lumor_open_window", "lumor_open_app_window"):
            answer = self.main.eval(CALL_JS % (json.dumps(command), "new Uint8Array([104, 116]).buffer"))
            self.assertEqual(answer, {
                "ok": False,
                "error": "invalid args `url` for command `%s`: command %s expected a value for key url "
                         "but the IPC call used a bytes payload" % (command, command)})
        answer = call(self.main, "lumor_open_window", {"url": O + "/", "width": "wide"})
        self.assertTrue(answer["error"].startswith("invalid args `width` for command `lumor_open_window`: "), answer)
        # Windows are built and programs started before a call is answered: the shell's own list
        # and its children show at once whether anything came of the refused calls.
        self.assertEqual(self.labels(), ["main"])
        self.assertEqual(self.children(), [])

        # Port and user information are not looked at.
        self.assertEqual(call(self.main, "lumor_open_window",
                              {"url": "https://someone@app.lumor.example:8443/app/corvanta", "label": "private-p"}), OK)
        e2e.wait_until(lambda: len(self.shell_windows()) == windows + 1, 20, 0.1, "the window on port 8443")

    def test_two_calls_with_one_label_at_once_give_one_window(self):
        answers = self.main.eval("""
            const open = (title) => window.__LUMOR_SHELL__.core.invoke("lumor_open_window",
                {url: "%s/app/corvanta?w=race-" + title, label: "private-race", title: title})
              .then(v => ({ok: true, value: v}), e => ({ok: false, error: String(e)}));
            return await Promise.all([open("one"), open("two")]);""" % O)
        for answer in answers:
            self.assertTrue(answer == OK or answer["error"], answers)
        self.assertEqual(self.labels().count("private-race"), 1, answers)
        racers = e2e.wait_until(lambda: [w for w in self.shell_windows() if w.title() in ("one", "two")], 20, 0.1,
                                "the window of the call that won")
        self.assertEqual(len(racers), 1, answers)
        self.platform.wait_page(prefix=O + "/app/corvanta?w=race-")
        pages = [p for p in self.platform.pages(frame="top") if "w=race-" in p["href"]]
        self.assertEqual(len(pages), 1)
        self.assertTrue(pages[0]["href"].endswith("race-" + racers[0].title()))

    def test_a_second_instance_opens_its_own_main_window(self):
        since = self.platform.seq()
        self.assertEqual(call(self.main, "lumor_open_app_window",
                              {"url": "https://APP.Lumor.EXAMPLE/app/corvanta?second=1#top"}), OK)
        normalised = O + "/app/corvanta?second=1#top"
        win = e2e.wait_until(lambda: next((w for w in e2e.windows()
                                           if w.pid() not in (None, self.shell.pid)), None),
                             30, 0.2, "the second instance's window")
        pid = win.pid()
        self.others.append(pid)
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
        self.assertEqual(argv[1:], [normalised])
        self.assertEqual(os.path.realpath(argv[0]), os.path.realpath(os.environ["LUMOR_BIN"]))
        with open("/proc/%d/environ" % pid, "rb") as f:
            self.assertIn(b"LUMOR_E2E_INHERITED=yes", f.read().split(b"\0"))

        page = self.platform.wait_page(prefix=O + "/app/corvanta?second=1", since=since)
        # Its start address is the argument, and its window is its own "main".
        self.assertEqual(page.eval("return window.__LM_PANEL_URL"), normalised)
        self.assertEqual(call(page, "lumor_app_ready", {}), OK)
        # Both live on their own.
        self.assertTrue(self.shell.running())
        self.assertEqual(call(self.main, "lumor_app_ready", {}), OK)


DRAG_SOURCE = os.path.join(os.environ.get("LUMOR_BUILD_DIR", ""), "lumor-e2e-drag-source")
DROP_PAGE = O + "/panel/drop.html"


def xdotool(*args):
    e2e._x(["xdotool"] + [str(a) for a in args])


class FileDrops(e2e.TestCase):
    """Files dragged from another program with the real pointer: a panel window hands them to the
    shell, which tells its pages; the main window leaves them to the engine's own DOM events."""
    needs_shell = True

    def setUp(self):
        super().setUp()
        self.assertTrue(os.access(DRAG_SOURCE, os.X_OK), "the drag source is not built: " + DRAG_SOURCE)
        # The main window opens the drop page too, so both kinds of window can be compared.
        self.shell = self.start_shell([DROP_PAGE])
        self.main = self.platform.wait_page(prefix=DROP_PAGE)
        self.main_x = e2e.wait_window(pid=self.shell.pid)
        names = [b"a report.txt", b"caf\xe9.bin"]
        self.files = [os.path.join(os.fsencode(self.tmp), n) for n in names]
        for f in self.files:
            with open(f, "wb") as out:
                out.write(b"x")
        # Paths reach the page as UTF-8 text, an invalid byte as U+FFFD.
        self.paths = [f.decode("utf-8", errors="replace") for f in self.files]

    def panel(self):
        before = {w.id for w in e2e.find_windows(pid=self.shell.pid)}
        url = DROP_PAGE + "?panel"
        self.assertEqual(call(self.main, "lumor_open_window",
                              {"url": url, "label": "lumor-tolvane-drop", "width": 480, "height": 360}), OK)
        page = self.platform.wait_page(prefix=url)
        win = e2e.wait_until(lambda: next((w for w in e2e.find_windows(pid=self.shell.pid)
                                           if w.id not in before and w.mapped()), None), 20, 0.1, "the panel window")
        xdotool("windowmove", "--sync", win.id, 200, 200)
        e2e.wait_until(lambda: win.geometry()[:2] != (0, 0) and win.geometry()[2:] == (480, 360), 20, 0.1,
                       "the panel window in place, saw %r" % (win.geometry(),))
        return page, win

    def source(self, items=None):
        """The drag source at the screen's lower right, raised; answers the centre of its window."""
        src = self.start([DRAG_SOURCE] + (items or self.files), name="drag-source")
        line = e2e.wait_until(lambda: next((l for l in src.stdout().splitlines() if l.startswith("ready ")), None),
                              20, 0.05, "the drag source ready")
        xid = int(line.split()[1])
        top = e2e.wait_until(lambda: next(iter(e2e.find_windows(pid=src.pid)), None), 20, 0.1, "the source window")
        screen_w, screen_h = e2e.screen_size()
        xdotool("windowmove", "--sync", top.id, screen_w - 260, screen_h - 260)
        xdotool("windowraise", top.id)
        x, y, w, h = e2e.wait_until(lambda: e2e.Window(xid).geometry()[0] > screen_w // 2 and
                                    e2e.Window(xid).geometry(), 20, 0.1, "the source window in place")
        return src, (x + w // 2, y + h // 2)

    def start_drag(self, src, at):
        xdotool("mousemove", "--sync", *at)
        xdotool("mousedown", 1)
        # A case that fails mid-drag must not leave the button held for the next one.
        self.addCleanup(lambda: src.running() and src.terminate(3))
        self.addCleanup(subprocess.run, ["xdotool", "mouseup", "1"], timeout=10,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Past the drag threshold in two steps, so the source sees motion after the press.
        xdotool("mousemove", "--sync", at[0] - 6, at[1] - 6)
        xdotool("mousemove", "--sync", at[0] - 30, at[1] - 30)
        e2e.wait_until(lambda: "begin" in src.stdout().split(), 20, 0.05, "the drag to begin")

    def heard(self, page, what, count=1, nudge=None):
        """What the page heard once `count` entries match `what` (a shell event name or DOM name).
        With `nudge` (a point), the pointer moves a pixel about it before each look: the engine
        fires its DOM drag events on motion only once it has read the dragged data."""
        step = [0]

        def look():
            if nudge:
                step[0] += 1
                xdotool("mousemove", "--sync", nudge[0] + step[0] % 2, nudge[1])
            drops = page.eval("return window.__drops")
            return len([d for d in drops if what in (d.get("shell"), d.get("dom"))]) >= count and drops
        return e2e.wait_until(look, 20, 0.05, "%s heard by %s" % (what, page["href"]))

    def test_a_drop_on_a_panel_window_is_told_through_the_shell_not_the_engine(self):
        page, win = self.panel()
        self.assertEqual(page.eval("return await window.__listenDrops()"), "listening")
        src, at = self.source()
        gx, gy, _, _ = win.geometry()

        self.start_drag(src, at)
        xdotool("mousemove", "--sync", gx + 100, gy + 80)
        self.heard(page, "lumor://drag-enter")
        xdotool("mousemove", "--sync", gx + 140, gy + 90)
        self.heard(page, "lumor://drag-over")
        xdotool("mousemove", "--sync", gx + 150, gy + 120)
        self.heard(page, "lumor://drag-over", 2)
        xdotool("mouseup", 1)
        drops = self.heard(page, "lumor://drag-drop")
        e2e.wait_until(lambda: "end 1" in src.stdout(), 20, 0.05, "the source to see its drop taken")

        self.assertEqual([d for d in drops if "dom" in d], [], "the engine saw the drag too")
        events = [d["shell"] for d in drops]
        self.assertEqual(events[0], "lumor://drag-enter")
        self.assertEqual(events[-1], "lumor://drag-drop")
        self.assertEqual(set(events[1:-1]), {"lumor://drag-over"}, events)
        enter, drop = drops[0]["payload"], drops[-1]["payload"]
        self.assertEqual(enter["paths"], self.paths)
        self.assertEqual(enter["position"], {"x": 100, "y": 80})
        overs = [d["payload"] for d in drops if d["shell"] == "lumor://drag-over"]
        self.assertIn({"position": {"x": 140, "y": 90}}, overs)
        self.assertEqual(overs[-1], {"position": {"x": 150, "y": 120}})
        self.assertEqual(drop, {"paths": self.paths, "position": {"x": 150, "y": 120}})
        # The drop is the window's own: the main window's page heard nothing of it.
        self.assertEqual(self.main.eval("return window.__drops"), [])

    def test_a_drag_that_leaves_a_panel_window_is_told_and_drops_nothing(self):
        page, win = self.panel()
        self.assertEqual(page.eval("return await window.__listenDrops()"), "listening")
        src, at = self.source()
        gx, gy, _, _ = win.geometry()

        self.start_drag(src, at)
        xdotool("mousemove", "--sync", gx + 60, gy + 60)
        self.heard(page, "lumor://drag-enter")
        # Back over the source, and let go there.
        xdotool("mousemove", "--sync", *at)
        drops = self.heard(page, "lumor://drag-leave")
        xdotool("mouseup", 1)
        e2e.wait_until(lambda: "end" in src.stdout().split(), 20, 0.05, "the drag to end")
        self.assertEqual(drops[-1], {"shell": "lumor://drag-leave", "payload": None})
        self.assertEqual([d for d in drops if "dom" in d], [])
        self.assertNotIn("lumor://drag-drop", [d.get("shell") for d in page.eval("return window.__drops")])

    def test_links_from_another_program_stay_the_engines(self):
        # A list that names no local file: the page takes it as it would in a browser.
        page, win = self.panel()
        self.assertEqual(page.eval("return await window.__listenDrops()"), "listening")
        gx, gy, _, _ = win.geometry()
        cases = [
            ("a web link", O + "/panel/other.html"),
            ("a file of another machine", "file://elsewhere.example/etc/hostname"),
        ]
        for name, link in cases:
            with self.subTest(name):
                page.eval("window.__drops = []; return null")
                src, at = self.source([link])
                self.start_drag(src, at)
                xdotool("mousemove", "--sync", gx + 100, gy + 80)
                self.heard(page, "dragover", nudge=(gx + 110, gy + 90))
                xdotool("mouseup", 1)
                drops = self.heard(page, "drop")
                e2e.wait_until(lambda: "end" in src.stdout().split(), 20, 0.05, "the drag to end")
                self.assertEqual([d for d in drops if "shell" in d], [])
                self.assertIn("text/uri-list", next(d for d in drops if d["dom"] == "drop")["types"])
                src.terminate(3)

    def test_a_drag_inside_a_panel_page_stays_the_engines(self):
        page, win = self.panel()
        self.assertEqual(page.eval("return await window.__listenDrops()"), "listening")
        link = page.eval("""
            // It names a local file: only where the drag comes from keeps it the engine's.
            const a = document.createElement("div");
            a.draggable = true; a.textContent = "a thing to drag";
            a.addEventListener("dragstart", function (e) { e.dataTransfer.setData("text/uri-list", "file:///etc/hostname"); });
            a.style = "position:absolute; left:20px; top:200px; font-size:30px";
            document.body.appendChild(a);
            const r = a.getBoundingClientRect();
            return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];""")
        gx, gy, _, _ = win.geometry()
        xdotool("mousemove", "--sync", gx + link[0], gy + link[1])
        xdotool("mousedown", 1)
        self.addCleanup(subprocess.run, ["xdotool", "mouseup", "1"], timeout=10,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xdotool("mousemove", "--sync", gx + link[0] + 10, gy + link[1] + 10)
        self.heard(page, "dragover", nudge=(gx + 300, gy + 100))
        xdotool("mouseup", 1)
        drops = self.heard(page, "drop")
        self.assertEqual([d for d in drops if "shell" in d], [])

    def test_the_main_window_leaves_drops_to_the_engine(self):
        # Listening is granted to the main window: were it intercepting, it would hear the shell.
        self.assertEqual(self.main.eval("return await window.__listenDrops()"), "listening")
        src, at = self.source()
        self.main_x.activate()
        xdotool("windowraise", e2e.find_windows(pid=src.pid)[0].id)
        self.start_drag(src, at)
        xdotool("mousemove", "--sync", 300, 300)
        self.heard(self.main, "dragenter")
        self.heard(self.main, "dragover", nudge=(320, 310))
        xdotool("mouseup", 1)
        drops = self.heard(self.main, "drop")
        self.assertEqual([d for d in drops if "shell" in d], [])
        dropped = next(d for d in drops if d["dom"] == "drop")
        self.assertIn("text/uri-list", dropped["types"])
        e2e.wait_until(lambda: "end" in src.stdout().split(), 20, 0.05, "the drag to end")


if __name__ == "__main__":
    e2e.main()
