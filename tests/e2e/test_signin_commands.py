#!/usr/bin/env python3
"""The platform's page in the main window shares its sign-in: it asks whether a
shared sign-in is stored, mints one from its access token, adopts one from a
ticket, and signs out everywhere, here also dropping this window's cookies. Off
the own page the page-bound commands answer "no"."""
import json
import os
import time

import lumor_e2e as e2e
from test_signin_cli import (LOGOUT_PATH, NOT_PLAIN_TEXT, REFRESH_TOKEN, SECRET_ATTRS, SESSION_PATH, TICKET_PATH,
                             SigninCase, record_text)

OTHER_PAGE = "https://api.lumor.example/e2e/driven.html"
TICKET = "one-time-ticket-0123456789"
SESSION = {"user": {"id": "minted_user-7"}, "token": "session-access", "refreshToken": "minted.Refresh/Token+1="}
LOG = "[lumor-signin] "

CALL_JS = """
const shell = window.__LUMOR_SHELL__;
try {
  return {ok: true, value: await shell.core.invoke(%s, %s)};
} catch (e) {
  return {ok: false, error: (e && e.message !== undefined) ? e.message : String(e)};
}
"""


REPORTED_CALL_JS = """
const shell = window.__LUMOR_SHELL__;
shell.core.invoke(%s, %s).then(
  (value) => window.__e2e.report(%s, {ok: true, value: value}),
  (e) => window.__e2e.report(%s, {ok: false, error: (e && e.message !== undefined) ? e.message : String(e)}));
return true;
"""


class CommandsCase(SigninCase):
    def open_panel(self, args=(), env=None):
        """Starts the shell; answers it and the panel page in its main window."""
        since = self.platform.seq()
        shell = self.start_shell(list(args), env=env)
        page = self.platform.wait_page(prefix=e2e.PLATFORM_ORIGIN + "/app/corvanta", since=since)
        return shell, page

    def call(self, page, command, args=None):
        """The command's answer as {"ok": True, "value"} or {"ok": False, "error"}."""
        return page.eval(CALL_JS % (json.dumps(command), json.dumps(args or {})), timeout=40)

    def call_leaving(self, page, command, args=None):
        """The answer of a command after which the page may go away before the test reads it."""
        key = "answer.%s.%d" % (command, self.platform.seq())
        since = self.platform.seq()
        try:
            page.eval(REPORTED_CALL_JS % (json.dumps(command), json.dumps(args or {}), json.dumps(key), json.dumps(key)))
        except e2e.HarnessError:
            # The command may send the page away before the eval's own answer is out (at once when
            # shared sign-in is off); the command's answer comes by the report, which outlives it.
            pass
        data = self.platform.wait_report(key, timeout=40, since=since)
        return {k: data[k] for k in ("ok", "value", "error") if k in data}

    def assert_answer_or_page_gone(self, answer, value):
        """The answer of a command that itself sends its page away: `value`, or no answer when
        the navigation it started cut the answer's way back (the page is gone by then)."""
        if answer.get("ok") is False and answer.get("error", "").startswith("invoke: the shell did not answer"):
            return
        self.assertEqual(answer, self.ok(value))

    def ok(self, value):
        return {"ok": True, "value": value}

    def refused(self, code):
        return {"ok": False, "error": code}

    def other_page(self, page):
        """Sends the main window to a granted platform host that is not the own page."""
        since = self.platform.seq()
        # Later than the eval's own answer, so that the driver can still send it.
        page.eval("setTimeout(() => { location.href = %s; }, 300); return true" % json.dumps(OTHER_PAGE))
        return self.platform.wait_page(prefix=OTHER_PAGE, since=since)

    def log_lines(self, shell):
        return [l[len(LOG):] for l in shell.stderr().splitlines() if l.startswith(LOG)]

    def wait_log(self, shell, line, timeout=20):
        return e2e.wait_until(lambda: line in self.log_lines(shell), timeout, what="log line %r" % line)


