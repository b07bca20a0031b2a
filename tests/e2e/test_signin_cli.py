#!/usr/bin/env python3
"""A user asks a terminal for the shared sign-in state, or signs out everywhere:
`lumor-corvanta --lumor-signin-state` / `--lumor-signout`, one line, an exit
status, and the keyring, the sign-out marker and the platform see exactly what
the mode did."""
import ctypes
import ctypes.util
import json
import os
import select
import struct
import subprocess
import time

import lumor_e2e as e2e

SECRET_ATTRS = {"service": "example.lumor.desktop.signin", "username": "shared", "target": "default"}
STATE = "--lumor-signin-state"
SIGNOUT = "--lumor-signout"
LOGOUT_PATH = "/api/auth/logout"
REFRESH_PATH = "/api/auth/refresh"
TICKET_PATH = "/api/sso/ticket"
SESSION_PATH = "/api/sso/client-session"
HANDOFF_PATH = "/api/sso/session"

USER_ID = "user_42-a"
REFRESH_TOKEN = "rt.Refresh+Token/Value=1~"


def record_text(user_id=USER_ID, refresh_token=REFRESH_TOKEN, updated_at=1700000000000, v=1):
    return json.dumps({"v": v, "user_id": user_id, "refresh_token": refresh_token, "updated_at": updated_at},
                      separators=(",", ":"))


# Secrets another client may leave that are no text a record can come from: what a C writer that
# stores strlen + 1 bytes leaves, and bytes that are not UTF-8.
NOT_PLAIN_TEXT = [
    (record_text().encode() + b"\0", "ends in a NUL byte"),
    (b"bad \xff\xfe bytes", "not UTF-8"),
    (record_text().encode()[:-1] + b"\xc3}", "a record with one byte that is not UTF-8"),
]


def fnv1a_low32(data):
    h = 0xcbf29ce484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h & 0xFFFFFFFF


def signin_dir_of(env):
    """The sign-in directory the program computes from this environment."""
    if env.get("LUMOR_SIGNIN_DIR"):
        return env["LUMOR_SIGNIN_DIR"]
    base = env.get("XDG_RUNTIME_DIR") or env.get("TMPDIR", "/tmp")
    return os.path.join(base, "lumor-signin-%08x" % fnv1a_low32(env.get("HOME", "").encode()))


