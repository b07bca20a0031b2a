#!/usr/bin/env python3
"""Another of the platform's desktop applications signs out everywhere: the running
shell notices it (its watcher thread, or at once when the main window gains the
focus), drops its cookies and shows the panel's sign-in wall again. A marker
that did not grow, or shared sign-in switched off, leaves the window alone."""
import ctypes
import ctypes.util
import os
import select
import struct
import subprocess
import time

import lumor_e2e as e2e
from test_signin_commands import CommandsCase

SIGNED_OUT_ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
WATCHER_THREAD = "signout-watch"
PERIOD = 1.5
IN_OPEN = 0x20

COOKIE_JS = """
document.cookie = "probe=watch1; Secure; Path=/; Max-Age=3600";
return document.cookie;
"""


def thread_names(pid):
    names = []
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


class MarkerReads:
    """Opens of the sign-out marker in the sign-in directory, as inotify reports them."""

    def __init__(self, directory):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, directory.encode(), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            os.read(self.fd, 65536)

    def wait_open(self, timeout):
        """The monotonic time of the next open of "signed-out-at"."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise e2e.HarnessError("no read of the marker within %gs" % timeout)
            now = time.monotonic()
            data = os.read(self.fd, 65536)
            while data:
                _, _, _, n = struct.unpack_from("iIII", data)
                name = data[16:16 + n].rstrip(b"\0")
                data = data[16 + n:]
                if name == b"signed-out-at":
                    return now

    def close(self):
        os.close(self.fd)


class Watcher(CommandsCase):
    def sign_out_elsewhere(self):
        """The program's own sign-out mode, as another application would run it."""
        status, out, err, _ = self.run_mode(["--lumor-signout"])
        self.assertEqual((status, err), (0, ""), out)

    def other_window(self):
        """A window of another program, to take the focus from the main window."""
        self.start(["xmessage", "-title", "lumor-e2e-elsewhere", "-geometry", "+0+0", "elsewhere"], name="xmessage")
        return e2e.wait_window(title="lumor-e2e-elsewhere")

    def acted(self, shell):
        return self.log_lines(shell).count(SIGNED_OUT_ELSEWHERE)

    def test_sign_out_elsewhere_clears_the_cookies_and_reloads_the_configured_address(self):
        configured = e2e.PLATFORM_ORIGIN + "/app/corvanta?from=command-line"
        shell, page = self.open_panel([configured])
        self.assertIn(WATCHER_THREAD, thread_names(shell.pid))
        self.assertIn("probe=watch1", page.eval(COOKIE_JS))
        since = self.platform.seq()
        self.sign_out_elsewhere()
        e2e.wait_until(lambda: self.acted(shell), 10, what="the watcher's line")
        reloaded = self.platform.wait_page(prefix=configured, since=since)
        self.assertEqual(reloaded["href"], configured)
        request = [r for r in self.platform.requests(path="/app/corvanta") if r["seq"] > since][0]
        self.assertIsNone(request.header("Cookie"))
        self.assertEqual(reloaded.eval("return document.cookie"), "")
        # One sign-out is acted on once.
        time.sleep(2 * PERIOD + 0.5)
        self.assertEqual(self.acted(shell), 1)
        self.assertEqual(len([r for r in self.platform.requests(path="/app/corvanta") if r["seq"] > since]), 1)

    def test_a_forget_in_this_app_is_acted_on_like_one_elsewhere(self):
        shell, page = self.open_panel()
        since = self.platform.seq()
        self.assertEqual(self.call(page, "lumor_signin_forget"), self.ok(False))
        e2e.wait_until(lambda: self.acted(shell), 10, what="the watcher's line")
        self.platform.wait_page(prefix=e2e.START_ADDRESS, since=since)

    def test_old_or_smaller_markers_do_nothing(self):
        # A sign-out made before the start is not acted on.
        now = int(time.time() * 1000)
        self.write_marker(now)
        shell, page = self.open_panel()
        self.assertIn("probe=watch1", page.eval(COOKIE_JS))
        self.write_marker(now - 60000)
        time.sleep(2 * PERIOD + 0.5)
        self.write_marker(now)
        time.sleep(2 * PERIOD + 0.5)
        self.assertEqual(self.acted(shell), 0)
        self.assertIn("probe=watch1", page.eval("return document.cookie"))
        self.assertEqual(len(self.platform.requests(path="/app/corvanta")), 1)
        # The next real sign-out is.
        self.sign_out_elsewhere()
        e2e.wait_until(lambda: self.acted(shell), 10, what="the watcher's line")

    def test_switch_off_means_no_watcher(self):
        shell, page = self.open_panel(env={"LUMOR_SHARED_SIGNIN": "0"})
        self.assertNotIn(WATCHER_THREAD, thread_names(shell.pid))
        self.assertIn("probe=watch1", page.eval(COOKIE_JS))
        self.sign_out_elsewhere()
        main = self.main_window(shell)
        self.other_window().activate()
        main.activate()
        time.sleep(2 * PERIOD + 0.5)
        self.assertEqual(self.acted(shell), 0)
        self.assertIn("probe=watch1", page.eval("return document.cookie"))

    def test_the_watcher_ends_after_the_main_window_closes(self):
        shell, page = self.open_panel()
        main = self.main_window(shell)
        # A panel window keeps the program running once the main window is gone.
        opened = self.call(page, "lumor_open_window",
                           {"url": e2e.PLATFORM_ORIGIN + "/e2e/driven.html", "label": "lumor-tolvane-keep"})
        self.assertEqual(opened["ok"], True, opened)
        self.platform.wait_page(prefix=e2e.PLATFORM_ORIGIN + "/e2e/driven.html")
        # No marker file at all: the checks do nothing and the watcher keeps running.
        time.sleep(2 * PERIOD + 0.5)
        self.assertIsNone(self.marker())
        self.assertIn(WATCHER_THREAD, thread_names(shell.pid))
        self.assertEqual(self.acted(shell), 0)
        main.close()
        e2e.wait_until(lambda: WATCHER_THREAD not in thread_names(shell.pid), 2 * PERIOD + 2,
                       what="the watcher thread to end")
        self.assertTrue(shell.running())

    def test_focus_gain_checks_at_once(self):
        self.write_marker(1)
        shell, page = self.open_panel()
        main = self.main_window(shell)
        other_window = self.other_window()
        reads = MarkerReads(self.dir)
        self.addCleanup(reads.close)
        for attempt in range(3):
            other_window.activate()
            acted_before = self.acted(shell)
            reads.drain()
            # Right after one of the watcher's checks its next one is 1.5 s away.
            checked = reads.wait_open(2 * PERIOD + 1)
            self.sign_out_elsewhere()
            main.activate()
            activated = time.monotonic()
            if activated - checked > 0.9:
                # Too slow to tell the two apart this time: let the watcher act, then try again.
                e2e.wait_until(lambda: self.acted(shell) > acted_before, 10, what="the watcher's line")
                continue
            e2e.wait_until(lambda: self.acted(shell) > acted_before, 10, interval=0.01, what="the focus check")
            self.assertLess(time.monotonic() - checked, PERIOD - 0.05,
                            "acted only at the watcher's next check, not on the focus gain")
            return
        self.skipTest("the machine was too slow to separate the focus check from the watcher")


    def test_focus_loss_checks_nothing(self):
        self.write_marker(1)
        shell, page = self.open_panel()
        main = self.main_window(shell)
        other_window = self.other_window()
        reads = MarkerReads(self.dir)
        self.addCleanup(reads.close)
        for attempt in range(3):
            main.activate()
            time.sleep(0.3)
            acted_before = self.acted(shell)
            reads.drain()
            checked = reads.wait_open(2 * PERIOD + 1)
            self.sign_out_elsewhere()
            other_window.activate()
            if time.monotonic() - checked > 0.9:
                e2e.wait_until(lambda: self.acted(shell) > acted_before, 10, what="the watcher's line")
                continue
            e2e.wait_until(lambda: self.acted(shell) > acted_before, 10, interval=0.01, what="the watcher's line")
            # Only the watcher's next check acted, not the loss of the focus.
            self.assertGreater(time.monotonic() - checked, PERIOD - 0.3)
            return
        self.skipTest("the machine was too slow to separate a focus check from the watcher")

if __name__ == "__main__":
    e2e.main()