class SigninState(CommandsCase):
    def test_state_on_the_own_page(self):
        shell, page = self.open_panel()
        cases = [
            (record_text(), True),
            (None, False),
            (record_text(v=2), False),
            ("[1,\"u\",\"%s\"]" % REFRESH_TOKEN, True),
        ]
        for stored, signed_in in cases:
            with self.subTest(stored=stored):
                e2e.secret_clear(SECRET_ATTRS)
                if stored is not None:
                    self.store_record(stored)
                self.assertEqual(self.call(page, "lumor_signin_state"), self.ok({"signed_in": signed_in}))
        # The query is not logged.
        self.assertEqual(self.log_lines(shell), ["start: own sign-in (no-record)"])

    def test_state_with_the_switch_off(self):
        self.store_record()
        shell, page = self.open_panel(env={"LUMOR_SHARED_SIGNIN": "0"})
        self.assertEqual(self.call(page, "lumor_signin_state"), self.ok({"signed_in": False}))

    def test_state_off_the_own_page(self):
        self.store_record()
        shell, page = self.open_panel()
        other = self.other_page(page)
        self.assertEqual(self.call(other, "lumor_signin_state"), self.refused("no"))


class MintAndShare(CommandsCase):
    def setUp(self):
        super().setUp()
        self.shell, self.page = self.open_panel()

    def test_mint_stores_the_session_of_the_pages_token(self):
        self.platform.script(TICKET_PATH, method="POST", body={"ticket": TICKET})
        self.platform.script(SESSION_PATH, method="POST", body=SESSION)
        before = int(time.time() * 1000)
        # A trailing space is part of the token as the page sent it.
        self.assertEqual(self.call(self.page, "lumor_signin_mint", {"access": "page-access-token "}), self.ok(True))
        ticket = self.platform.wait_request(path=TICKET_PATH)
        self.assertEqual(ticket.header("Authorization"), "Bearer page-access-token ")
        self.assertEqual(ticket.raw_body, b'{"panel":"dovi-desktop"}')
        session = self.platform.wait_request(path=SESSION_PATH)
        self.assertEqual(session.raw_body, b'{"ticket":"%s"}' % TICKET.encode())
        self.assertIsNone(session.header("Authorization"))
        self.assertEqual(self.stored_record()["user_id"], "minted_user-7")
        self.assertEqual(self.stored_record()["refresh_token"], "minted.Refresh/Token+1=")
        self.assertGreaterEqual(self.stored_record()["updated_at"], before)
        self.wait_log(self.shell, "mint: shared record written")

    def test_share_stores_the_session_of_the_pages_ticket(self):
        self.platform.script(SESSION_PATH, method="POST", body=SESSION)
        self.assertEqual(self.call(self.page, "lumor_signin_share", {"ticket": " " + TICKET}), self.ok(True))
        session = self.platform.wait_request(path=SESSION_PATH)
        self.assertEqual(session.raw_body, b'{"ticket":" %s"}' % TICKET.encode())
        self.assertEqual(self.platform.requests(path=TICKET_PATH), [])
        self.assertEqual(self.stored_record()["user_id"], "minted_user-7")
        self.wait_log(self.shell, "adopt: shared record written")

    def test_failures_leave_the_stored_record_as_it_was(self):
        session_ok = (SESSION_PATH, dict(body=SESSION))
        ticket_ok = (TICKET_PATH, dict(body={"ticket": TICKET}))
        cases = [
            # (command, argument, scripts, code)
            ("lumor_signin_mint", " \t\u3000", [], "bad-token"),
            ("lumor_signin_share", "", [], "bad-ticket"),
            ("lumor_signin_mint", "tok", [(TICKET_PATH, dict(status=401))], "refused"),
            ("lumor_signin_mint", "tok", [(TICKET_PATH, dict(status=403))], "refused"),
            ("lumor_signin_mint", "tok", [(TICKET_PATH, dict(status=500))], "unavailable"),
            ("lumor_signin_mint", "tok", [(TICKET_PATH, dict(close=True))], "unavailable"),
            ("lumor_signin_mint", "tok", [(TICKET_PATH, dict(body={"ticket": 5}))], "bad-reply"),
            ("lumor_signin_mint", "tok", [ticket_ok, (SESSION_PATH, dict(status=401))], "refused"),
            ("lumor_signin_mint", "tok", [ticket_ok, (SESSION_PATH, dict(status=429))], "unavailable"),
            ("lumor_signin_mint", "tok", [ticket_ok, (SESSION_PATH, dict(body={"user": {"id": "u"}}))],
             "bad-reply"),
            ("lumor_signin_mint", "tok", [ticket_ok, (SESSION_PATH, dict(body=dict(SESSION, user={"id": "a b"})))],
             "no-vault"),
            ("lumor_signin_share", TICKET, [(SESSION_PATH, dict(status=403))], "refused"),
            ("lumor_signin_share", TICKET, [(SESSION_PATH, dict(status=404))], "unavailable"),
            ("lumor_signin_share", TICKET, [(SESSION_PATH, dict(body="not json"))], "bad-reply"),
            ("lumor_signin_share", TICKET, [(SESSION_PATH, dict(body=dict(SESSION, refreshToken="short")))],
             "no-vault"),
        ]
        self.store_record()
        for command, argument, scripts, code in cases:
            with self.subTest(command=command, code=code, scripts=scripts):
                self.platform.clear_scripts()
                self.platform.clear_requests()
                for path, options in scripts:
                    self.platform.script(path, **dict(options, method="POST"))
                key = "access" if command == "lumor_signin_mint" else "ticket"
                self.assertEqual(self.call(self.page, command, {key: argument}), self.refused(code))
                self.assertEqual(self.stored(), record_text())
                prefix = "mint: " if command == "lumor_signin_mint" else "adopt: "
                self.wait_log(self.shell, prefix + code)
                if code in ("bad-token", "bad-ticket"):
                    self.assertEqual(self.platform_calls(), [])

    def test_lock_held_answers_busy(self):
        self.hold_lock()
        self.platform.script(SESSION_PATH, method="POST", body=SESSION, times=0)
        for command, key in (("lumor_signin_mint", "access"), ("lumor_signin_share", "ticket")):
            with self.subTest(command=command):
                self.assertEqual(self.call(self.page, command, {key: "x" * 20}), self.refused("busy"))
        self.assertIsNone(self.stored())
        self.assertEqual(self.platform_calls(), [])

    def test_two_mints_at_once_take_the_lock_in_turn(self):
        # A slow ticket answer keeps the first job inside the lock while the second one asks for it.
        self.platform.script(TICKET_PATH, method="POST", body={"ticket": TICKET}, delay=0.8, times=0)
        self.platform.script(SESSION_PATH, method="POST", body=SESSION, times=0)
        answers = self.page.eval("""
const shell = window.__LUMOR_SHELL__;
const one = (token) => shell.core.invoke("lumor_signin_mint", {access: token}).then(
  (v) => ({ok: true, value: v}), (e) => ({ok: false, error: (e && e.message !== undefined) ? e.message : String(e)}));
return await Promise.all([one("first-access"), one("second-access")]);
""", timeout=40)
        self.assertEqual(answers, [self.ok(True), self.ok(True)])
        calls = [(r["path"], r.header("Authorization")) for r in self.platform_calls()]
        # Never two writers at a time: each job's two calls come before the other job's.
        self.assertIn(calls, [
            [(TICKET_PATH, "Bearer " + first), (SESSION_PATH, None), (TICKET_PATH, "Bearer " + second),
             (SESSION_PATH, None)]
            for first, second in (("first-access", "second-access"), ("second-access", "first-access"))])
        self.assertEqual(self.stored_record()["user_id"], "minted_user-7")
        self.assertEqual(self.log_lines(self.shell).count("mint: shared record written"), 2)

    def test_jobs_waiting_for_the_lock_hold_no_worker_or_main_thread(self):
        self.hold_lock()
        # More waiting jobs than the run time has worker threads.
        waiting = (os.cpu_count() or 2) + 2
        order = self.page.eval("""
const shell = window.__LUMOR_SHELL__;
const order = [];
const note = (name, p) => p.then((v) => order.push(name + ":" + JSON.stringify(v)),
                                 (e) => order.push(name + ":" + ((e && e.message !== undefined) ? e.message : String(e))));
const calls = [];
for (let i = 0; i < %d; i++) {
  calls.push(note("mint", shell.core.invoke("lumor_signin_mint", {access: "waiting-access-" + i})));
  calls.push(note("forget", shell.core.invoke("lumor_signin_forget", {})));
}
await new Promise((r) => setTimeout(r, 300));
calls.push(note("window", shell.core.invoke("lumor_window_ctl", {op: "no-such-op"})));
calls.push(note("state", shell.core.invoke("lumor_signin_state", {})));
await Promise.all(calls);
return order;
""" % waiting, timeout=40)
        # A task and a call inside the dispatch answer while every job still waits for the lock.
        self.assertEqual(sorted(order[:2]), ['state:{"signed_in":false}', "window:lumor_window_ctl: unknown op"])
        self.assertEqual(sorted(order[2:]), sorted(["mint:busy"] * waiting + ["forget:busy"] * waiting))
        self.assertEqual(self.platform_calls(), [])
        self.assertIsNone(self.marker())

    def test_argument_errors_come_before_the_own_page_test(self):
        other = self.other_page(self.page)
        for command, key in (("lumor_signin_mint", "access"), ("lumor_signin_share", "ticket")):
            with self.subTest(command=command):
                missing = self.call(other, command, {})
                self.assertFalse(missing["ok"])
                self.assertIn(command, missing["error"])
                self.assertIn(key, missing["error"])
                wrong = self.call(other, command, {key: 7})
                self.assertFalse(wrong["ok"])
                self.assertIn(key, wrong["error"])
                self.assertEqual(self.call(other, command, {key: "x" * 20}), self.refused("no"))
        self.assertEqual(self.platform_calls(), [])


