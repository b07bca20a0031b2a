#!/usr/bin/env python3
"""Another of the platform's desktop applications signs out everywhere: the running
shell notices it (its watcher thread, or at once when the main window gains the
focus), drops its cookies and shows the panel's sign-in wall again. A marker
that did not grow, or shared sign-in switched off, leaves the window alone."""
import ctypes
import ctypes.util
import os
import subprocess
import time

import lumor_e2e as e2e
from test_signin_cli import MarkerReads
from test_signin_commands import CommandsCase

SIGNED_OUT_ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
WATCHER_THREAD = "signout-watch"
PERIOD = 1.5

COOKIE_JS = """
document.cookie = "probe=watch1; Secure; Path=/; Max-Age=3600";
return document.cookie;
"""


def thread_ids(pid, name):
    """The ids of the process's threads called `name`."""
    ids = []
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                if f.read().strip() == name:
                    ids.append(int(tid))
        except OSError:
            pass
    return ids


class FrozenThread:
    """One thread of another process held still (ptrace's seize and interrupt stop that thread
    alone), so that whatever happens meanwhile happened on the process's other threads."""

    PTRACE_DETACH = 17
    PTRACE_SEIZE = 0x4206
    PTRACE_INTERRUPT = 0x4207
    WALL = 0x40000000

    def __init__(self, tid):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
        self.tid = tid
        if self.libc.ptrace(self.PTRACE_SEIZE, tid, None, None) != 0:
            raise OSError(ctypes.get_errno(), "ptrace seize of thread %d" % tid)
        if self.libc.ptrace(self.PTRACE_INTERRUPT, tid, None, None) != 0:
            raise OSError(ctypes.get_errno(), "ptrace interrupt of thread %d" % tid)
        status = ctypes.c_int()
        if self.libc.waitpid(tid, ctypes.byref(status), self.WALL) != tid:
            raise OSError(ctypes.get_errno(), "waiting for thread %d to stop" % tid)

    def thaw(self):
        if self.tid is not None:
            self.libc.ptrace(self.PTRACE_DETACH, self.tid, None, None)
            self.tid = None


def thread_names(pid):
    names = []
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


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

    def freeze_watcher(self, shell):
        """Holds the watcher thread still until the test ends or thaws it."""
        ids = thread_ids(shell.pid, WATCHER_THREAD)
        self.assertEqual(len(ids), 1, "one watcher thread")
        frozen = FrozenThread(ids[0])
        self.addCleanup(frozen.thaw)
        return frozen

    def page_focused(self, page, focused):
        """Waits until the page itself sees that its window has (or has lost) the focus: the
        window program has handled that focus change by then."""
        e2e.wait_until(lambda: page.eval("return document.hasFocus()") == focused, 20,
                       what="the page to see its window %s the focus" % ("gain" if focused else "lose"))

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
        # One sign-out is acted on once: two more checks do nothing.
        self.marker_reads().wait_checks(2)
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
        reads = self.marker_reads()
        self.write_marker(now - 60000)
        reads.wait_checks(2)
        self.write_marker(now)
        reads.wait_checks(2)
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
        self.page_focused(page, False)
        main.activate()
        self.page_focused(page, True)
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
        self.marker_reads().wait_checks(2)
        self.assertIsNone(self.marker())
        self.assertIn(WATCHER_THREAD, thread_names(shell.pid))
        self.assertEqual(self.acted(shell), 0)
        main.close()
        e2e.wait_until(lambda: WATCHER_THREAD not in thread_names(shell.pid), 30,
                       what="the watcher thread to end")
        self.assertTrue(shell.running())

    def test_the_watcher_checks_every_one_and_a_half_seconds(self):
        self.write_marker(1)
        shell, page = self.open_panel()
        reads = MarkerReads(self.dir)
        self.addCleanup(reads.close)
        reads.drain()
        # Nothing but the watcher reads the marker while the focus stays where it is.
        times = [reads.wait_open(2 * PERIOD + 10) for _ in range(7)]
        intervals = [b - a for a, b in zip(times, times[1:])]
        # Each pause is at least the period; the mean of six is not thrown off by one late read.
        self.assertGreater(min(intervals), PERIOD - 0.15, intervals)
        self.assertLess(sum(intervals) / len(intervals), PERIOD + 0.25, intervals)
        self.assertGreater(sum(intervals) / len(intervals), PERIOD - 0.05, intervals)

    def test_focus_gain_checks_at_once(self):
        self.write_marker(1)
        shell, page = self.open_panel()
        main = self.main_window(shell)
        other_window = self.other_window()
        other_window.activate()
        self.page_focused(page, False)
        frozen = self.freeze_watcher(shell)
        self.write_marker(int(time.time() * 1000))
        main.activate()
        # The watcher is held: only the focus check can act.
        e2e.wait_until(lambda: self.acted(shell), 20, what="the focus check")
        frozen.thaw()
        self.assertEqual(self.acted(shell), 1)

    def test_focus_loss_checks_nothing(self):
        self.write_marker(1)
        shell, page = self.open_panel()
        main = self.main_window(shell)
        other_window = self.other_window()
        main.activate()
        self.page_focused(page, True)
        frozen = self.freeze_watcher(shell)
        self.write_marker(int(time.time() * 1000))
        other_window.activate()
        try:
            self.page_focused(page, False)
        except e2e.HarnessError:
            # A check that acted has reloaded the page under the test's feet.
            self.assertEqual(self.acted(shell), 0, "acted on the loss of the focus")
            raise
        self.assertEqual(self.acted(shell), 0, "acted on the loss of the focus")
        # The marker was one to act on: the watcher does, once it runs again.
        frozen.thaw()
        e2e.wait_until(lambda: self.acted(shell), 20, what="the watcher's line")


if __name__ == "__main__":
    e2e.main()
