#!/usr/bin/env python3
"""The panel opens already signed in: at start-up a stored shared sign-in is
renewed with the platform and turned into a one-time ticket, and the main window
opens the platform's hand-off address; every other outcome opens the configured
start address with one log word, and only a refusal removes the record."""
import json
import os
import time

import lumor_e2e as e2e
from test_signin_cli import (HANDOFF_PATH, REFRESH_PATH, REFRESH_TOKEN, SECRET_ATTRS, TICKET_PATH, USER_ID,
                             SigninCase, record_text)

NEXT_OF_START = "%2Fapp%2Fcorvanta%3Fstandalone%3D1%26sv%3D1.0.0.2"
NEW_REFRESH = "nEw-Refresh.Token_2~/+="
ACCESS = "access.Token-xyz"
TICKET = "tkt/+= ticket&value?1"
TICKET_ENCODED = "tkt%2F%2B%3D%20ticket%26value%3F1"
LINE = "[lumor-signin] start: "
SIGNED_OUT_ELSEWHERE = "[lumor-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall"

REFRESHED = {"token": ACCESS, "refreshToken": NEW_REFRESH, "user": {"id": "someone-else"}}


class StartupHandoff(SigninCase):
    def start_and_read_line(self, args=(), env=None):
        """Starts the shell; answers it and its one start-up line."""
        shell = self.start_shell(list(args), env=env)
        text = e2e.wait_until(lambda: LINE in shell.stderr() and shell.stderr(), 40, what="the start-up line")
        lines = [l for l in text.splitlines() if l.startswith(LINE)]
        return shell, lines

    def opened_start_address(self, address=e2e.START_ADDRESS):
        page = self.platform.wait_page(prefix=e2e.PLATFORM_ORIGIN + "/app/corvanta")
        self.assertEqual(page["href"], address)
        self.assertEqual(self.platform.requests(path=HANDOFF_PATH), [])

    def test_outcomes_without_a_hand_off(self):
        cases = [
            # (name, stored, env, scripts [(path, options)], word, record after: "same" | None | "renewed")
            ("off", record_text(), {"LUMOR_SHARED_SIGNIN": " 0\n"}, [], None, "same"),
            ("no record", None, {}, [], "no-record", None),
            ("unusable record", record_text(v=2), {}, [], "no-record", "same"),
            ("refresh refused 401", record_text(), {}, [(REFRESH_PATH, dict(status=401))], "refused", None),
            ("refresh refused 403", record_text(), {}, [(REFRESH_PATH, dict(status=403))], "refused", None),
            ("offline", record_text(), {}, [(REFRESH_PATH, dict(close=True))], "offline", "same"),
            ("refresh 500", record_text(), {}, [(REFRESH_PATH, dict(status=500, body="down"))], "offline", "same"),
            ("refresh not JSON", record_text(), {}, [(REFRESH_PATH, dict(body="<html>"))], "offline", "same"),
            ("refreshToken a number", record_text(), {},
             [(REFRESH_PATH, dict(body={"token": ACCESS, "refreshToken": 12}))], "offline", "same"),
            ("refresh token too short", record_text(), {},
             [(REFRESH_PATH, dict(body={"token": ACCESS, "refreshToken": "short10chr"}))], "no-vault", "same"),
            ("ticket refused", record_text(), {},
             [(REFRESH_PATH, dict(body=REFRESHED)), (TICKET_PATH, dict(status=401))], "refused", None),
            ("ticket unavailable", record_text(), {},
             [(REFRESH_PATH, dict(body=REFRESHED)), (TICKET_PATH, dict(status=500))], "offline", "renewed"),
            ("ticket too short", record_text(), {},
             [(REFRESH_PATH, dict(body=REFRESHED)), (TICKET_PATH, dict(body={"ticket": "fifteen-bytes.."}))],
             "offline", "renewed"),
            ("store unreachable", record_text(), e2e.dead_bus_env(), [], "no-vault", "same"),
        ]
        for name, stored, env, scripts, word, after in cases:
            with self.subTest(name):
                e2e.secret_clear(SECRET_ATTRS)
                if stored is not None:
                    self.store_record(stored)
                self.platform.reset()
                for path, options in scripts:
                    self.platform.script(path, **dict(options, method="POST"))
                before = int(time.time() * 1000)
                shell, lines = self.start_and_read_line(env=env)
                expected = LINE + ("off" if word is None else "own sign-in (%s)" % word)
                self.assertEqual(lines, [expected])
                self.opened_start_address()
                if word is None or word == "no-record" or name == "store unreachable":
                    # Nothing asked the platform.
                    self.assertEqual(self.platform_calls(), [])
                if after == "same":
                    self.assertEqual(self.stored(), stored)
                elif after is None:
                    self.assertIsNone(self.stored())
                else:
                    record = self.stored_record()
                    self.assertEqual((record["v"], record["user_id"], record["refresh_token"]),
                                     (1, USER_ID, NEW_REFRESH))
                    self.assertGreaterEqual(record["updated_at"], before)
                shell.terminate()

    def test_lock_held_by_another_application(self):
        self.store_record()
        earlier_sign_out = int(time.time() * 1000)
        self.write_marker(earlier_sign_out)
        lock = self.hold_lock()
        t0 = time.monotonic()
        shell, lines = self.start_and_read_line()
        self.assertEqual(lines, [LINE + "own sign-in (busy)"])
        self.assertGreaterEqual(time.monotonic() - t0, 2.9)
        self.opened_start_address()
        self.assertEqual(self.platform_calls(), [])
        self.assertEqual(self.stored(), record_text())
        # The marker was taken as seen before the lock was asked for: the earlier sign-out
        # leaves the new window alone, a later one does not.
        reads = self.marker_reads()
        os.unlink(lock)
        reads.wait_checks(2)
        self.assertNotIn(SIGNED_OUT_ELSEWHERE, shell.stderr())
        self.assertEqual(len(self.platform.requests(path="/app/corvanta")), 1)
        self.write_marker(earlier_sign_out + 1)
        e2e.wait_until(lambda: SIGNED_OUT_ELSEWHERE in shell.stderr(), 10, what="the watcher's line")

    def handoff(self, args=(), next_encoded=NEXT_OF_START):
        self.store_record()
        self.platform.script(REFRESH_PATH, method="POST", body=REFRESHED)
        self.platform.script(TICKET_PATH, method="POST", body={"ticket": TICKET})
        # The platform's session page: here it serves the panel, so the page reports what it got.
        self.platform.script(HANDOFF_PATH, file="platform/panel.html")
        before = int(time.time() * 1000)
        shell, lines = self.start_and_read_line(args)
        self.assertEqual(lines, [LINE + "shared session \u2192 ticket hand-off"])

        opened = self.platform.wait_request(path=HANDOFF_PATH)
        self.assertEqual(opened["host"], "app.lumor.example")
        self.assertEqual(opened["query"], "ticket=%s&next=%s" % (TICKET_ENCODED, next_encoded))
        self.assertEqual(self.platform.requests(path="/app/corvanta"), [])

        refresh = self.platform.requests(path=REFRESH_PATH)
        ticket = self.platform.requests(path=TICKET_PATH)
        self.assertEqual((len(refresh), len(ticket)), (1, 1))
        self.assertEqual(refresh[0].raw_body, b'{"refreshToken":"%s"}' % REFRESH_TOKEN.encode())
        self.assertEqual(ticket[0].header("Authorization"), "Bearer " + ACCESS)
        self.assertEqual(ticket[0].raw_body, b'{"panel":"dovi-desktop"}')
        # Two calls, one TLS connection.
        self.assertEqual(refresh[0]["peer"], ticket[0]["peer"])

        record = self.stored_record()
        self.assertEqual((record["v"], record["user_id"], record["refresh_token"]), (1, USER_ID, NEW_REFRESH))
        self.assertGreaterEqual(record["updated_at"], before)
        self.assertEqual(list(record), ["v", "user_id", "refresh_token", "updated_at"])
        return shell, opened

    def test_full_hand_off_with_the_built_in_address(self):
        self.handoff()
        # The init script still carries the configured start address, not the hand-off address.
        loaded = self.platform.wait_report("panel.loaded")
        self.assertEqual(loaded["panelUrl"], e2e.START_ADDRESS)
        self.assertTrue(loaded["href"].startswith(e2e.PLATFORM_ORIGIN + HANDOFF_PATH + "?ticket="))

    def test_full_hand_off_with_a_command_line_address(self):
        configured = "HTTPS://APP.lumor.example/app/corvanta?x=1&y=%20#frag"
        self.handoff([configured], next_encoded="%2Fapp%2Fcorvanta%3Fx%3D1%26y%3D%2520%23frag")
        loaded = self.platform.wait_report("panel.loaded")
        self.assertEqual(loaded["panelUrl"], configured)


if __name__ == "__main__":
    e2e.main()