class SwitchOff(CommandsCase):
    def test_changing_commands_answer_false_and_do_nothing(self):
        self.store_record()
        shell, page = self.open_panel(env={"LUMOR_SHARED_SIGNIN": "0"})
        for command, args in (("lumor_signin_mint", {"access": "  "}), ("lumor_signin_share", {"ticket": TICKET}),
                              ("lumor_signin_forget", {})):
            with self.subTest(command=command):
                self.assertEqual(self.call(page, command, args), self.ok(False))
        self.assertEqual(self.stored(), record_text())
        self.assertIsNone(self.marker())
        self.assertEqual(self.platform_calls(), [])
        self.assertEqual(self.log_lines(shell), ["start: off"])


class Forget(CommandsCase):
    def test_forget_signs_out_everywhere(self):
        shell, page = self.open_panel()
        self.store_record()
        self.assertEqual(self.call(page, "lumor_signin_forget"), self.ok(True))
        self.assertIsNone(self.stored())
        logout = self.platform.wait_request(path=LOGOUT_PATH)
        self.assertEqual(logout.raw_body, b'{"everywhere":true,"refreshToken":"%s"}' % REFRESH_TOKEN.encode())
        first = int(self.marker())
        self.wait_log(shell, "forget: record removed")
        # Nothing left: false, and the marker still advances.
        self.assertEqual(self.call(page, "lumor_signin_forget"), self.ok(False))
        self.wait_log(shell, "forget: no record")
        self.assertGreater(int(self.marker()), first)
        self.assertEqual(len(self.platform.requests(path=LOGOUT_PATH)), 1)

    def test_forget_from_a_page_that_is_not_the_own_page(self):
        shell, page = self.open_panel()
        other = self.other_page(page)
        self.store_record()
        self.assertEqual(self.call(other, "lumor_signin_forget"), self.ok(True))
        self.assertIsNone(self.stored())

    def test_forget_removes_secrets_that_are_no_text(self):
        shell, page = self.open_panel()
        for stored, why in NOT_PLAIN_TEXT:
            with self.subTest(why=why):
                self.store_record(stored)
                self.assertEqual(self.call(page, "lumor_signin_state"), self.ok({"signed_in": False}))
                self.assertEqual(self.call(page, "lumor_signin_forget"), self.ok(False))
                self.assertFalse(self.present())
        self.assertEqual(self.platform.requests(path=LOGOUT_PATH), [])

    def test_forget_with_the_store_unreachable(self):
        shell, page = self.open_panel(env=e2e.dead_bus_env())
        self.store_record()
        self.assertEqual(self.call(page, "lumor_signin_state"), self.ok({"signed_in": False}))
        self.assertEqual(self.call(page, "lumor_signin_forget"), self.refused("no-vault"))
        self.wait_log(shell, "forget: no-vault")
        self.assertEqual(self.stored(), record_text())
        self.assertIsNone(self.marker())

    def test_forget_with_the_lock_held(self):
        shell, page = self.open_panel()
        self.store_record()
        self.hold_lock()
        self.assertEqual(self.call(page, "lumor_signin_forget"), self.refused("busy"))
        self.wait_log(shell, "forget: busy")
        self.assertEqual(self.stored(), record_text())
        self.assertIsNone(self.marker())


