"""The end-to-end world itself: names, trust, the stand-in platform's scripting
and recording, the page driver, the keyring and the X server work as every
other story expects."""
import json
import os
import socket
import ssl
import subprocess
import sys
import time
import unittest
import urllib.request

import lumor_e2e as e2e

PROBE = os.environ.get("LUMOR_E2E_PROBE")


class NetworkAndTrust(e2e.TestCase):
    def test_every_platform_host_is_served_and_trusted(self):
        self.assertIn("app.lumor.example", e2e.HOSTS)
        for host in e2e.HOSTS:
            with self.subTest(host=host):
                self.assertEqual(socket.gethostbyname(host), "127.0.0.1")
                # The system bundle is the test CA: no -k, no --cacert.
                out = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}",
                                      "https://%s/e2e/driven.html" % host],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
                self.assertEqual((out.returncode, out.stdout), (0, "200"), out.stderr)
                ctx = ssl.create_default_context()
                with urllib.request.urlopen("https://%s/e2e/driven.html" % host, context=ctx, timeout=20) as r:
                    self.assertIn(b"driver.js", r.read())

    def test_leaf_covers_wildcards_and_plain_http_is_served(self):
        ctx = ssl.create_default_context()
        with socket.create_connection(("127.0.0.1", 443), timeout=10) as raw:
            with ctx.wrap_socket(raw, server_hostname="anything.app.lumor.example") as tls:
                cert = tls.getpeercert()
        issuer = dict(x[0] for x in cert["issuer"])
        self.assertEqual(issuer["commonName"], "Lumor e2e test CA")
        sans = {v for k, v in cert["subjectAltName"]}
        self.assertTrue({"*.lumor.example", "*.app.lumor.example", "*.other.example"} <= sans)
        status, _, body = e2e.fetch("http://app.lumor.example/e2e/driven.html")
        self.assertEqual(status, 200)
        req = self.platform.wait_request(path="/e2e/driven.html", scheme="http")
        self.assertEqual(req["host"], "app.lumor.example")

    def test_no_name_outside_the_platform_resolves(self):
        t0 = time.monotonic()
        with self.assertRaises(socket.gaierror):
            socket.getaddrinfo("example.com", 443)
        self.assertLess(time.monotonic() - t0, 5)


