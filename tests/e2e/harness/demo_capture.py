"""Headless half of scripts/demo: start the shell on the stand-in platform,
wait for the panel page, write a PNG of the main window, stop the shell."""
import os
import sys
import tempfile
import time

import lumor_e2e as e2e


def main():
    binary, out = sys.argv[1], sys.argv[2]
    logs = tempfile.mkdtemp(prefix="demo-")
    shell = e2e.start_shell(binary=binary, home_env=e2e.fresh_home(logs), log_dir=logs)
    try:
        platform = e2e.Platform()
        loaded = platform.wait_report("panel.loaded", timeout=60)
        win = e2e.wait_window(pid=shell.pid, timeout=30)
        # The report is sent on load; give the view a moment to paint it.
        time.sleep(1.0)
        tmp = out + ".tmp.png"
        win.screenshot(tmp)
        os.replace(tmp, out)
        print("demo: panel loaded at %s; screenshot of the main window (%dx%d) in %s"
              % (loaded["href"], *win.size(), out))
        return 0
    except e2e.HarnessError as e:
        sys.stderr.write("demo: %s\n---- shell stderr:\n%s\n" % (e, shell.stderr()[-4000:]))
        return 1
    finally:
        shell.terminate(5)


if __name__ == "__main__":
    sys.exit(main())