class ForgetHere(CommandsCase):
    COOKIE_JS = """
document.cookie = "probe=here1; Secure; Path=/; Max-Age=3600";
const r = await fetch("/e2e/blank.html?cookie-check=" + Date.now(), {cache: "no-store"});
return document.cookie;
"""

    def set_cookie(self, page):
        self.assertIn("probe=here1", page.eval(self.COOKIE_JS))
        sent = self.platform.wait_request(path="/e2e/blank.html")
        self.assertIn("probe=here1", sent.header("Cookie") or "")

    def reloaded(self, since):
        """The panel page loaded again after `since`, and what it sent."""
        page = self.platform.wait_page(prefix=e2e.PLATFORM_ORIGIN + "/app/corvanta", since=since)
        request = [r for r in self.platform.requests(path="/app/corvanta") if r["seq"] > since][0]
        return page, request

    def test_forget_here_clears_the_windows_cookies_and_goes_to_the_start_address(self):
        # Started on another address of the platform: forget_here still goes to the built-in one.
        shell, page = self.open_panel([e2e.PLATFORM_ORIGIN + "/app/corvanta?configured=1"])
        self.store_record()
        self.set_cookie(page)
        since = self.platform.seq()
        self.assert_answer_or_page_gone(self.call_leaving(page, "lumor_signin_forget_here"), True)
        self.assertIsNone(self.stored())
        new_page, request = self.reloaded(since)
        self.assertEqual(new_page["href"], e2e.START_ADDRESS)
        self.assertIsNone(request.header("Cookie"))
        self.assertEqual(new_page.eval("return document.cookie"), "")
        self.assertEqual(self.log_lines(shell)[-2:], ["forget: record removed",
                                                      "forget: this app clears its cookies now"])
        # The watcher does not act a second time on this sign-out.
        self.marker_reads().wait_checks(2)
        self.assertNotIn("signed out elsewhere: clearing this app's cookies and showing the sign-in wall",
                         self.log_lines(shell))
        self.assertEqual(len(self.platform.requests(path="/app/corvanta")), 2)

    def test_forget_here_off_the_own_page_is_refused(self):
        shell, page = self.open_panel()
        self.store_record()
        other = self.other_page(page)
        self.assertEqual(self.call(other, "lumor_signin_forget_here"), self.refused("no"))
        self.assertEqual(self.stored(), record_text())
        self.assertIsNone(self.marker())
        self.assertNotIn("forget: this app clears its cookies now", self.log_lines(shell))

    def test_forget_here_with_the_lock_held_keeps_the_window(self):
        shell, page = self.open_panel()
        self.set_cookie(page)
        self.hold_lock()
        self.store_record()
        self.assertEqual(self.call(page, "lumor_signin_forget_here"), self.refused("busy"))
        self.assertEqual(self.stored(), record_text())
        self.assertIn("probe=here1", page.eval("return document.cookie"))
        self.assertNotIn("forget: this app clears its cookies now", self.log_lines(shell))

    def test_forget_here_removes_secrets_that_are_no_text(self):
        shell, page = self.open_panel()
        for stored, why in NOT_PLAIN_TEXT:
            with self.subTest(why=why):
                self.store_record(stored)
                since = self.platform.seq()
                self.assert_answer_or_page_gone(self.call_leaving(page, "lumor_signin_forget_here"), False)
                self.wait_log(shell, "forget: no record")
                self.assertFalse(self.present())
                page, _ = self.reloaded(since)

    def test_forget_here_with_the_switch_off_still_clears(self):
        self.store_record()
        shell, page = self.open_panel(env={"LUMOR_SHARED_SIGNIN": "0"})
        self.set_cookie(page)
        since = self.platform.seq()
        self.assert_answer_or_page_gone(self.call_leaving(page, "lumor_signin_forget_here"), False)
        new_page, request = self.reloaded(since)
        self.assertEqual(new_page["href"], e2e.START_ADDRESS)
        self.assertIsNone(request.header("Cookie"))
        self.assertEqual(self.log_lines(shell), ["start: off", "forget: this app clears its cookies now"])
        self.assertEqual(self.stored(), record_text())
        self.assertEqual(self.platform.requests(path=LOGOUT_PATH), [])


if __name__ == "__main__":
    e2e.main()
