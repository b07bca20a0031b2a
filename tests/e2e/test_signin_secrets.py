#!/usr/bin/env python3
"""No secret leaves the sign-in integration by any side door: every sign-in path
runs with recognisable tokens, tickets and user ids, then everything the program
wrote (standard output, standard error, every file under the test's home, runtime
and temporary directories) is searched for them."""
import os
import time

import lumor_e2e as e2e
from test_signin_cli import (HANDOFF_PATH, LOGOUT_PATH, REFRESH_PATH, SESSION_PATH, TICKET_PATH, record_text)
from test_signin_commands import CommandsCase

STORED_REFRESH = "RtSecretStoredQ7x9Z2k"
NEW_REFRESH = "RtSecretRenewedW3k8Pq"
NEW_ACCESS = "AcSecretRenewedM4n6"
HANDOFF_TICKET = "TkSecretHandoffB5v1X"
USER = "UsSecretUserH2j"
PAGE_ACCESS = "PgSecretPageAccessL9"
MINT_TICKET = "TkSecretMintedR8s2Y"
PAGE_TICKET = "TkSecretPageShareC3d"
SESSION_ACCESS = "AcSecretSessionN1b7"
SESSION_REFRESH = "RtSecretSessionF6g4h"
SESSION_USER = "UsSecretMintedK5"

SECRETS = [STORED_REFRESH, NEW_REFRESH, NEW_ACCESS, HANDOFF_TICKET, USER, PAGE_ACCESS, MINT_TICKET, PAGE_TICKET,
           SESSION_ACCESS, SESSION_REFRESH, SESSION_USER]
# What the store and the platform hold or send: texts the program must never repeat.
SESSION = {"user": {"id": SESSION_USER}, "token": SESSION_ACCESS, "refreshToken": SESSION_REFRESH}


