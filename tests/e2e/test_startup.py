"""Start-up: arguments that are not UTF-8, the web engine's environment defaults, the start-address
override, and the page globals that the init script sets before the page's own scripts."""
import os
import subprocess
import time

import lumor_e2e as e2e

HOST = "app.lumor.example"
GLOBALS = "https://%s/startup/globals.html" % HOST
NO_LOCALE = {"LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None}
HOST_BIN = os.path.join(os.environ.get("LUMOR_BUILD_DIR", ""), "lumor-startup-host")


def next_case(test):
    """Ends what an earlier case started (also one that failed half-way) and forgets its pages."""
    for p in test.processes:
        p.terminate(3)
    test.platform.reset()


def descendants(pid):
    """Pids of every process below `pid` (the web engine may start its helpers through a sandbox)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        parents[int(entry)] = int(stat.rsplit(")", 1)[1].split()[1])
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, p in parents.items():
            if p == parent:
                found.append(child)
                frontier.append(child)
    return found


def web_processes(pid):
    found = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/cmdline" % child, "rb") as f:
                argv0 = f.read().split(b"\0")[0]
        except OSError:
            continue
        if argv0.endswith((b"WebKitWebProcess", b"WebKitNetworkProcess")):
            found.append(child)
    return found


def environ_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        entries = f.read().split(b"\0")
    env = {}
    for e in entries:
        if b"=" in e:
            k, v = e.split(b"=", 1)
            env[k.decode()] = v.decode(errors="replace")
    return env


class NotUtf8Argument(e2e.TestCase):
    needs_shell = True

    def test_invalid_argument_stops_with_101_before_anything_else(self):
        cases = [
            ("first argument", [b"\xff\xfe"]),
            ("override position, otherwise valid", [b"https://app.lumor.example/\xc3"]),
            ("after a sign-in switch", [b"--lumor-signout", b"\xc0\xaf"]),
            ("before a sign-in switch", [b"\xed\xa0\x80", b"--lumor-signin-state"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                since = self.platform.seq()
                shell = self.start_shell(args, env={"LUMOR_SHARED_SIGNIN": "1"})
                self.assertEqual(shell.wait(30), 101, shell.stderr())
                err = shell.stderr()
                self.assertIn("not valid UTF-8", err)
                self.assertNotIn("[lumor-signin]", err)
                self.assertEqual(shell.stdout(), "")
                # No page was asked for and no window appeared.
                self.assertEqual(self.platform.requests(since=since), [])
                self.assertEqual(e2e.find_windows(pid=shell.pid), [])

    def test_program_path_that_is_not_utf8(self):
        link = os.path.join(os.fsencode(self.tmp), b"lumor-\xe9")
        os.symlink(e2e.shell_binary(), link)
        shell = e2e.start_shell([], home_env=self.home_env, log_dir=self.tmp, binary=link)
        self.processes.append(shell)
        self.assertEqual(shell.wait(30), 101, shell.stderr())
        self.assertIn("not valid UTF-8", shell.stderr())


class ShellNotBuilt(e2e.TestCase):
    needs_shell = True

    def test_no_display_stops_with_101_and_the_shells_reason(self):
        since = self.platform.seq()
        shell = self.start_shell([], env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertEqual(shell.wait(30), 101, shell.stderr())
        lines = shell.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("error while running lumor desktop shell: "), lines)
        self.assertGreater(len(lines[0]), len("error while running lumor desktop shell: "))
        # The setup hook never ran: no hand-off, no page.
        self.assertNotIn("[lumor-signin]", shell.stderr())
        self.assertEqual(self.platform.requests(since=since), [])


class ApplicationIdentity(e2e.TestCase):
    needs_shell = True

    def test_name_version_and_identifier_whatever_the_start_address_says(self):
        start = "https://%s/app/corvanta?standalone=1&sv=9.9.9.9" % HOST
        self.start_shell([start], env=NO_LOCALE)
        page = self.platform.wait_page(prefix=start)
        ask = 'return await window.__LUMOR_SHELL__.core.invoke("plugin:app|%s", {})'
        self.assertEqual(page.eval(ask % "name"), "Lumor-corvanta")
        self.assertEqual(page.eval(ask % "version"), "1.0.0")
        self.assertTrue(page.eval(ask % "identifier").endswith(".desktop.corvanta"))

    def test_pages_run_unchanged_no_policy_no_frozen_prototype(self):
        self.start_shell([GLOBALS], env=NO_LOCALE)
        page = self.platform.wait_page(prefix=GLOBALS)
        seen = page.eval("""
            Object.prototype.__startupProbe = 1;
            const probe = ({}).__startupProbe;
            delete Object.prototype.__startupProbe;
            return {
              frozen: Object.isFrozen(Object.prototype),
              probe: probe,
              evaluated: eval("6 * 7"),
              made: new Function("return 5")(),
              policyMeta: document.querySelectorAll("meta[http-equiv]").length
            };""")
        self.assertEqual(seen, {"frozen": False, "probe": 1, "evaluated": 42, "made": 5, "policyMeta": 0})


class WebEngineDefaults(e2e.TestCase):
    needs_shell = True

    def engine_environment(self, env):
        shell = self.start_shell([GLOBALS], env=env)
        self.platform.wait_report("startup.top")
        web = e2e.wait_until(lambda: web_processes(shell.pid), 20, what="a web engine helper process")
        return [environ_of(pid) for pid in web]

    def test_set_to_1_only_when_unset(self):
        cases = [
            ("both unset", {"WEBKIT_DISABLE_DMABUF_RENDERER": None, "WEBKIT_DISABLE_COMPOSITING_MODE": None},
             {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
            ("an empty value stays empty", {"WEBKIT_DISABLE_DMABUF_RENDERER": "",
                                            "WEBKIT_DISABLE_COMPOSITING_MODE": None},
             {"WEBKIT_DISABLE_DMABUF_RENDERER": "", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
            ("own values stay", {"WEBKIT_DISABLE_DMABUF_RENDERER": "0", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"},
             {"WEBKIT_DISABLE_DMABUF_RENDERER": "0", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"}),
        ]
        for name, given, expected in cases:
            with self.subTest(name):
                next_case(self)
                for env in self.engine_environment(given):
                    for key, value in expected.items():
                        self.assertEqual(env.get(key), value, key)


class StartAddressOverride(e2e.TestCase):
    needs_shell = True

    def opened(self, args):
        """The address the main window opened and the panel address its init script published."""
        shell = self.start_shell(args, env=NO_LOCALE)
        page = self.platform.wait_page(predicate=lambda p: p["top"], timeout=30)
        return shell, page["href"], page.eval("return window.__LM_PANEL_URL")

    def test_override_cases(self):
        same_host = "https://%s:443/startup/globals.html?x=1&y=two#part" % HOST
        capitals = "HTTPS://APP.LUMOR.EXAMPLE/startup/globals.html?Q=1"
        cases = [
            ("no argument", [], e2e.START_ADDRESS, e2e.START_ADDRESS),
            ("same host, other path, port, query and fragment", [same_host],
             "https://%s/startup/globals.html?x=1&y=two#part" % HOST, same_host),
            ("capitals, handed on as written", [capitals],
             "https://app.lumor.example/startup/globals.html?Q=1", capitals),
            ("foreign host ignored", ["https://other.example/startup/globals.html"],
             e2e.START_ADDRESS, e2e.START_ADDRESS),
            ("sub-host ignored", ["https://sub.app.lumor.example/startup/globals.html"],
             e2e.START_ADDRESS, e2e.START_ADDRESS),
            ("http on the same host ignored", ["http://%s/startup/globals.html" % HOST],
             e2e.START_ADDRESS, e2e.START_ADDRESS),
            ("an address in the second position is not read", ["--x", GLOBALS],
             e2e.START_ADDRESS, e2e.START_ADDRESS),
            ("a relative path is ignored", ["/startup/globals.html"], e2e.START_ADDRESS, e2e.START_ADDRESS),
        ]
        for name, args, href, panel_url in cases:
            with self.subTest(name):
                next_case(self)
                shell, opened, published = self.opened(args)
                self.assertEqual(opened, href)
                self.assertEqual(published, panel_url)
                # A start-up that succeeds writes nothing of its own.
                self.assertEqual(shell.stdout(), "")
                shell.terminate(3)


class CleanedStartAddressOverride(e2e.TestCase):
    """An override that parses only after the parser's clean-up is what loads, what the init
    script publishes and what the permission policy takes its host from."""
    needs_shell = True

    def test_loads_the_parsers_address_with_the_policy_connected(self):
        path = "/startup/permissions.html"
        clean = "https://%s%s" % (HOST, path)
        cases = [
            ("clean", clean),
            ("leading spaces", "  " + clean),
            ("a leading control character", "\x01" + clean),
            ("a tab inside the scheme", "ht\t" + clean[2:]),
        ]
        for name, arg in cases:
            with self.subTest(name):
                next_case(self)
                since = self.platform.seq()
                shell = self.start_shell([arg], env=dict(NO_LOCALE, LANG="C.UTF-8"))
                page = self.platform.wait_page(predicate=lambda p: p["top"], timeout=30)
                self.assertEqual(page["href"], clean)
                self.assertEqual(page.eval("return window.__LM_PANEL_URL"), clean)
                loaded = [(r["host"], r["path"]) for r in self.platform.requests(since=since)]
                self.assertEqual(loaded[0], (HOST, path), loaded)
                self.assertNotIn("/app/corvanta", [p for _, p in loaded])
                # The policy is connected, with the start host: geolocation on that host is allowed
                # (the engine then goes on to a location service this world does not have).
                geo = page.eval("return await window.__permissions.geolocation()", timeout=40)
                self.assertIn(geo, ("position", "allowed:2", "allowed:3"))
                self.assertEqual(page.eval("return await window.__permissions.notification()", timeout=40),
                                 "denied")
                self.assertTrue(shell.running(), shell.stderr())
                shell.terminate(3)


class LocalStartAddress(e2e.TestCase):
    """The program's own setup hook and context on configured start addresses the program itself
    cannot be given (lumor-startup-host): one that does not begin with "http" opens the local page
    with no permission policy; an "http" one that does not parse stops the hook."""

    def start_host(self, *args):
        self.assertTrue(os.access(HOST_BIN, os.X_OK), "lumor-startup-host is not built: %s" % HOST_BIN)
        env = dict(self.home_env, LUMOR_SHARED_SIGNIN="0", LANG="C.UTF-8")
        return self.start([HOST_BIN] + list(args), env=env, name="startup-host")

    def test_local_page_and_no_permission_policy(self):
        # Without --allow-all-permissions the program's hook is alone; had it connected its policy
        # with the host of this address ("localhost", the local page's own host), geolocation
        # would be allowed.
        local = "lumor://localhost/index.html"
        cases = [
            ("the hook alone: the engine's own answer", [local], "denied"),
            ("a policy that allows: requests from the local page reach it", [local, "--allow-all-permissions"],
             "allowed"),
        ]
        for name, args, settled in cases:
            with self.subTest(name):
                next_case(self)
                host = self.start_host(*args)
                seen = self.platform.wait_report("startup.local", timeout=40)
                self.assertEqual(seen["href"], local)
                self.assertEqual(seen["doctype"], "html")
                self.assertEqual(seen["body"], "")
                self.assertEqual(seen["invoke"], "function")
                self.assertEqual(seen["panelUrl"], local)
                if settled == "denied":
                    self.assertEqual(seen["geolocation"], "denied", seen)
                else:
                    self.assertIn(seen["geolocation"], ("position", "allowed:2", "allowed:3"), seen)
                self.assertTrue(host.running(), host.stderr())
                host.terminate(3)


    def test_an_http_address_that_does_not_parse_stops_the_hook(self):
        cases = [
            ("unclosed address literal", "https://[::1/x"),
            ("capital scheme, bad port", "HTTP://app.lumor.example:99999/"),
        ]
        for name, address in cases:
            with self.subTest(name):
                next_case(self)
                since = self.platform.seq()
                host = self.start_host(address)
                self.assertEqual(host.wait(30), 101, host.stderr())
                self.assertIn("invalid start address: ", host.stderr())
                self.assertEqual(e2e.find_windows(pid=host.pid), [])
                self.assertEqual(self.platform.requests(since=since), [])

    def test_without_the_hook_the_context_opens_no_window(self):
        since = self.platform.seq()
        host = self.start_host("--no-setup")
        self.assertEqual(host.wait(30), 0, host.stderr())
        self.assertEqual(host.stdout().strip(), "windows: 0")
        self.assertEqual(self.platform.requests(since=since), [])


class InitScriptGlobals(e2e.TestCase):
    needs_shell = True

    def test_set_in_the_top_frame_before_page_scripts_and_absent_in_frames(self):
        self.start_shell([GLOBALS], env=dict(NO_LOCALE, LANG="de_DE.UTF-8"))
        top = self.platform.wait_report("startup.top")
        self.assertEqual(top["panelUrl"], GLOBALS)
        self.assertEqual(top["bootLang"], "de")
        self.assertEqual(top["readyState"], "loading")
        self.assertTrue(top["bridge"])
        self.assertTrue(top["guard"])
        self.assertTrue(top["shell"])
        frames = {r["data"]["which"]: r["data"] for r in self.platform.wait_reports("startup.frame", 2)}
        self.assertEqual(set(frames), {"same", "foreign"})
        for which, seen in frames.items():
            with self.subTest(which):
                self.assertFalse(seen["hasPanelUrl"])
                self.assertFalse(seen["hasBootLang"])
                self.assertFalse(seen["bridge"])
                self.assertFalse(seen["guard"])
                # The shell's own interface is in every frame.
                self.assertTrue(seen["shell"])

    def test_boot_language_by_locale(self):
        cases = [
            ("Persian LANG", dict(NO_LOCALE, LANG="fa_IR.UTF-8"), "fa"),
            ("one-letter LC_ALL passed over", dict(NO_LOCALE, LC_ALL="C.UTF-8", LANG="en_US.UTF-8"), "en"),
            ("no usable variable", dict(NO_LOCALE, LANG=None, LC_ALL="eng"), ""),
        ]
        for name, env, lang in cases:
            with self.subTest(name):
                next_case(self)
                shell = self.start_shell([GLOBALS], env=env)
                top = self.platform.wait_report("startup.top")
                self.assertEqual(top["bootLang"], lang)
                self.assertTrue(top["hasBootLang"])
                shell.terminate(3)


if __name__ == "__main__":
    e2e.main()
