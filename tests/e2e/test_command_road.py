#!/usr/bin/env python3
"""The command road in real WebKit: which callers pass the check, the answers the bridge carries
back (not-found, argument texts), window control seen on the X display, gate and ready, and the
built-in modules."""
import json
import os
import re

import lumor_e2e as e2e

APP = "https://app.lumor.example"
CALL = "/road/call.html"
NOT_OWN_GATE = "gate: not the application's own page"
NOT_OWN_READY = "ready: not the application's own page"


def refused(name):
    return "Command %s not allowed by ACL" % name


def invalid(key, command, reason):
    return "invalid args `%s` for command `%s`: %s" % (key, command, reason)


class CommandRoad(e2e.TestCase):
    needs_shell = True

    # ---- helpers -----------------------------------------------------------------------------

    def open_shell(self, address=APP + CALL + "?start=1"):
        shell = self.start_shell([address])
        page = self.platform.wait_page(prefix=address)
        return shell, page

    def call(self, page, command, args=None, raw_bytes=None):
        """The page's invoke of `command`: ("ok", value) or ("error", text)."""
        if raw_bytes is not None:
            js = "return await road.call(%s, new Uint8Array(%s));" % (json.dumps(command), json.dumps(raw_bytes))
        elif args is None:
            js = "return await road.call(%s);" % json.dumps(command)
        else:
            js = "return await road.call(%s, %s);" % (json.dumps(command), json.dumps(args))
        out = page.eval(js)
        return ("ok", out.get("value")) if out["ok"] else ("error", out["error"])

    def goto(self, page, address):
        """Sends the page's window to `address` and answers the new page there."""
        since = self.platform.seq()
        page.eval("setTimeout(() => { location.href = %s; }, 20); return true;" % json.dumps(address))
        return self.platform.wait_page(prefix=address, since=since)

    def ok(self, page, command, args=None):
        answer = self.call(page, command, args)
        self.assertEqual(answer[0], "ok", "%s %r answered %r" % (command, args, answer))
        return answer[1]

    # ---- who may call ------------------------------------------------------------------------

    def test_callers_by_page_origin(self):
        shell, page = self.open_shell()
        cases = [
            # address, answer of lumor_app_ready
            (APP + CALL + "?q=1#frag", ("ok", None)),
            ("https://api.lumor.example" + CALL, ("error", NOT_OWN_READY)),
            ("https://sub.app.lumor.example" + CALL, ("error", NOT_OWN_READY)),
            ("https://deep.sub.app.lumor.example" + CALL, ("error", NOT_OWN_READY)),
            ("https://a.b.lumor.example" + CALL, ("error", NOT_OWN_READY)),
            ("https://www.lumor.example" + CALL, ("error", NOT_OWN_READY)),
            ("https://lumor.example" + CALL, ("error", refused("lumor_app_ready"))),
            ("https://evillumor.example" + CALL, ("error", refused("lumor_app_ready"))),
            ("https://lumor.example.evil.test" + CALL, ("error", refused("lumor_app_ready"))),
            ("https://app.lumor.example.evil.test" + CALL, ("error", refused("lumor_app_ready"))),
            ("https://other.example" + CALL, ("error", refused("lumor_app_ready"))),
            ("http://app.lumor.example" + CALL, ("error", refused("lumor_app_ready"))),
            # Back on the platform after another site: admitted again.
            (APP + CALL + "?again=1", ("ok", None)),
        ]
        for address, ready in cases:
            with self.subTest(address=address):
                page = self.goto(page, address)
                self.assertEqual(self.call(page, "lumor_app_ready"), ready)
                admitted = ready[1] != refused("lumor_app_ready")
                name = self.call(page, "plugin:app|name")
                if admitted:
                    self.assertEqual(name, ("ok", "Lumor-corvanta"))
                else:
                    self.assertEqual(name, ("error", refused("plugin:app|name")))
        self.assertTrue(shell.running())

    def test_frames_are_checked_by_their_own_origin(self):
        shell, top = self.open_shell(APP + "/road/frames.html")
        frames = {}
        for kind in ("same", "subhost", "foreign", "sandboxed"):
            frames[kind] = self.platform.wait_page(
                predicate=lambda p, kind=kind: p["href"].endswith("frame=" + kind), frame="sub")
        self.assertEqual(frames["sandboxed"]["origin"], "null")
        cases = [
            # frame, lumor_app_ready, plugin:event|listen admitted
            ("same", ("ok", None), True),
            # Another host of the platform passes the check, but its frame is not the own page,
            # although the window's address is.
            ("subhost", ("error", NOT_OWN_READY), True),
            ("foreign", ("error", refused("lumor_app_ready")), False),
            ("sandboxed", ("error", refused("lumor_app_ready")), False),
        ]
        for kind, ready, admitted in cases:
            with self.subTest(frame=kind):
                page = frames[kind]
                self.assertEqual(self.call(page, "lumor_app_ready"), ready)
                gate = {"same": ("ok", None), "subhost": ("error", NOT_OWN_GATE)}
                self.assertEqual(self.call(page, "lumor_gate_open"),
                                 gate.get(kind, ("error", refused("lumor_gate_open"))))
                state = self.call(page, "lumor_signin_state")
                if kind == "same":
                    self.assertEqual(state[0], "ok")
                    self.assertIn("signed_in", state[1])
                elif admitted:
                    self.assertEqual(state, ("error", "no"))
                    # The argument is read first, then the own-page test refuses before any store.
                    self.assertEqual(self.call(page, "lumor_signin_mint", {"access": "road-frame"}), ("error", "no"))
                else:
                    self.assertEqual(state, ("error", refused("lumor_signin_state")))
                listen = self.call(page, "plugin:event|listen", {"event": "road-frame"})
                if admitted:
                    self.assertEqual(listen[0], "ok")
                    self.assertIsInstance(listen[1], int)
                else:
                    self.assertEqual(listen, ("error", refused("plugin:event|listen")))
                self.assertEqual(self.call(page, "lumor_window_ctl", {"op": "nope"}),
                                 ("error", "lumor_window_ctl: unknown op") if admitted
                                 else ("error", refused("lumor_window_ctl")))
        # The top page itself is unaffected by its frames.
        self.assertEqual(self.call(top, "lumor_app_ready"), ("ok", None))
        self.assertTrue(shell.running())

    # ---- names and arguments -----------------------------------------------------------------

    def test_names_and_argument_texts_through_the_bridge(self):
        shell, page = self.open_shell()
        ctl = "lumor_window_ctl"
        cases = [
            # command, args, raw bytes, answer
            ("dovi_devtools", None, None, ("error", "Command dovi_devtools not found")),
            ("dovi_private_window", {}, None, ("error", "Command dovi_private_window not found")),
            ("dovi_set_options", {"a": 1}, None, ("error", "Command dovi_set_options not found")),
            ("LUMOR_APP_READY", None, None, ("error", refused("LUMOR_APP_READY"))),
            ("lumor_app_ready ", None, None, ("error", refused("lumor_app_ready "))),
            (" lumor_app_ready", None, None, ("error", refused(" lumor_app_ready"))),
            ("lumor_app_read", None, None, ("error", refused("lumor_app_read"))),
            ("Lumor_gate_open", None, None, ("error", refused("Lumor_gate_open"))),
            ("LUMOR_GATE_OPEN", None, None, ("error", refused("LUMOR_GATE_OPEN"))),
            ("lumor_gate_open ", None, None, ("error", refused("lumor_gate_open "))),
            ("lumor_gate_ope", None, None, ("error", refused("lumor_gate_ope"))),
            ("nothing_here", None, None, ("error", refused("nothing_here"))),
            ("plugin:window|set_title", {"value": "x"}, None, ("error", refused("plugin:window|set_title"))),
            ("plugin:window|close", None, None, ("error", refused("plugin:window|close"))),
            ("plugin:window|start_dragging", None, None, ("error", refused("plugin:window|start_dragging"))),
            ("plugin:webview|set_webview_zoom", {"value": 2}, None,
             ("error", refused("plugin:webview|set_webview_zoom"))),
            ("plugin:event|listen|x", {"event": "a"}, None, ("error", refused("plugin:event|listen|x"))),
            ("plugin:nothing|x", None, None, ("error", refused("plugin:nothing|x"))),
            ("a/b?c#d%20", None, None, ("error", refused("a/b?c#d%20"))),
            ("lumor_app_ready\u00e9", None, None, ("error", refused("lumor_app_ready\u00e9"))),
            # Argument texts.
            (ctl, {}, None, ("error", invalid("op", ctl, "command %s missing required key op" % ctl))),
            (ctl, {"op": 5}, None, ("error", invalid("op", ctl, "invalid type: an integer, expected a string"))),
            (ctl, {"op": None}, None, ("error", invalid("op", ctl, "invalid type: null, expected a string"))),
            (ctl, ["op", "size"], None, ("error", invalid("op", ctl, "command %s missing required key op" % ctl))),
            (ctl, None, [1, 2, 3], ("error", invalid(
                "op", ctl, "command %s expected a value for key op but the IPC call used a bytes payload" % ctl))),
            (ctl, {"op": "close", "width": "800"}, None,
             ("error", invalid("width", ctl, "invalid type: a string, expected a number"))),
            (ctl, {"op": "close", "height": True}, None,
             ("error", invalid("height", ctl, "invalid type: a boolean, expected a number"))),
            # Two bad arguments: the first one read is the one answered (op, then width, then height).
            (ctl, {"op": 5, "width": "800"}, None,
             ("error", invalid("op", ctl, "invalid type: an integer, expected a string"))),
            (ctl, {"width": "800", "height": True}, None,
             ("error", invalid("op", ctl, "command %s missing required key op" % ctl))),
            (ctl, {"op": "size", "width": "800", "height": True}, None,
             ("error", invalid("width", ctl, "invalid type: a string, expected a number"))),
            (ctl, {"op": "nope", "height": "1"}, None,
             ("error", invalid("height", ctl, "invalid type: a string, expected a number"))),
            # Every argument is read before the address is looked at.
            ("lumor_open_window", {"url": 5, "label": 5}, None, ("error", invalid(
                "url", "lumor_open_window", "invalid type: an integer, expected a string"))),
            ("lumor_open_window", {"url": "ftp://evil.test/", "label": 5}, None, ("error", invalid(
                "label", "lumor_open_window", "invalid type: an integer, expected a string"))),
            ("lumor_open_window", {"url": "ftp://evil.test/", "width": "w", "label": 5}, None, ("error", invalid(
                "width", "lumor_open_window", "invalid type: a string, expected a number"))),
            ("lumor_open_window", {"url": "ftp://evil.test/", "title": 5}, None, ("error", invalid(
                "title", "lumor_open_window", "invalid type: an integer, expected a string"))),
            (ctl, {"op": "front", "extra": [1, 2]}, None, ("ok", None)),
            (ctl, {"op": "Size"}, None, ("error", "lumor_window_ctl: unknown op")),
            (ctl, {"op": " size"}, None, ("error", "lumor_window_ctl: unknown op")),
            (ctl, {"op": "minimize"}, None, ("error", "lumor_window_ctl: unknown op")),
            (ctl, {"op": ""}, None, ("error", "lumor_window_ctl: unknown op")),
            # Commands without keyed arguments take any body.
            ("lumor_app_ready", ["x"], None, ("ok", None)),
            ("lumor_app_ready", None, [0, 255], ("ok", None)),
            ("lumor_gate_open", [1, 2], None, ("ok", None)),
            # Built-in arguments.
            ("plugin:event|listen", {}, None, ("error", invalid(
                "event", "plugin:event|listen", "command plugin:event|listen missing required key event"))),
            ("plugin:event|listen", {"event": "a b"}, None, ("error", invalid(
                "event", "plugin:event|listen", "event names hold only letters, digits, `-`, `/`, `:` and `_`"))),
            ("plugin:event|unlisten", {"event": "a", "eventId": -1}, None, ("error", invalid(
                "eventId", "plugin:event|unlisten",
                "invalid value: a negative integer, expected an unsigned integer"))),
            ("plugin:path|join", {"paths": "a"}, None, ("error", invalid(
                "paths", "plugin:path|join", "invalid type: a string, expected a list of strings"))),
        ]
        for command, args, raw, answer in cases:
            with self.subTest(command=command, args=args, raw=raw):
                self.assertEqual(self.call(page, command, args, raw), answer)
        self.assertTrue(shell.running())

    # ---- window control ----------------------------------------------------------------------

    def test_window_ctl_ops_on_the_real_window(self):
        shell, page = self.open_shell()
        win = self.main_window(shell)
        # The main window starts maximised, shown, focused and resizable.
        settle(win.maximized, "the main window maximised")
        self.assertIs(self.ok(page, "plugin:window|is_visible"), True)
        settle(lambda: active_window() == win.id, "the main window to be the active window")
        self.assertIs(self.ok(page, "plugin:window|is_focused"), True)
        self.assertNotIn("max", win.normal_hints())

        def ctl(target, **args):
            self.assertEqual(self.call(target, "lumor_window_ctl", args), ("ok", None), args)

        # The first size leaves the maximised state; sizes are centred on the screen. Below its
        # minimum size the main window stays at the minimum.
        # X lets a window be larger than the screen, so the upper bounds show too; where the window
        # manager places such a window is its own affair.
        for args, want, centre in [({}, (1280, 800), True), ({"width": 1000.5, "height": 700}, None, True),
                                   ({"width": None, "height": None}, (1280, 800), True),
                                   ({"width": 100000, "height": 1e9}, (7680, 4320), False),
                                   ({"width": 100, "height": 100}, (480, 360), True)]:
            with self.subTest(size=args):
                ctl(page, op="size", **args)
                if want is None:
                    settle(lambda: win.size()[1] == 700 and win.size()[0] in (1000, 1001), "1000.5 x 700")
                else:
                    settle(lambda: win.size() == want, "size %r" % (want,))
                self.assertFalse(win.maximized())
                if centre:
                    wait_centred(win)
                # The built-in query reports the same size, in physical pixels.
                scale = self.ok(page, "plugin:window|scale_factor")
                inner = self.ok(page, "plugin:window|inner_size")
                w, h = win.size()
                self.assertEqual((inner["width"], inner["height"]), (round(w * scale), round(h * scale)))

        with self.subTest(op="frameless/framed"):
            ctl(page, op="frameless")
            settle(lambda: not win.decorated(), "no decorations")
            self.assertEqual(self.ok(page, "plugin:window|is_decorated"), False)
            ctl(page, op="framed")
            settle(lambda: win.decorated(), "decorations")
            self.assertEqual(self.ok(page, "plugin:window|is_decorated"), True)

        with self.subTest(op="maximize"):
            ctl(page, op="maximize")
            settle(win.maximized, "maximised")
            settle(lambda: self.ok(page, "plugin:window|is_maximized") is True, "is_maximized")

        with self.subTest(op="fullscreen"):
            ctl(page, op="fullscreen")
            settle(lambda: "_NET_WM_STATE_FULLSCREEN" in win.state(), "full screen")
            settle(lambda: self.ok(page, "plugin:window|is_fullscreen") is True, "is_fullscreen")

        with self.subTest(op="size after full screen and maximise"):
            ctl(page, op="size", width=900, height=500)
            settle(lambda: "_NET_WM_STATE_FULLSCREEN" not in win.state() and not win.maximized(),
                   "neither full screen nor maximised")
            settle(lambda: win.size() == (900, 500), "900 x 500")
            wait_centred(win)
            self.assertEqual(self.ok(page, "plugin:window|is_fullscreen"), False)
            self.assertEqual(self.ok(page, "plugin:window|is_maximized"), False)

        with self.subTest(op="internal_toggle_maximize"):
            self.assertIsNone(self.ok(page, "plugin:window|internal_toggle_maximize"))
            settle(win.maximized, "maximised by the toggle")
            self.assertIsNone(self.ok(page, "plugin:window|internal_toggle_maximize"))
            settle(lambda: not win.maximized(), "restored by the toggle")

    def test_window_ctl_acts_on_the_calling_panel_window(self):
        shell, main = self.open_shell()
        main_win = self.main_window(shell)
        since = self.platform.seq()
        address = APP + CALL + "?panel=ctl"
        opened = self.call(main, "lumor_open_window", {"url": address, "label": "private-ctl"})
        self.assertEqual(opened, ("ok", None))
        panel = self.platform.wait_page(prefix=address, since=since)
        panel_win = e2e.wait_until(
            lambda: next((w for w in e2e.find_windows(pid=shell.pid) if w.id != main_win.id and win_alive(w)), None),
            20, 0.1, "the panel's window")
        main_geometry = main_win.geometry()
        for args, want in [({"width": 100, "height": 100}, (320, 240)), ({"width": -5, "height": 600.5}, None),
                           ({"width": 640, "height": 480}, (640, 480))]:
            with self.subTest(size=args):
                self.assertEqual(self.call(panel, "lumor_window_ctl", dict(op="size", **args)), ("ok", None))
                if want is None:
                    settle(lambda: panel_win.size()[0] == 320 and panel_win.size()[1] in (600, 601), "320 x 600.5")
                else:
                    settle(lambda: panel_win.size() == want, "size %r" % (want,))
                wait_centred(panel_win)
                self.assertEqual(main_win.geometry(), main_geometry)
        with self.subTest(op="close"):
            # The page goes with its window, so its call gets no answer to read.
            panel.eval("setTimeout(() => road.call('lumor_window_ctl', {op: 'close', width: 10, height: 10}), 300);"
                       " return true;")
            settle(lambda: not win_alive(panel_win), "the panel to close")
            self.assertTrue(main_win.mapped())
            self.assertEqual(self.ok(main, "plugin:window|get_all_windows"), ["main"])
            self.assertTrue(shell.running())

    def test_front_brings_the_main_window_back_over_a_panel(self):
        shell, main = self.open_shell()
        main_win = self.main_window(shell)
        self.ok(main, "lumor_window_ctl", {"op": "size", "width": 900, "height": 500})
        settle(lambda: main_win.size() == (900, 500), "900 x 500")
        since = self.platform.seq()
        address = APP + CALL + "?panel=front"
        self.assertEqual(self.call(main, "lumor_open_window", {"url": address, "label": "private-front"}),
                         ("ok", None))
        panel = self.platform.wait_page(prefix=address, since=since)
        panel_win = e2e.wait_until(
            lambda: next((w for w in e2e.find_windows(pid=shell.pid) if w.id != main_win.id and win_alive(w)), None),
            20, 0.1, "the panel's window")
        # The new panel has the focus; the main window has lost it.
        settle(lambda: active_window() == panel_win.id, "the panel to be the active window")
        settle(lambda: self.ok(main, "plugin:window|is_focused") is False, "the main window to lose the focus")

        self.assertEqual(self.call(main, "lumor_window_ctl", {"op": "front", "width": 1, "height": 1}), ("ok", None))
        settle(lambda: active_window() == main_win.id, "the main window to be the active window")
        settle(lambda: self.ok(main, "plugin:window|is_focused") is True, "the main window to have the focus")
        settle(lambda: self.ok(panel, "plugin:window|is_focused") is False, "the panel to lose the focus")
        self.assertEqual(main_win.size(), (900, 500))   # width and height are used by size only
        self.assertTrue(win_alive(panel_win))

    def test_closing_the_main_window_ends_the_shell(self):
        shell, page = self.open_shell()
        win = self.main_window(shell)
        page.eval("setTimeout(() => road.call('lumor_window_ctl', {op: 'close'}), 300); return true;")
        settle(lambda: not win_alive(win), "the main window to close")
        self.assertEqual(shell.wait(15), 0)