class NoSecretInOutput(CommandsCase):
    def stored_secret_record(self):
        self.store_record(record_text(user_id=USER, refresh_token=STORED_REFRESH))

    def scan(self):
        """Every file under the test's folder (the program's home, XDG and temporary
        directories, the sign-in directory, the logs of its standard streams): answers
        (file, secret) for each secret found."""
        found = []
        for top, _, files in os.walk(self.tmp):
            for name in files:
                path = os.path.join(top, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                for secret in SECRETS:
                    if secret.encode() in data or secret.encode("utf-16-le") in data:
                        found.append((os.path.relpath(path, self.tmp), secret))
        return found

    def command_line_paths(self):
        self.stored_secret_record()
        self.assertEqual(self.run_mode(["--lumor-signin-state"])[0], 0)
        for answer in (dict(status=200, body={"echo": STORED_REFRESH}), dict(status=500, body=STORED_REFRESH),
                       dict(close=True)):
            self.stored_secret_record()
            self.platform.script(LOGOUT_PATH, method="POST", **answer)
            self.assertEqual(self.run_mode(["--lumor-signout"])[0], 0)
        self.assertEqual(self.run_mode(["--lumor-signout"], env=e2e.dead_bus_env())[0], 2)

    def start_up_paths(self):
        renewed = {"token": NEW_ACCESS, "refreshToken": NEW_REFRESH, "user": {"id": USER}}
        variants = [
            [(REFRESH_PATH, dict(status=401, body={"refreshToken": STORED_REFRESH}))],
            [(REFRESH_PATH, dict(body={"token": NEW_ACCESS, "refreshToken": "short"}))],
            [(REFRESH_PATH, dict(body={"token": NEW_ACCESS, "refreshToken": 7}))],
            [(REFRESH_PATH, dict(body=renewed)), (TICKET_PATH, dict(status=403, body=HANDOFF_TICKET))],
            [(REFRESH_PATH, dict(body=renewed)), (TICKET_PATH, dict(body={"ticket": "short" + USER[:3]}))],
            [(REFRESH_PATH, dict(body=renewed)), (TICKET_PATH, dict(body={"ticket": HANDOFF_TICKET})),
             (HANDOFF_PATH, dict(file="platform/panel.html"))],
        ]
        shell = None
        for scripts in variants:
            self.platform.clear_scripts()
            self.stored_secret_record()
            for path, options in scripts:
                self.platform.script(path, **options)
            since = self.platform.seq()
            shell = self.start_shell()
            e2e.wait_until(lambda: "[lumor-signin] start: " in shell.stderr(), 40, what="the start-up line")
            self.platform.wait_page(prefix=e2e.PLATFORM_ORIGIN, since=since)
            shell.terminate()
        # The last one handed off: the platform saw the ticket, so the scan below means something.
        self.assertIn(HANDOFF_TICKET, self.platform.wait_request(path=HANDOFF_PATH)["query"])

    def command_paths(self):
        shell, page = self.open_panel()
        ticket_ok = (TICKET_PATH, dict(body={"ticket": MINT_TICKET}))
        runs = [
            ("lumor_signin_mint", {"access": PAGE_ACCESS}, [ticket_ok, (SESSION_PATH, dict(body=SESSION))]),
            ("lumor_signin_share", {"ticket": PAGE_TICKET}, [(SESSION_PATH, dict(body=SESSION))]),
            ("lumor_signin_mint", {"access": PAGE_ACCESS}, [(TICKET_PATH, dict(status=401, body=MINT_TICKET))]),
            ("lumor_signin_mint", {"access": PAGE_ACCESS}, [(TICKET_PATH, dict(body={"ticket": 1, "x": MINT_TICKET}))]),
            ("lumor_signin_mint", {"access": PAGE_ACCESS + "\n"}, []),
            ("lumor_signin_mint", {"access": PAGE_ACCESS},
             [ticket_ok, (SESSION_PATH, dict(body=dict(SESSION, user={"id": SESSION_USER + "!"})))]),
            ("lumor_signin_share", {"ticket": PAGE_TICKET}, [(SESSION_PATH, dict(status=500, body=SESSION))]),
            ("lumor_signin_share", {"ticket": PAGE_TICKET}, [(SESSION_PATH, dict(body=dict(SESSION, token=5)))]),
            ("lumor_signin_state", {}, []),
            ("lumor_signin_forget", {}, []),
        ]
        for command, args, scripts in runs:
            self.platform.clear_scripts()
            for path, options in scripts:
                self.platform.script(path, **dict(options, method="POST"))
            self.call(page, command, args)
        self.stored_secret_record()
        since = self.platform.seq()
        self.call_leaving(page, "lumor_signin_forget_here")
        page = self.platform.wait_page(prefix=e2e.START_ADDRESS, since=since)
        # The platform saw every secret the page handed over.
        seen = " ".join(r["body"] + " " + " ".join(v for _, v in r["headers"]) for r in self.platform.requests())
        for secret in (PAGE_ACCESS, MINT_TICKET, PAGE_TICKET):
            self.assertIn(secret, seen)
        # Another application signs out: the watcher acts with the same care.
        self.stored_secret_record()
        self.run_mode(["--lumor-signout"])
        e2e.wait_until(lambda: "signed out elsewhere" in shell.stderr(), 10, what="the watcher")
        shell.terminate()

    def test_every_sign_in_path_keeps_its_secrets(self):
        self.command_line_paths()
        self.start_up_paths()
        self.command_paths()
        # The search itself finds what is there: a canary in the program's temporary directory.
        canary = os.path.join(self.home_env["TMPDIR"], "canary")
        with open(canary, "w") as f:
            f.write("x" + PAGE_TICKET + "y")
        self.assertEqual(self.scan(), [(os.path.relpath(canary, self.tmp), PAGE_TICKET)])
        os.unlink(canary)
        self.assertEqual(self.scan(), [])


if __name__ == "__main__":
    e2e.main()
