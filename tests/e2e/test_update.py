#!/usr/bin/env python3
"""Installer hand-over from a real page through the command road: a page names an installer, sends
it in base64 chunks while every listener of every page sees the progress, and asks for the install;
the shell verifies the file on disk against the publisher's key, starts it by its kind and ends.
Whatever fails verification or sits in an unsafe download folder is refused and nothing starts."""
import base64
import json
import os
import shutil
import stat
import subprocess
import tempfile
import time

import lumor_e2e as e2e

PAGE = e2e.PLATFORM_ORIGIN + "/update/index.html"
TEST_KEY = os.environ.get("LUMOR_TEST_INSTALLER_KEY") or ""
NOT_PRIVATE = "download directory is not private to the user"
FAILED_VERIFICATION = "installer failed verification"


def public_key_of(pem):
    der = subprocess.run(["openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    return base64.b64encode(der[-32:]).decode()


def built_key():
    """The installer key compiled into the shell under test ("" when none)."""
    cache = os.path.join(os.environ.get("LUMOR_BUILD_DIR", ""), "CMakeCache.txt")
    try:
        with open(cache) as f:
            for line in f:
                if line.startswith("LUMOR_INSTALLER_PUBLIC_KEY:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def new_key(folder):
    pem = os.path.join(folder, "other-publisher.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", pem], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pem


def sign(pem, data, folder):
    """base64 of the Ed25519 signature of `data`, made the way a publisher makes it."""
    with tempfile.NamedTemporaryFile(dir=folder, delete=False) as f:
        f.write(data)
    sig = f.name + ".sig"
    subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", pem, "-in", f.name, "-out", sig],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(sig, "rb") as s:
        return base64.b64encode(s.read()).decode()


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


NO_KEY_SHELL = os.path.join(os.environ.get("LUMOR_BUILD_DIR", ""), "tests", "lumor-corvanta-nokey")


class UpdateStory(e2e.TestCase):
    needs_shell = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The stories sign installers with the test key the shell under test was built with.
        if not TEST_KEY or not os.path.isfile(TEST_KEY):
            raise e2e.HarnessError("no test installer key (LUMOR_TEST_INSTALLER_KEY=%r): run the tests "
                                   "through scripts/test, which makes one and builds with it" % TEST_KEY)
        if public_key_of(TEST_KEY) != built_key():
            raise e2e.HarnessError("the shell under test was not built with the test installer key %s: "
                                   "configure its tree through scripts/test" % TEST_KEY)
        e2e.require_file(NO_KEY_SHELL, "the shell without an installer key")

    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        self.xdg_log = os.path.join(self.tmp, "xdg-open.log")
        # A stand-in xdg-open, first in PATH, that only records what it was handed.
        self.write_program(os.path.join(self.bin, "xdg-open"),
                           "#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % self.xdg_log)
        self.download_dir = os.path.join(self.home_env["TMPDIR"], "lumor-update")

    @staticmethod
    def write_program(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def open_page(self, binary=None):
        env = {"PATH": self.bin + os.pathsep + os.environ.get("PATH", ""), "LUMOR_SHARED_SIGNIN": "0"}
        if binary:
            shell = e2e.start_shell([PAGE], env=env, home_env=self.home_env, log_dir=self.tmp, binary=binary)
            self.processes.append(shell)
        else:
            shell = self.start_shell([PAGE], env=env)
        page = self.platform.wait_page(prefix=PAGE)
        page.eval("await window.__listening; return true")
        return shell, page

    def call(self, page, cmd, args=None):
        return page.eval("return await window.__call(%s, %s)" % (json.dumps(cmd), json.dumps(
            {} if args is None else args)))

    def answer(self, page, cmd, args=None):
        r = self.call(page, cmd, args)
        self.assertTrue(r["ok"], "%s refused: %r" % (cmd, r.get("error")))
        return r["value"]

    def refusal(self, page, cmd, args=None):
        r = self.call(page, cmd, args)
        self.assertFalse(r["ok"], "%s answered %r" % (cmd, r.get("value")))
        return r["error"]

    def hand_over(self, page, name, data, signature=None, chunk=4096):
        args = {"filename": name, "total": len(data)}
        if signature is not None:
            args["signature"] = signature
        path = self.answer(page, "lumor_update_begin", args)
        for i in range(0, len(data), chunk):
            self.answer(page, "lumor_update_chunk", {"data": base64.b64encode(data[i:i + chunk]).decode()})
        return path

    def xdg_calls(self):
        return read_text(self.xdg_log).splitlines()

    def test_each_refusal_before_and_at_begin_has_its_text(self):
        shell, main = self.open_page()
        # Before any begin.
        self.assertEqual(self.refusal(main, "lumor_update_chunk", {"data": "YW!j"}), "bad base64")
        self.assertEqual(self.refusal(main, "lumor_update_chunk", {"data": "YWJj"}), "no download in progress")
        self.assertEqual(self.refusal(main, "lumor_update_install"), "no download in progress")

        begin_refusals = [
            ({"filename": "setup/"}, "bad installer name"),
            ({"filename": "...."}, "bad installer name"),
            ({"filename": "a" * 125 + ".deb"}, "bad installer name"),
            ({"filename": ".exe"}, "unsupported installer kind"),
            ({"filename": "setup.zip"}, "unsupported installer kind"),
        ]
        for args, text in begin_refusals:
            with self.subTest(args=args):
                self.assertEqual(self.refusal(main, "lumor_update_begin", args), text)
        argument_refusals = [
            ({}, "filename"),
            ({"filename": 7}, "filename"),
            ({"filename": "x.deb", "total": -1}, "total"),
            ({"filename": "x.deb", "total": 1.5}, "total"),
            ({"filename": "x.deb", "total": "9"}, "total"),
            ({"filename": "x.deb", "signature": 5}, "signature"),
            ({"filename": "x.deb", "signature": "AAAA"}, "signature"),
            ({"filename": "x.deb", "signature": "A-" * 43}, "signature"),
        ]
        for args, key in argument_refusals:
            with self.subTest(args=args):
                text = self.refusal(main, "lumor_update_begin", args)
                self.assertTrue(text.startswith("invalid args `%s` for command `lumor_update_begin`: " % key), text)
        self.assertFalse(os.path.exists(os.path.join(self.download_dir, "x.deb")))
        self.assertEqual(self.xdg_calls(), [])
        self.assertTrue(shell.running())

    def test_progress_reaches_every_listener_of_every_window_in_order(self):
        shell, main = self.open_page()
        # A second window with its own listeners.
        self.assertIsNone(self.answer(main, "lumor_open_window",
                                      {"url": PAGE + "?w=2", "label": "lumor-tolvane-update"}))
        other = self.platform.wait_page(prefix=PAGE + "?w=2")
        other.eval("await window.__listening; return true")

        path = self.answer(main, "lumor_update_begin", {"filename": "C:\\dl\\Lumor Setup (2).deb", "total": 9})
        self.assertEqual(path, os.path.join(self.download_dir, "LumorSetup2.deb"))
        self.assertEqual(stat.S_IMODE(os.stat(self.download_dir).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        received = [self.answer(main, "lumor_update_chunk", {"data": d})
                    for d in ("YWJj", "ZG\nVm", "Z2hp=not base64 -_", "")]
        self.assertEqual(received, [3, 6, 9, 9])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"abcdefghi")
        expected = [{"received": 3, "total": 9, "percent": 33}, {"received": 6, "total": 9, "percent": 67},
                    {"received": 9, "total": 9, "percent": 100}, {"received": 9, "total": 9, "percent": 100}]
        for page in (main, other):
            for listener in ("__progressA", "__progressB"):
                e2e.wait_until(lambda: len(page.eval("return window.%s" % listener)) >= 4, timeout=10,
                               what="four progress events in %s" % listener)
                self.assertEqual(page.eval("return window.%s" % listener), expected)
                self.assertEqual(page.eval("return JSON.stringify(window.%s[0])" % listener),
                                 '{"received":3,"total":9,"percent":33}')
        self.assertEqual(self.xdg_calls(), [])
        self.assertTrue(shell.running())

    def test_install_refuses_each_unfinished_download_with_its_text(self):
        shell, main = self.open_page()
        # Complete but unsigned.
        self.hand_over(main, "done.deb", b"abcdefghi")
        self.assertEqual(self.refusal(main, "lumor_update_install"), FAILED_VERIFICATION)
        # A begin with no chunk, then one that announced more than came.
        self.answer(main, "lumor_update_begin", {"filename": "empty.deb"})
        self.assertEqual(self.refusal(main, "lumor_update_install"), "incomplete download")
        self.answer(main, "lumor_update_begin", {"filename": "short.deb", "total": 10})
        self.answer(main, "lumor_update_chunk", {"data": "YWJj"})
        self.assertEqual(self.refusal(main, "lumor_update_install"), "size mismatch")
        # Not announced (missing, null or 0): every event says -1 and install skips the size test,
        # so the unsigned file gets as far as verification.
        for announced in ({}, {"total": None}, {"total": 0}):
            with self.subTest(announced=announced):
                since = len(main.eval("return window.__progressA"))
                self.answer(main, "lumor_update_begin", dict(announced, filename="open.deb"))
                for _ in range(2):
                    self.answer(main, "lumor_update_chunk", {"data": "YWJj"})
                e2e.wait_until(lambda: len(main.eval("return window.__progressA")) >= since + 2, timeout=10)
                self.assertEqual(main.eval("return window.__progressA")[since:],
                                 [{"received": 3, "total": 0, "percent": -1},
                                  {"received": 6, "total": 0, "percent": -1}])
                self.assertEqual(self.refusal(main, "lumor_update_install"), FAILED_VERIFICATION)

        # The file is never made again by a chunk: one that has vanished is the system's error.
        os.unlink(os.path.join(self.download_dir, "open.deb"))
        text = self.refusal(main, "lumor_update_chunk", {"data": "YWJj"})
        self.assertEqual(text, "No such file or directory (os error 2)")
        self.assertFalse(os.path.exists(os.path.join(self.download_dir, "open.deb")))

        self.assertEqual(self.xdg_calls(), [])
        self.assertTrue(shell.running())

    def test_nothing_that_fails_verification_is_started(self):
        shell, page = self.open_page()
        data = b"#!/bin/sh\necho installer\n" * 40
        other_publisher = new_key(self.tmp)
        cases = [("no signature", None), ("another publisher's signature", sign(other_publisher, data, self.tmp)),
                 ("a signature of other bytes", sign(other_publisher, data + b"x", self.tmp))]
        for what, signature in cases:
            with self.subTest(what):
                self.hand_over(page, "lumor-2.0.deb", data, signature)
                self.assertEqual(self.refusal(page, "lumor_update_install"), FAILED_VERIFICATION)
        with self.subTest("changed on disk after the last chunk"):
            path = self.hand_over(page, "lumor-2.0.deb", data, sign(TEST_KEY, data, self.tmp))
            with open(path, "r+b") as f:
                f.write(b"#!/bin/sh\necho IMPOSTOR\n")
            self.assertEqual(os.path.getsize(path), len(data))
            self.assertEqual(self.refusal(page, "lumor_update_install"), FAILED_VERIFICATION)
        self.assertEqual(self.xdg_calls(), [])
        self.assertFalse(os.path.exists(os.path.join(self.download_dir, "verified", "lumor-2.0.deb")))
        time.sleep(1.5)   # well past the 900 ms after which a successful install would have ended it
        self.assertTrue(shell.running())

    def test_a_build_without_a_key_starts_nothing_however_it_is_signed(self):
        shell, page = self.open_page(NO_KEY_SHELL)
        log = os.path.join(self.tmp, "installer.log")
        data = ("#!/bin/sh\necho started >> '%s'\n" % log).encode()
        keys = [new_key(self.tmp), TEST_KEY]
        for pem in keys:
            for name in ("Lumor-corvanta-1.1.0.AppImage", "lumor_1.1.0_amd64.deb"):
                with self.subTest(key=os.path.basename(pem), name=name):
                    self.hand_over(page, name, data, sign(pem, data, self.tmp))
                    self.assertEqual(self.refusal(page, "lumor_update_install"), FAILED_VERIFICATION)
        time.sleep(1.5)
        self.assertTrue(shell.running())
        self.assertEqual(self.xdg_calls(), [])
        self.assertFalse(os.path.exists(log))

    def test_signed_deb_is_handed_to_xdg_open_and_the_shell_ends_with_0(self):
        shell, page = self.open_page()
        data = bytes(range(256)) * 300
        self.hand_over(page, "Lumor-corvanta_1.1.0_amd64.deb", data, sign(TEST_KEY, data, self.tmp))
        asked = time.monotonic()
        started = self.answer(page, "lumor_update_install")
        code = shell.wait(20)
        ended = time.monotonic()
        self.assertEqual(code, 0)
        self.assertGreaterEqual(ended - asked, 0.9)
        self.assertEqual(self.xdg_calls(), [started])
        self.assertTrue(os.path.isabs(started))
        self.assertTrue(started.endswith("/Lumor-corvanta_1.1.0_amd64.deb"), started)
        with open(started, "rb") as f:
            self.assertEqual(f.read(), data)

    def test_signed_appimage_runs_with_mode_0755_and_the_shell_ends_with_0(self):
        shell, page = self.open_page()
        log = os.path.join(self.tmp, "installer.log")
        data = ("#!/bin/sh\n{ echo \"started $0\"; echo \"args $#\"; stat -c 'mode %%a' \"$0\"; } >> '%s'\n"
                % log).encode()
        self.hand_over(page, "Lumor-corvanta-1.1.0.AppImage", data, sign(TEST_KEY, data, self.tmp))
        started = self.answer(page, "lumor_update_install")
        self.assertEqual(shell.wait(20), 0)
        e2e.wait_until(lambda: "mode" in read_text(log), timeout=10, what="the installer's own record")
        self.assertEqual(read_text(log).splitlines(), ["started " + started, "args 0", "mode 755"])
        self.assertEqual(self.xdg_calls(), [])

    def test_installer_that_cannot_start_is_reported_and_the_shell_stays(self):
        shell, page = self.open_page()
        # An ".exe" is started as it is; here that is a file without execute permission.
        data = b"MZ" + bytes(200)
        self.hand_over(page, "Setup-2.0.EXE", data, sign(TEST_KEY, data, self.tmp))
        text = self.refusal(page, "lumor_update_install")
        self.assertTrue(text.startswith("Failed to start installer: ") and text.endswith(" (os error 13)"), text)
        time.sleep(1.5)
        self.assertTrue(shell.running())

    def test_unsafe_download_folder_is_refused_and_nothing_is_written_through_it(self):
        shell, page = self.open_page()
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere)
        begin = {"filename": "x.deb"}

        os.symlink(elsewhere, self.download_dir)
        self.assertEqual(self.refusal(page, "lumor_update_begin", begin), NOT_PRIVATE)
        self.assertEqual(os.listdir(elsewhere), [])
        os.unlink(self.download_dir)

        # Another user's folder at the name: this user's own folder beside it, theirs untouched.
        os.mkdir(self.download_dir, 0o700)
        os.chown(self.download_dir, 4242, 4242)
        own = "%s-%d" % (self.download_dir, os.geteuid())
        self.assertEqual(self.answer(page, "lumor_update_begin", begin), os.path.join(own, "x.deb"))
        self.assertEqual(os.listdir(self.download_dir), [])
        self.assertEqual(os.stat(own).st_mode & 0o7777, 0o700)
        shutil.rmtree(own)
        os.chown(self.download_dir, os.geteuid(), os.getegid())

        for mode in (0o770, 0o703):
            os.chmod(self.download_dir, mode)
            self.assertEqual(self.refusal(page, "lumor_update_begin", begin), NOT_PRIVATE)
            self.assertEqual(os.listdir(self.download_dir), [])
        os.chmod(self.download_dir, 0o700)

        # A link planted in place of the file is not followed.
        target = os.path.join(elsewhere, "target")
        with open(target, "wb") as f:
            f.write(b"keep")
        os.symlink(target, os.path.join(self.download_dir, "x.deb"))
        text = self.refusal(page, "lumor_update_begin", begin)
        self.assertTrue(text.endswith("(os error 40)"), text)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"keep")

        self.assertTrue(self.answer(page, "lumor_update_begin", {"filename": "y.deb"}).endswith("/y.deb"))
        self.assertTrue(shell.running())


if __name__ == "__main__":
    e2e.main()