class MarkerReads:
    """Opens in the sign-in directory as inotify reports them: every check of the marker opens
    the directory itself, then "signed-out-at" when there is one."""

    IN_OPEN = 0x20

    def __init__(self, directory):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, directory.encode(), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            os.read(self.fd, 65536)

    def wait_for(self, wanted, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise e2e.HarnessError("no %s within %gs" % (what, timeout))
            now = time.monotonic()
            data = os.read(self.fd, 65536)
            found = False
            while data:
                _, _, _, n = struct.unpack_from("iIII", data)
                found = found or data[16:16 + n].rstrip(b"\0") == wanted
                data = data[16 + n:]
            if found:
                return now

    def wait_open(self, timeout):
        """The monotonic time of the next open of "signed-out-at"."""
        return self.wait_for(b"signed-out-at", timeout, "read of the marker")

    def wait_checks(self, count, timeout=30):
        """Waits until the directory has been opened `count` more times: as many checks, when
        nothing else opens it."""
        for _ in range(count):
            self.wait_for(b"", timeout, "check of the marker")

    def close(self):
        os.close(self.fd)


class SigninCase(e2e.TestCase):
    """What every sign-in story needs: the shared record in the keyring, the sign-in
    directory of the test's home, the marker, the device lock, the two modes."""

    needs_shell = True

    def setUp(self):
        super().setUp()
        e2e.secret_clear(SECRET_ATTRS)
        self.addCleanup(e2e.secret_clear, SECRET_ATTRS)
        self.env = dict(os.environ)
        self.env.update(self.home_env)
        self.dir = signin_dir_of(self.env)

    # keyring
    def store_record(self, text=None):
        e2e.secret_store(SECRET_ATTRS, record_text() if text is None else text)

    def stored(self):
        return e2e.secret_lookup(SECRET_ATTRS)

    def present(self):
        """Whether an entry is stored under the record's attributes, whatever its secret."""
        r = subprocess.run(["secret-tool", "search", "--all"] + [x for kv in SECRET_ATTRS.items() for x in kv],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        return b"[/" in r.stdout

    def stored_record(self):
        text = self.stored()
        return json.loads(text) if text is not None else None

    # sign-in directory
    def marker(self):
        try:
            with open(os.path.join(self.dir, "signed-out-at")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def marker_reads(self):
        """Opens in the sign-in directory from now on (see MarkerReads)."""
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        reads = MarkerReads(self.dir)
        self.addCleanup(reads.close)
        return reads

    def write_marker(self, value):
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        with open(os.path.join(self.dir, "signed-out-at"), "w") as f:
            f.write("%d\n" % value)

    def hold_lock(self):
        """Another application holds the device lock (a fresh lock file)."""
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        os.chmod(self.dir, 0o700)
        path = os.path.join(self.dir, "device.lock")
        with open(path, "w") as f:
            f.write("1\n")
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        return path

    # the program
    def run_mode(self, args, env=None, timeout=30):
        """Runs the program to its end; answers (status, stdout, stderr, seconds)."""
        t0 = time.monotonic()
        p = self.start_shell(args, env=env)
        status = p.wait(timeout)
        return status, p.stdout(), p.stderr(), time.monotonic() - t0

    def run_with_argv0(self, argv0, args=(), env=None, timeout=30):
        """Runs the program with its own path given as `argv0`."""
        full = dict(self.env)
        full.pop("LUMOR_BIN", None)
        full.update(env or {})
        r = subprocess.run(["bash", "-c", 'exec -a "$0" "$LUMOR_CLI_BIN" "$@"', argv0] + list(args),
                           env=dict(full, LUMOR_CLI_BIN=e2e.shell_binary()), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def logout_calls(self):
        return self.platform.requests(path=LOGOUT_PATH)

    def platform_calls(self):
        return [r for r in self.platform.requests() if r["path"].startswith("/api/")]


class CommandLineModes(SigninCase):
    def test_state_mode(self):
        cases = [
            # (what is stored, extra env, expected line)
            (record_text(), {}, "shared sign-in: signed in\n"),
            (None, {}, "shared sign-in: signed out\n"),
            (record_text(v=2), {}, "shared sign-in: signed out\n"),
            ("not json at all", {}, "shared sign-in: signed out\n"),
            (record_text(), e2e.dead_bus_env(), "shared sign-in: signed out\n"),
            # The modes do not look at the window program's switch.
            (record_text(), {"LUMOR_SHARED_SIGNIN": "0"}, "shared sign-in: signed in\n"),
        ]
        for stored, env, line in cases:
            with self.subTest(stored=stored, env=env):
                e2e.secret_clear(SECRET_ATTRS)
                if stored is not None:
                    self.store_record(stored)
                self.platform.reset()
                status, out, err, _ = self.run_mode([STATE], env=env)
                self.assertEqual((status, out, err), (0, line, ""))
                # A query changes nothing and calls nobody.
                self.assertEqual(self.stored(), stored)
                self.assertIsNone(self.marker())
                self.assertEqual(self.platform_calls(), [])

    def test_state_of_secrets_that_are_no_text(self):
        for stored, why in NOT_PLAIN_TEXT:
            with self.subTest(why=why):
                e2e.secret_clear(SECRET_ATTRS)
                self.store_record(stored)
                status, out, err, _ = self.run_mode([STATE])
                self.assertEqual((status, out, err), (0, "shared sign-in: signed out\n", ""))
                self.assertTrue(self.present())

    def test_signout_with_a_record(self):
        self.store_record()
        self.write_marker(1000)
        before = int(time.time() * 1000)
        status, out, err, _ = self.run_mode([SIGNOUT])
        self.assertEqual((status, out, err), (0, "shared sign-in: signed out (record removed)\n", ""))
        calls = self.logout_calls()
        self.assertEqual(len(calls), 1)
        self.assertEqual(calls[0]["method"], "POST")
        self.assertEqual(calls[0]["host"], "app.lumor.example")
        self.assertEqual(calls[0].raw_body, b'{"everywhere":true,"refreshToken":"%s"}' % REFRESH_TOKEN.encode())
        self.assertIsNone(self.stored())
        marker = self.marker()
        self.assertRegex(marker, r"^\d+\n$")
        self.assertGreaterEqual(int(marker), before)

    def test_signout_without_a_usable_record(self):
        cases = [
            # (what is stored, why it is no record)
            (None, "no entry"),
            (record_text(v=2), "v is not 1"),
            ("{\"v\":1,\"user_id\":\"a b\",\"refresh_token\":\"%s\"}" % REFRESH_TOKEN, "user id breaks a rule"),
            ("garbage", "not JSON"),
        ] + NOT_PLAIN_TEXT
        for stored, why in cases:
            with self.subTest(why=why):
                e2e.secret_clear(SECRET_ATTRS)
                if stored is not None:
                    self.store_record(stored)
                self.platform.reset()
                old = int(self.marker() or 0)
                status, out, err, _ = self.run_mode([SIGNOUT])
                self.assertEqual((status, out, err), (0, "shared sign-in: signed out (no record)\n", ""))
                self.assertEqual(self.logout_calls(), [])
                self.assertFalse(self.present())
                self.assertGreater(int(self.marker()), old)

    def test_signout_ignores_the_window_programs_switch(self):
        self.store_record()
        status, out, err, _ = self.run_mode([SIGNOUT], env={"LUMOR_SHARED_SIGNIN": "0"})
        self.assertEqual((status, out, err), (0, "shared sign-in: signed out (record removed)\n", ""))
        self.assertIsNone(self.stored())
        self.assertEqual(len(self.logout_calls()), 1)

    def test_marker_ahead_of_the_clock_still_grows(self):
        ahead = int(time.time() * 1000) + 3600 * 1000
        self.write_marker(ahead)
        status, out, _, _ = self.run_mode([SIGNOUT])
        self.assertEqual(status, 0)
        self.assertEqual(self.marker(), "%d\n" % (ahead + 1))

    def test_a_marker_that_is_no_number_counts_as_zero(self):
        for text in ("soon\n", "", "12ab\n", "99999999999999999999\n"):
            with self.subTest(text=text):
                os.makedirs(self.dir, mode=0o700, exist_ok=True)
                with open(os.path.join(self.dir, "signed-out-at"), "w") as f:
                    f.write(text)
                before = int(time.time() * 1000)
                status, _, _, _ = self.run_mode([SIGNOUT])
                after = int(time.time() * 1000)
                self.assertEqual(status, 0)
                marker = self.marker()
                self.assertRegex(marker, r"^\d+\n$")
                self.assertTrue(before <= int(marker) <= after, (before, marker, after))

    def test_signout_while_the_platform_is_unreachable_still_signs_out(self):
        cases = [
            ("connection dropped", dict(close=True)),
            ("server error", dict(status=500, body="down")),
            ("refused", dict(status=401, body="")),
        ]
        for why, answer in cases:
            with self.subTest(why=why):
                self.store_record()
                self.platform.reset()
                self.platform.script(LOGOUT_PATH, **answer)
                status, out, err, _ = self.run_mode([SIGNOUT])
                self.assertEqual((status, out, err), (0, "shared sign-in: signed out (record removed)\n", ""))
                self.assertEqual(len(self.logout_calls()), 1)
                self.assertIsNone(self.stored())

    def test_signout_with_the_store_unreachable(self):
        self.store_record()
        self.write_marker(1234)
        status, out, err, _ = self.run_mode([SIGNOUT], env=e2e.dead_bus_env())
        self.assertEqual((status, out, err), (2, "", "shared sign-in: sign-out failed (no-vault)\n"))
        self.assertEqual(self.marker(), "1234\n")
        self.assertEqual(self.logout_calls(), [])
        self.assertEqual(self.stored(), record_text())

    def test_signout_while_another_application_holds_the_lock(self):
        self.store_record()
        self.write_marker(1234)
        self.hold_lock()
        status, out, err, took = self.run_mode([SIGNOUT])
        self.assertEqual((status, out, err), (2, "", "shared sign-in: sign-out failed (busy)\n"))
        # It waited for the lock before giving up.
        self.assertGreaterEqual(took, 2.9)
        self.assertEqual(self.marker(), "1234\n")
        self.assertEqual(self.stored(), record_text())
        self.assertEqual(self.logout_calls(), [])

    def test_a_lock_directory_that_is_not_private_is_busy(self):
        # A symbolic link in the place of the sign-in directory is never written through.
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere)
        os.makedirs(os.path.dirname(self.dir), exist_ok=True)
        os.symlink(elsewhere, self.dir)
        self.store_record()
        status, out, err, _ = self.run_mode([SIGNOUT])
        self.assertEqual((status, out, err), (2, "", "shared sign-in: sign-out failed (busy)\n"))
        self.assertEqual(os.listdir(elsewhere), [])
        self.assertEqual(self.stored(), record_text())

    def test_switch_choice_and_position(self):
        address = e2e.PLATFORM_ORIGIN + "/app/corvanta?x=1"
        cases = [
            # (arguments, expected status, expected stdout, record left)
            ([SIGNOUT, STATE], 0, "shared sign-in: signed in\n", True),
            ([STATE, SIGNOUT, STATE], 0, "shared sign-in: signed in\n", True),
            ([address, SIGNOUT], 0, "shared sign-in: signed out (record removed)\n", False),
            (["--other", SIGNOUT, SIGNOUT], 0, "shared sign-in: signed out (record removed)\n", False),
            (["x", "y", STATE], 0, "shared sign-in: signed in\n", True),
        ]
        for args, status, out, left in cases:
            with self.subTest(args=args):
                e2e.secret_clear(SECRET_ATTRS)
                self.store_record()
                self.platform.reset()
                got = self.run_mode(args)
                self.assertEqual(got[:3], (status, out, ""))
                self.assertEqual(self.stored() is not None, left)
                self.assertEqual(len(self.logout_calls()), 0 if left else 1)

    def test_the_program_path_itself_counts(self):
        self.store_record()
        self.assertEqual(self.run_with_argv0(STATE), (0, "shared sign-in: signed in\n", ""))
        self.assertEqual(self.run_with_argv0(SIGNOUT), (0, "shared sign-in: signed out (record removed)\n", ""))
        self.assertIsNone(self.stored())

    def test_the_modes_open_no_window_and_run_no_desktop(self):
        self.store_record()
        # A display that cannot be opened is no obstacle: the window system is never touched.
        status, out, err, _ = self.run_mode([e2e.START_ADDRESS, STATE], env={"DISPLAY": ":4242"})
        self.assertEqual((status, out, err), (0, "shared sign-in: signed in\n", ""))
        # No page was asked for: the desktop never started.
        self.assertEqual(self.platform.requests(path="/app/corvanta"), [])

    def test_an_argument_that_is_not_utf8_stops_before_any_mode(self):
        self.store_record()
        for args in ([b"\xff", SIGNOUT], [SIGNOUT, b"caf\xe9"], [b"\xc0\xaf" + STATE.encode()]):
            with self.subTest(args=args):
                status, out, err, _ = self.run_mode(args)
                self.assertEqual((status, out), (101, ""))
                self.assertNotIn("shared sign-in", err)
                self.assertEqual(self.stored(), record_text())
                self.assertIsNone(self.marker())

    def test_an_argument_that_only_contains_a_switch_starts_the_desktop(self):
        for arg in [SIGNOUT + "=x", STATE + "=1", STATE + " ", " " + SIGNOUT]:
            with self.subTest(arg=arg):
                e2e.secret_clear(SECRET_ATTRS)
                self.store_record()
                self.platform.reset()
                shell = self.start_shell([arg], env={"LUMOR_SHARED_SIGNIN": "0"})
                # The desktop starts on the built-in address: such a text is no start address.
                page = self.platform.wait_page(prefix=e2e.PLATFORM_ORIGIN + "/app/corvanta")
                self.assertEqual(page["href"], e2e.START_ADDRESS)
                self.assertTrue(shell.running())
                self.assertEqual(shell.stdout(), "")
                self.assertEqual(self.stored(), record_text())
                shell.terminate()


if __name__ == "__main__":
    e2e.main()