class ScriptsAndRecords(e2e.TestCase):
    def test_scripted_answers_in_order_then_static(self):
        p = self.platform
        p.script("/e2e/driven.html", status=503, body="first", headers=[["X-A", "1"], ["X-A", "2"]])
        p.script("/e2e/driven.html", status=201, body="second", times=2)
        seen = [e2e.fetch("https://app.lumor.example/e2e/driven.html")[::2] for _ in range(4)]
        self.assertEqual(seen[:3], [(503, b"first"), (201, b"second"), (201, b"second")])
        self.assertEqual(seen[3][0], 200)
        self.assertEqual(p.scripts(), [])

    def test_script_filters_and_forms(self):
        p = self.platform
        cases = [
            # (script options, request (method, url), expected status, expected body or None)
            (dict(host="api.lumor.example", status=202, body="api"),
             ("GET", "https://api.lumor.example/x"), 202, b"api"),
            (dict(method="POST", status=204, body=""), ("POST", "https://app.lumor.example/x"), 204, b""),
            (dict(query="a=1", status=200, body={"j": 1}), ("GET", "https://app.lumor.example/x?a=1"),
             200, b'{"j": 1}'),
            (dict(scheme="http", status=418, body="plain"), ("GET", "http://app.lumor.example/x"), 418, b"plain"),
            (dict(redirect="https://other.example/e2e/driven.html"), ("GET", "https://app.lumor.example/x"),
             200, None),
            (dict(file="e2e/driven.html", isolated=True), ("GET", "https://app.lumor.example/x"), 200, None),
        ]
        for opts, (method, url), status, body in cases:
            with self.subTest(opts=opts):
                p.clear_scripts()
                p.script("/x", **opts)
                # A request the filter does not match falls through to the files (404).
                other = "https://app.lumor.example/x?b=2" if "query" in opts else (
                    "https://other.example/x" if "host" in opts else None)
                if other:
                    self.assertEqual(e2e.fetch(other)[0], 404)
                got_status, headers, got_body = e2e.fetch(url, method=method, body=b"" if method == "POST" else None)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)
                if "redirect" in opts:
                    self.assertIn(b"driver.js", got_body)
                if opts.get("isolated"):
                    self.assertEqual(headers.get("Cross-Origin-Opener-Policy"), "same-origin")
                    self.assertEqual(headers.get("Cross-Origin-Embedder-Policy"), "require-corp")
                    self.assertIn(b"driver.js", got_body)

    def test_delay_stall_and_close(self):
        p = self.platform
        p.script("/slow", delay=0.6, body="late")
        t0 = time.monotonic()
        self.assertEqual(e2e.fetch("https://app.lumor.example/slow")[2], b"late")
        self.assertGreaterEqual(time.monotonic() - t0, 0.6)

        p.script("/stall", body="x" * 100, stall_after=10, stall_seconds=0.3, stall_then="close")
        out = subprocess.run(["curl", "-sS", "https://app.lumor.example/stall"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=20)
        self.assertNotEqual(out.returncode, 0)
        self.assertEqual(out.stdout, b"x" * 10)

        p.script("/stall2", body="abcdef", stall_after=3, stall_seconds=0.2, stall_then="continue")
        self.assertEqual(e2e.fetch("https://app.lumor.example/stall2")[2], b"abcdef")

        p.script("/drop", close=True)
        out = subprocess.run(["curl", "-sS", "https://app.lumor.example/drop"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(out.returncode, 52, out.stderr)  # empty reply from server

    def test_requests_are_recorded_with_raw_bodies(self):
        p = self.platform
        since = p.seq()
        raw = bytes(range(256))
        e2e.fetch("https://api.lumor.example/rec?x=1&y=%20", method="POST", body=raw,
                  headers={"X-Test": "yes", "Content-Type": "application/octet-stream"})
        r = p.wait_request(path="/rec", since=since)
        self.assertEqual((r["method"], r["host"], r["scheme"], r["query"]), ("POST", "api.lumor.example",
                                                                            "https", "x=1&y=%20"))
        self.assertEqual(r.params, {"x": "1", "y": " "})
        self.assertEqual(r.header("x-test"), "yes")
        self.assertEqual(r.raw_body, raw)
        self.assertEqual(p.requests(path="/rec", since=r["seq"]), [])

    def test_reports_and_cors(self):
        status, headers, _ = e2e.fetch("https://other.example/__e2e/report", method="OPTIONS",
                                       headers={"Origin": "https://app.lumor.example",
                                                "Access-Control-Request-Method": "POST"})
        self.assertEqual(status, 204)
        self.assertEqual(headers["Access-Control-Allow-Origin"], "*")
        e2e.fetch("https://other.example/__e2e/report", method="POST",
                  body=json.dumps({"key": "k1", "n": 1}), headers={"Origin": "https://app.lumor.example"})
        rep = self.platform.wait_reports("k1")[0]
        self.assertEqual((rep["data"]["n"], rep["origin"], rep["host"]), (1, "https://app.lumor.example",
                                                                          "other.example"))
        status, _, _ = e2e.fetch("https://other.example/__e2e/report", method="POST", body="[]")
        self.assertEqual(status, 400)
        with self.assertRaises(e2e.HarnessError):
            self.platform.wait_report("never", timeout=0.3)


class Keyring(e2e.TestCase):
    def test_store_lookup_clear_and_lock(self):
        attrs = {"service": "e2e.selfcheck", "account": "a1"}
        self.assertIsNone(e2e.secret_lookup(attrs))
        e2e.secret_store(attrs, "s3cret")
        self.assertEqual(e2e.secret_lookup(attrs), "s3cret")
        e2e.secret_clear(attrs)
        self.assertIsNone(e2e.secret_lookup(attrs))
        e2e.secret_store(attrs, "again")
        e2e.keyring_lock()
        # A locked collection answers nothing and refuses new items (no prompt: no DISPLAY on the bus).
        self.assertIsNone(e2e.secret_lookup(attrs))
        with self.assertRaises(e2e.HarnessError):
            e2e.secret_store({"service": "e2e.selfcheck", "account": "a2"}, "x")


class Display(e2e.TestCase):
    def test_xvfb_and_window_manager(self):
        self.assertTrue(os.environ.get("DISPLAY"))
        self.assertEqual(e2e.screen_size(), (1920, 1080))
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], stdout=subprocess.PIPE, text=True)
        self.assertIn("window id", out.stdout)
        png = e2e.screenshot(os.path.join(self.tmp, "root.png"))
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class WebKitInTheWorld(e2e.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        e2e.require_file(PROBE, "the WebKit probe (LUMOR_E2E_PROBE)")

    def probe(self, url, *extra):
        return self.start([PROBE, "--stay", "--timeout", "60"] + list(extra) + [url], name="webkit_probe")

    def test_page_driver_top_foreign_and_sandboxed_frames(self):
        proc = self.probe("https://app.lumor.example/e2e/frames.html")
        top = self.platform.wait_page(prefix="https://app.lumor.example/e2e/frames.html")
        self.assertEqual(top.eval("return location.host"), "app.lumor.example")
        self.assertEqual(top.eval("await new Promise(r => setTimeout(r, 10)); return {a: [1, 'b']}"),
                         {"a": [1, "b"]})
        with self.assertRaises(e2e.EvalError) as err:
            top.eval("throw new TypeError('boom')")
        self.assertEqual(str(err.exception), "TypeError: boom")
        foreign = self.platform.wait_page(prefix="https://other.example/e2e/driven.html", frame="sub")
        self.assertEqual((foreign["origin"], foreign["top"]), ("https://other.example", False))
        self.assertEqual(foreign.eval("return document.title"), "driven")
        sandboxed = self.platform.wait_page(predicate=lambda p: "frame=sandboxed" in p["href"], frame="sub")
        self.assertEqual(sandboxed["origin"], "null")
        self.assertEqual(sandboxed.eval("return self.origin"), "null")
        # The window is on the display, managed, with the probe's pid.
        win = e2e.wait_window(pid=proc.pid)
        self.assertEqual(win.title(), "webkit probe")
        self.assertGreater(win.size()[0], 0)
        self.assertIn("loaded https://app.lumor.example/e2e/frames.html", proc.stdout())

    def test_cross_origin_isolation_on_request(self):
        self.platform.script("/iso", file="e2e/driven.html", isolated=True, times=0)
        self.probe("https://app.lumor.example/iso")
        page = self.platform.wait_page(prefix="https://app.lumor.example/iso")
        self.assertIs(page.eval("return self.crossOriginIsolated"), True)

    def test_webkit_refuses_a_certificate_for_another_name(self):
        # The leaf names 127.0.0.1 but not 127.0.0.2: WebKit must refuse it there.
        proc = self.start([PROBE, "--timeout", "30", "https://127.0.0.2/"], name="webkit_probe")
        self.assertEqual(proc.wait(40), 1)
        self.assertIn("failed tls-error", proc.stdout())


class StoryRunner(e2e.TestCase):
    """What the story runner makes of a story that skips or runs nothing."""

    def run_story(self, body, *args, env=None):
        path = os.path.join(self.tmp, "story_%d.py" % len(os.listdir(self.tmp)))
        with open(path, "w") as f:
            f.write("import unittest\nimport lumor_e2e as e2e\n\n%s\n\nif __name__ == '__main__':\n"
                    "    e2e.main()\n" % body)
        proc = self.start([sys.executable, path] + list(args), env=env, name="story")
        code = proc.wait(60)
        return code, proc.stderr()

    def test_a_skip_anywhere_fails_the_run_with_its_reason(self):
        cases = [
            ("in a test", "class S(e2e.TestCase):\n    def test_a(self):\n        self.skipTest('no A here')\n"
                          "    def test_b(self):\n        pass\n", "no A here"),
            ("by a decorator", "class S(e2e.TestCase):\n    @unittest.skip('decorated away')\n"
                               "    def test_a(self):\n        pass\n", "decorated away"),
            ("in a subtest", "class S(e2e.TestCase):\n    def test_a(self):\n        for i in range(2):\n"
                             "            with self.subTest(i=i):\n                self.skipTest('sub %d' % i)\n",
             "sub 1"),
            ("for the class", "class S(e2e.TestCase):\n    @classmethod\n    def setUpClass(cls):\n"
                              "        raise unittest.SkipTest('no world')\n    def test_a(self):\n        pass\n",
             "no world"),
            ("a shell that is not there", "class S(e2e.TestCase):\n    needs_shell = True\n"
                                          "    def test_a(self):\n        pass\n", e2e.NO_SHELL),
        ]
        for what, body, reason in cases:
            with self.subTest(what):
                code, err = self.run_story(body, env={"LUMOR_BIN": ""} if "shell" in what else None)
                self.assertEqual(code, 1, err)
                self.assertIn(reason, err)
                self.assertNotIn("skipped=", err)
        # A story that passes still passes, and a class named on the command line runs alone.
        code, err = self.run_story("class A(e2e.TestCase):\n    def test_a(self):\n        pass\n"
                                   "class B(e2e.TestCase):\n    def test_b(self):\n        self.fail('B ran')\n", "A")
        self.assertEqual(code, 0, err)
        self.assertIn("Ran 1 test", err)

    def test_a_run_of_no_test_fails(self):
        code, err = self.run_story("class S(e2e.TestCase):\n    pass\n")
        self.assertEqual(code, 1, err)
        self.assertIn("no test ran", err)


class ShellLoadsThePanel(e2e.TestCase):
    needs_shell = True

    def test_panel_page_of_the_stand_in_loads(self):
        shell = self.start_shell()
        loaded = self.platform.wait_report("panel.loaded", timeout=60)
        self.assertEqual(loaded["href"], e2e.START_ADDRESS)
        self.assertTrue(loaded["top"])
        win = self.main_window(shell)
        self.assertTrue(win.title())
        self.assertTrue(shell.running())


if __name__ == "__main__":
    e2e.main()