def built_setting(name):
    """A deployment setting of the build under test, as its CMake cache holds it."""
    with open(os.path.join(os.environ["LUMOR_BUILD_DIR"], "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    raise AssertionError("%s is not in the build's cache" % name)


def settle(predicate, what):
    return e2e.wait_until(predicate, 10, 0.1, what)


def wait_centred(win):
    try:
        settle(lambda: centred(win), "the window centred")
    except e2e.HarnessError:
        raise AssertionError("not centred: geometry %r, frame %r, screen %r"
                             % (win.geometry(), win.frame_extents(), e2e.screen_size()))


def centred(win):
    """The frame, as the window manager draws it, sits in the middle of the screen (to a pixel
    of rounding)."""
    screen_w, screen_h = e2e.screen_size()
    x, y, w, h = win.geometry()
    left, right, top, bottom = win.frame_extents()
    cx = x - left + (w + left + right) / 2
    cy = y - top + (h + top + bottom) / 2
    # The window's own size is centred; the frame adds half its width on each side.
    return abs(cx - screen_w / 2) <= (left + right) / 2 + 1 and abs(cy - screen_h / 2) <= (top + bottom) / 2 + 1


def active_window():
    """The window the window manager has given the focus (_NET_ACTIVE_WINDOW), or None."""
    out = e2e._x(["xprop", "-root", "_NET_ACTIVE_WINDOW"])
    ids = re.findall(r"0x[0-9a-fA-F]+", out)
    return int(ids[0], 16) if ids and int(ids[0], 16) else None


def win_alive(win):
    try:
        return win.mapped()
    except e2e.HarnessError:
        return False


class GateAndReady(e2e.TestCase):
    needs_shell = True

    call = CommandRoad.call
    goto = CommandRoad.goto
    ok = CommandRoad.ok
    open_shell = CommandRoad.open_shell

    def test_gate_and_ready_only_on_the_own_page(self):
        shell, page = self.open_shell()
        win = self.main_window(shell)
        for name in ("lumor_gate_open", "lumor_gate_show"):
            self.assertEqual(self.call(page, name), ("ok", None))
            self.assertTrue(win.mapped())
        self.assertEqual(self.call(page, "lumor_app_ready"), ("ok", None))
        # Any https address of the platform host passes, port and path aside.
        page = self.goto(page, APP + "/road/call.html?x=1#y")
        self.assertEqual(self.call(page, "lumor_gate_show"), ("ok", None))

        page = self.goto(page, "https://api.lumor.example" + CALL)
        geometry = win.geometry()
        for name in ("lumor_gate_open", "lumor_gate_show"):
            self.assertEqual(self.call(page, name), ("error", NOT_OWN_GATE))
        self.assertEqual(self.call(page, "lumor_app_ready"), ("error", NOT_OWN_READY))
        self.assertEqual(win.geometry(), geometry)

        page = self.goto(page, "http://app.lumor.example" + CALL)
        self.assertEqual(self.call(page, "lumor_gate_open"), ("error", refused("lumor_gate_open")))


ROAD_HOST = os.path.join(os.environ.get("LUMOR_BUILD_DIR", ""), "lumor-road-host")


class HiddenMainWindow(e2e.TestCase):
    """The program on the real shell with its main window hidden once built (lumor-road-host)."""
    needs_shell = True

    call = CommandRoad.call
    goto = CommandRoad.goto
    ok = CommandRoad.ok

    def start_host(self, address=APP + CALL + "?hidden=1"):
        host = self.start([e2e.require_file(ROAD_HOST, "lumor-road-host"), address],
                          env=self.home_env, name="road-host")
        page = self.platform.wait_page(prefix=address)
        return host, page

    def assert_hidden(self, host, page):
        self.assertIs(self.ok(page, "plugin:window|is_visible"), False)
        self.assertEqual([w for w in e2e.find_windows(pid=host.pid) if win_alive(w)], [])

    def test_the_gate_shows_the_hidden_main_window_for_the_own_page_only(self):
        for name in ("lumor_gate_show", "lumor_gate_open"):
            with self.subTest(name=name):
                host, page = self.start_host()
                self.assert_hidden(host, page)
                # Another host of the platform: refused, and the window stays hidden.
                page = self.goto(page, "https://api.lumor.example" + CALL + "?hidden=2")
                self.assertEqual(self.call(page, name), ("error", NOT_OWN_GATE))
                self.assert_hidden(host, page)
                page = self.goto(page, APP + CALL + "?hidden=3")
                self.assertEqual(self.call(page, name), ("ok", None))
                win = e2e.wait_window(pid=host.pid, timeout=20)
                self.assertIs(self.ok(page, "plugin:window|is_visible"), True)
                self.assertTrue(win.mapped())
                host.terminate()

    def test_front_shows_the_hidden_main_window_and_focuses_it(self):
        host, page = self.start_host()
        self.assert_hidden(host, page)
        self.assertEqual(self.call(page, "lumor_window_ctl", {"op": "front"}), ("ok", None))
        win = e2e.wait_window(pid=host.pid, timeout=20)
        settle(lambda: active_window() == win.id, "the main window to be the active window")
        settle(lambda: self.ok(page, "plugin:window|is_focused") is True, "the main window to have the focus")

    def test_the_main_window_is_built_with_web_media_on(self):
        host, page = self.start_host()
        line = e2e.wait_until(lambda: next((l for l in host.stdout().splitlines() if l.startswith("engine:")), None),
                              20, 0.05, "the host's engine settings")
        self.assertEqual(line, "engine: webrtc=1 media-stream=1")


class BuiltinModules(e2e.TestCase):
    needs_shell = True

    call = CommandRoad.call
    goto = CommandRoad.goto
    ok = CommandRoad.ok
    open_shell = CommandRoad.open_shell

    def test_app_window_webview_and_path_answers(self):
        shell, page = self.open_shell()
        win = self.main_window(shell)
        cases = [
            ("plugin:app|name", None, "Lumor-corvanta"),
            ("plugin:app|version", None, "1.0.0"),
            ("plugin:app|shell_version", None, "1.0.0"),
            ("plugin:app|supports_multiple_windows", None, True),
            ("plugin:app|bundle_type", None, None),
            ("plugin:window|title", None, win.title()),
            ("plugin:window|is_visible", None, True),
            ("plugin:window|get_all_windows", None, ["main"]),
            ("plugin:webview|get_all_webviews", None, ["main"]),
            ("plugin:webview|webview_position", None, {"x": 0, "y": 0}),
            ("plugin:path|join", {"paths": ["/a", "b/", "../c", ""]}, "/a/c"),
            ("plugin:path|normalize", {"path": "a//b/./../c/"}, "a/c/"),
            ("plugin:path|dirname", {"path": "/a/b/c.txt"}, "/a/b"),
            ("plugin:path|basename", {"path": "/a/b/c.txt", "ext": ".txt"}, "c"),
            ("plugin:path|extname", {"path": "/a/b/c.tar.gz"}, ".gz"),
            ("plugin:path|is_absolute", {"path": "a/b"}, False),
            ("plugin:path|resolve", {"paths": ["/x", "y", "..", "z"]}, "/x/z"),
            ("plugin:path|resolve_directory", {"directory": "cache", "path": "a/../b"},
             os.path.join(self.home_env["XDG_CACHE_HOME"], "b")),
            ("plugin:path|resolve_directory", {"directory": "home"}, self.home_env["HOME"]),
        ]
        for command, args, want in cases:
            with self.subTest(command=command, args=args):
                self.assertEqual(self.call(page, command, args), ("ok", want))
        # The identifier a page reads is the deployment's, and the one the shell's own folders are
        # named after.
        identifier = self.ok(page, "plugin:app|identifier")
        self.assertEqual(identifier, built_setting("LUMOR_APP_ID"))
        self.assertEqual(self.ok(page, "plugin:path|resolve_directory", {"directory": "app_config"}),
                         os.path.join(self.home_env["XDG_CONFIG_HOME"], identifier))
        self.assertTrue(os.path.isdir(os.path.join(self.home_env["XDG_DATA_HOME"], identifier)),
                        os.listdir(self.home_env["XDG_DATA_HOME"]))
        w, h = win.size()
        scale = self.ok(page, "plugin:window|scale_factor")
        want = {"width": round(w * scale), "height": round(h * scale)}
        self.assertEqual(self.ok(page, "plugin:webview|webview_size"), want)
        self.assertEqual(self.ok(page, "plugin:window|inner_size"), want)
        for args, text in [({"directory": "desktop"}, "directory `desktop`: unknown directory"),
                           ({"directory": "app_data", "path": "../../etc"},
                            "directory `app_data`: the path must stay inside the directory"),
                           ({"directory": "cache", "path": "/etc"},
                            "directory `cache`: the path must be relative to the directory")]:
            self.assertEqual(self.call(page, "plugin:path|resolve_directory", args), ("error", text))

    def test_every_granted_builtin_key_is_served(self):
        shell, page = self.open_shell()
        modules = {
            "app": "bundle_type identifier name register_listener remove_listener shell_version "
                   "supports_multiple_windows version",
            "event": "emit emit_to listen unlisten",
            "image": "from_bytes from_path new rgba size",
            "menu": "append create_default get insert is_checked is_enabled items new popup prepend remove "
                    "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
                    "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
            "path": "basename dirname extname is_absolute join normalize resolve resolve_directory",
            "resources": "close",
            "tray": "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
                    "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
            "webview": "get_all_webviews internal_toggle_devtools webview_position webview_size",
            "window": "activity_name available_monitors current_monitor cursor_position get_all_windows "
                      "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
                      "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
                      "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
                      "outer_size primary_monitor scale_factor scene_identifier theme title",
        }
        unsupported = {"image", "menu", "resources", "tray"}
        for module, commands in modules.items():
            for command in commands.split():
                key = "plugin:%s|%s" % (module, command)
                with self.subTest(key=key):
                    answer = self.call(page, key, {})
                    self.assertNotIn(answer, [("error", "Command %s not found" % key), ("error", refused(key))])
                    if module in unsupported:
                        self.assertEqual(answer, ("error", key + " is not supported by this shell"))

    def test_modules_this_shell_does_not_have(self):
        shell, page = self.open_shell()
        for command in ("plugin:menu|new", "plugin:menu|popup", "plugin:tray|new", "plugin:tray|set_tooltip",
                        "plugin:image|from_bytes", "plugin:image|size", "plugin:resources|close",
                        "plugin:window|theme", "plugin:window|outer_position", "plugin:window|current_monitor",
                        "plugin:webview|internal_toggle_devtools"):
            with self.subTest(command=command):
                self.assertEqual(self.call(page, command, {"rid": 1}),
                                 ("error", command + " is not supported by this shell"))

    def test_events_reach_every_page_and_emit_to_one_window(self):
        shell, main = self.open_shell()
        # A second window, a panel labelled like the platform's private panels.
        since = self.platform.seq()
        panel_address = APP + CALL + "?panel=1"
        opened = self.call(main, "lumor_open_window", {"url": panel_address, "label": "private-road"})
        self.assertEqual(opened, ("ok", None))
        panel = self.platform.wait_page(prefix=panel_address, since=since)

        for page in (main, panel):
            self.assertEqual(page.eval("return await road.listen('road/all')"), {"ok": True})
            self.assertEqual(page.eval("return await road.listen('road:one')"), {"ok": True})
        self.assertEqual(self.call(panel, "plugin:window|get_all_windows")[0], "ok")
        self.assertEqual(sorted(self.ok(panel, "plugin:window|get_all_windows")), ["main", "private-road"])

        payload = {"n": 1, "text": "h\u00e9llo \"quoted\" </script>", "list": [1, None, True]}
        self.assertEqual(self.call(panel, "plugin:event|emit", {"event": "road/all", "payload": payload}),
                         ("ok", None))
        self.assertEqual(self.call(main, "plugin:event|emit_to",
                                   {"target": "private-road", "event": "road:one", "payload": 7}), ("ok", None))
        for page in (main, panel):
            e2e.wait_until(lambda: page.eval("return road.seen['road/all']") == [payload], 10, 0.1,
                           "the event in every page")
        e2e.wait_until(lambda: panel.eval("return road.seen['road:one']") == [7], 10, 0.1, "the event in the panel")
        # Events reach a page in the order they were sent: once a later one to the main window has
        # arrived there, the one for the panel alone would have too.
        self.assertEqual(main.eval("return await road.listen('road:later')"), {"ok": True})
        self.assertEqual(self.call(panel, "plugin:event|emit_to", {"target": "main", "event": "road:later",
                                                                  "payload": 8}), ("ok", None))
        e2e.wait_until(lambda: main.eval("return road.seen['road:later']") == [8], 10, 0.1, "the later event")
        self.assertEqual(main.eval("return road.seen['road:one']"), [])

    def test_panel_windows_by_label(self):
        shell, main = self.open_shell()
        cases = [
            # label asked for (None: the default "lumor-game"), admitted
            (None, False),
            ("Private-road", False),
            ("mainroad", False),
            ("lumor-tolvane", False),
            ("private-", True),
            ("lumor-tolvane-road", True),
        ]
        for n, (label, admitted) in enumerate(cases):
            with self.subTest(label=label):
                since = self.platform.seq()
                address = APP + CALL + "?label=%d" % n
                args = {"url": address}
                if label is not None:
                    args["label"] = label
                opened = self.call(main, "lumor_open_window", args)
                self.assertEqual(opened, ("ok", None))
                panel = self.platform.wait_page(prefix=address, since=since)
                for command, call_args in (("lumor_window_ctl", {"op": "nope"}),
                                           ("plugin:event|listen", {"event": "a"}),
                                           ("plugin:app|name", None), ("lumor_app_ready", None)):
                    answer = self.call(panel, command, call_args)
                    if admitted:
                        self.assertNotEqual(answer, ("error", refused(command)), command)
                    else:
                        self.assertEqual(answer, ("error", refused(command)))
                if admitted:
                    # Admitted, but not the own page: that is the main window's alone.
                    self.assertEqual(self.call(panel, "lumor_app_ready"), ("error", NOT_OWN_READY))
                    self.assertEqual(self.call(panel, "lumor_window_ctl", {"op": "nope"}),
                                     ("error", "lumor_window_ctl: unknown op"))


if __name__ == "__main__":
    e2e.main()
