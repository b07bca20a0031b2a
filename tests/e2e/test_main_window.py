"""The main window: its label, maximised start, restored and minimum size, title by locale, and
the permission policy of its web view."""
import subprocess

import lumor_e2e as e2e

NO_LOCALE = {"LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None}
PERSIAN_TITLE = "\u06a9\u0648\u0631\u0648\u0627\u0646\u062a\u0627"
START_HOST_PAGE = "https://app.lumor.example/startup/permissions.html"
OTHER_HOST_PAGE = "https://www.lumor.example/startup/permissions.html"


def next_case(test):
    """Ends what an earlier case started (also one that failed half-way) and forgets its pages."""
    for p in test.processes:
        p.terminate(3)
    test.platform.reset()


class MainWindow(e2e.TestCase):
    needs_shell = True

    def start(self):
        shell = self.start_shell([], env=dict(NO_LOCALE, LANG="en_US.UTF-8"))
        page = self.platform.wait_page(prefix=e2e.START_ADDRESS)
        return shell, page, self.main_window(shell)

    def test_label_and_maximised_start(self):
        shell, page, win = self.start()
        labels = page.eval('return await window.__LUMOR_SHELL__.core.invoke("plugin:window|get_all_windows", {})')
        self.assertEqual(labels, ["main"])
        e2e.wait_until(win.maximized, 20, what="the main window maximised")
        self.assertTrue(win.decorated())
        self.assertTrue(page.eval('return await window.__LUMOR_SHELL__.core.invoke("plugin:window|is_decorated", {})'))
        screen_w, screen_h = e2e.screen_size()
        w, h = win.size()
        self.assertGreater(w, 1280)
        self.assertGreater(h, 800)
        self.assertLessEqual(w, screen_w)

    def restored(self, page, win):
        e2e.wait_until(win.maximized, 20, what="the main window maximised")
        win.maximize(False)
        e2e.wait_until(lambda: not win.maximized() and win.size() == (1280, 800), 20,
                       what="the restored size 1280x800, saw %r" % (win.size(),))

    def test_restored_size(self):
        shell, page, win = self.start()
        self.restored(page, win)
        inner = e2e.wait_until(lambda: page.eval("return [innerWidth, innerHeight]") == [1280, 800] and
                               page.eval("return [innerWidth, innerHeight]"), 20, what="the page's viewport")
        self.assertEqual(inner, [1280, 800])

    def test_never_smaller_than_the_minimum(self):
        shell, page, win = self.start()
        self.assertEqual(win.normal_hints().get("min"), (480, 360))
        self.restored(page, win)
        subprocess.run(["xdotool", "windowsize", "--sync", str(win.id), "200", "100"], timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        e2e.wait_until(lambda: win.size() != (1280, 800), 10, what="the window to take a new size")
        w, h = win.size()
        self.assertGreaterEqual(w, 480)
        self.assertGreaterEqual(h, 360)

    def test_title_by_locale(self):
        cases = [
            ("Persian locale", dict(NO_LOCALE, LANG="fa_IR.UTF-8"), PERSIAN_TITLE),
            ("English locale", dict(NO_LOCALE, LANG="en_US.UTF-8"), "Corvanta"),
            ("Persian first LANGUAGE entry", dict(NO_LOCALE, LANG="en_US.UTF-8", LANGUAGE="fa:en"), PERSIAN_TITLE),
            ("C locale keeps LANGUAGE out", dict(NO_LOCALE, LC_ALL="C.UTF-8", LANGUAGE="fa"), "Corvanta"),
        ]
        for name, env, title in cases:
            with self.subTest(name):
                next_case(self)
                shell = self.start_shell([], env=env)
                win = self.main_window(shell)
                self.assertEqual(win.title(), title)
                page = self.platform.wait_page(prefix=e2e.START_ADDRESS)
                answered = page.eval('return await window.__LUMOR_SHELL__.core.invoke("plugin:window|title", {})')
                self.assertEqual(answered, title)
                shell.terminate(3)


class PermissionPolicy(e2e.TestCase):
    needs_shell = True

    def ask(self, page, what):
        return page.eval("return await window.__permissions.%s()" % what, timeout=40)

    def test_allowed_only_on_the_start_host_notifications_never(self):
        cases = [
            ("start address as the platform writes it", START_HOST_PAGE),
            # Accepted by the override test; the parser's lower-case host feeds the policy.
            ("start address with its scheme and host in capitals",
             "HTTPS://APP.LUMOR.EXAMPLE/startup/permissions.html"),
        ]
        for name, start in cases:
            with self.subTest(name):
                next_case(self)
                shell = self.start_shell([start], env=dict(NO_LOCALE, LANG="C.UTF-8"))
                page = self.platform.wait_page(prefix=START_HOST_PAGE)
                on_start_host = {what: self.ask(page, what) for what in ("geolocation", "userMedia", "notification")}

                # The main frame moves to another host of the platform.
                page.eval('setTimeout(function () { location.href = "%s"; }, 50); return null' % OTHER_HOST_PAGE)
                other = self.platform.wait_page(prefix=OTHER_HOST_PAGE)
                elsewhere = {what: self.ask(other, what) for what in ("geolocation", "userMedia", "notification")}

                # Allowed: the engine goes on to its location service, which this world does not have.
                self.assertIn(on_start_host["geolocation"], ("position", "allowed:2", "allowed:3"), on_start_host)
                self.assertEqual(elsewhere["geolocation"], "denied", elsewhere)
                self.assertEqual(on_start_host["notification"], "denied")
                self.assertEqual(elsewhere["notification"], "denied")
                # The world has no capture device, and the engine turns a user-media request down
                # for that before it asks the policy: only "no permission refusal" can be seen here.
                self.assertNotEqual(on_start_host["userMedia"], "NotAllowedError", on_start_host)
                self.assertTrue(shell.running())
                shell.terminate(3)

if __name__ == "__main__":
    e2e.main()
