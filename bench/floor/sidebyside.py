"""The shell and the floor, side by side in one run: what every bench/<area>/run that compares
the two shares.

An area's run script calls main(area, measure). Outside the end-to-end world it starts itself
again inside tests/e2e/harness/sandbox (private network, test CA, stand-in platform, Xvfb,
keyring); inside, measure(bench) runs the programs and answers the figures, which are printed
as a table and written as JSON to $LUMOR_BENCH_OUT (default bench/results/<area>.json).

Absolute times on a shared machine are noise; the ratio between two programs run alternately
on the same machine in the same minute is not. A missed goal is reported, never a failure."""
import argparse
import json
import math
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
HARNESS = os.path.join(SOURCE, "tests", "e2e", "harness")
sys.path.insert(0, HARNESS)

PAGE_PATH = "/app/corvanta"
PAGE_FILE = os.path.join(HERE, "page.html")
MB = 1e6
MIB = 1024.0 * 1024.0


def build_dir():
    return os.path.abspath(os.environ.get("LUMOR_BUILD_DIR") or os.path.join(SOURCE, "build"))


def _executable(path):
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


def shell_binary():
    return _executable(os.path.join(build_dir(), "lumor-corvanta"))


def floor_binary():
    return _executable(os.path.join(build_dir(), "bench", "floor", "lumor_bench_floor"))


def results_path(area):
    return os.environ.get("LUMOR_BENCH_OUT") or os.path.join(SOURCE, "bench", "results", area + ".json")


# ------------------------------------------------------------- processes ---

def _proc_children():
    """pid -> list of child pids, from one pass over /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields start after the last ")".
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(name))
    return children


def descendants(pid):
    children = _proc_children()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def rss_bytes(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class Run:
    """One started program (shell or floor) with its own fresh HOME, XDG folders and TMPDIR."""

    def __init__(self, program, argv, env, log_dir):
        import lumor_e2e as e2e
        self.program = program
        self.dir = tempfile.mkdtemp(prefix=program + "-", dir=log_dir)
        self.home_env = e2e.fresh_home(self.dir)
        full = dict(os.environ)
        full.pop("LUMOR_BIN", None)
        full.update(self.home_env)
        full.update(env or {})
        # "{TMPDIR}" in an argument names the run's own temporary folder.
        argv = [a.replace("{TMPDIR}", self.home_env["TMPDIR"]) for a in argv]
        # Wall clock just before the exec: the page's first frame is stamped with Date.now().
        self.started_at = time.time()
        self.process = e2e.Process(argv, env=full, log_dir=self.dir, name=program)
        self.pid = self.process.pid

    def tree(self):
        return [self.pid] + descendants(self.pid)

    def rss_total(self):
        return sum(rss_bytes(p) for p in self.tree())

    def web_processes(self):
        return [p for p in descendants(self.pid) if comm(p).startswith("WebKitWebProces")]

    def rss_web(self):
        return sum(rss_bytes(p) for p in self.web_processes())

    def stop(self):
        """Ends the program and every process it started, each by its own pid."""
        left = descendants(self.pid)
        self.process.terminate(3)
        for p in left:
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        self.process.close()

    def stderr_tail(self, n=1500):
        try:
            return self.process.stderr()[-n:]
        except OSError:
            return ""


class Bench:
    """What an area's measure() gets: the stand-in platform, the programs and the run count."""

    def __init__(self, area, smoke, runs):
        import lumor_e2e as e2e
        self.e2e = e2e
        self.area = area
        self.smoke = smoke
        self.runs = 1 if smoke else runs
        self.platform = e2e.Platform()
        self.log_dir = tempfile.mkdtemp(prefix="bench-" + area + "-")
        self.shell = shell_binary()
        self.floor = floor_binary()
        self.notes = []
        self.failures = 0
        with open(PAGE_FILE, encoding="utf-8") as f:
            self.page = f.read()

    def serve_page(self, isolated=False):
        """The bench page as the panel page, for every query, until the next reset."""
        self.platform.reset()
        self.platform.script(PAGE_PATH, body=self.page, times=0, isolated=isolated,
                             headers={"Content-Type": "text/html; charset=utf-8"})

    def url(self, **query):
        from urllib.parse import urlencode
        return self.e2e.PLATFORM_ORIGIN + PAGE_PATH + "?" + urlencode(query)

    def programs(self):
        """The programs that can run here, floor first."""
        out = []
        if self.floor:
            out.append("floor")
        else:
            self.note("the floor (bench/floor) is not built")
        if self.shell:
            out.append("shell")
        else:
            self.note("the shell (lumor-corvanta) is not built: its column stays empty")
        return out

    def rounds(self, programs):
        """Each round runs every program once; the order turns round by round so that neither
        program always runs first (a warm page cache or a fresh X server favours one position)."""
        for i in range(self.runs):
            k = i % len(programs) if programs else 0
            yield i, programs[k:] + programs[:k]

    def start(self, program, url, env=None, extra_args=()):
        binary = self.floor if program == "floor" else self.shell
        return Run(program, [binary] + list(extra_args) + [url], env, self.log_dir)

    def wait_report(self, key, run_tag, since, timeout):
        """The data of the report `key` from the page of run `run_tag`, or raises with the page's
        own error report when it sent one."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            for r in self.platform.reports(since=since):
                data = r.get("data") or {}
                if data.get("run") != run_tag:
                    continue
                if r["key"] == key:
                    return data
                if r["key"] == "bench.error":
                    raise BenchError("%s: the page failed: %s" % (run_tag, data.get("error")))
            if left <= 0:
                raise BenchError("%s: no %s report within %gs" % (run_tag, key, timeout))
            try:
                self.platform.wait_reports(key=None, count=1, timeout=min(left, 1.0),
                                           since=self.platform.seq())
            except self.e2e.HarnessError:
                pass

    def run_failed(self, error, run=None):
        """A run that did not deliver its figure: noted, and the area's run then ends non-zero, since
        a benchmark that cannot measure is broken (unlike one that misses its goal)."""
        self.failures += 1
        tail = run.stderr_tail(400).strip() if run else ""
        self.note("%s%s" % (error, " (stderr: %s)" % tail if tail else ""))

    def note(self, text):
        if text not in self.notes:
            self.notes.append(text)
            sys.stderr.write("note: %s\n" % text)


class BenchError(Exception):
    pass


# --------------------------------------------------------------- figures ---

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def percentile(values, p):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    return values[min(len(values) - 1, int(math.floor(p / 100.0 * len(values))))]


def figure(name, unit, floor, shell, goal, met_if, **extra):
    """One row. met_if(floor, shell) decides the goal; both must have been measured."""
    ratio = None
    if floor is not None and shell is not None and floor > 0:
        ratio = shell / floor
    met = bool(floor is not None and shell is not None and met_if(floor, shell))
    row = {"name": name, "unit": unit, "floor": floor, "shell": shell, "ratio": ratio, "goal": goal, "met": met}
    row.update({k: v for k, v in extra.items() if v is not None})
    return row


def ratio_at_most(limit):
    return lambda floor, shell: shell <= floor * limit


def ratio_at_least(limit):
    return lambda floor, shell: shell >= floor * limit


def floor_plus_at_most(margin):
    return lambda floor, shell: shell <= floor + margin


def _fmt(v):
    if v is None:
        return "-"
    if isinstance(v, bool):
        return "yes" if v else "no"
    a = abs(v)
    if a >= 100:
        return "%.0f" % v
    if a >= 10:
        return "%.1f" % v
    if a >= 1:
        return "%.2f" % v
    return "%.3f" % v


def table(figures):
    """The human table: one line per figure."""
    head = ["figure", "unit", "floor", "shell", "ratio", "goal", "met"]
    rows = [[f["name"], f["unit"], _fmt(f.get("floor")), _fmt(f.get("shell")),
             "-" if f.get("ratio") is None else "%.3gx" % f["ratio"], f["goal"],
             "yes" if f["met"] else "NO"] for f in figures]
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    lines = ["  ".join(str(c).ljust(w) if i in (0, 1, 5) else str(c).rjust(w)
                       for i, (c, w) in enumerate(zip(r, widths))).rstrip() for r in [head] + rows]
    lines.insert(1, "  ".join("-" * w for w in widths))
    return "\n".join(lines)


def write_results(area, figures, notes=(), extra=None):
    out = results_path(area)
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    doc = {"area": area, "figures": figures}
    if notes:
        doc["notes"] = list(notes)
    if extra:
        doc.update(extra)
    with open(out, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    return out


# ------------------------------------------------------------------ main ---

def parse_args(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--smoke", action="store_true", help="one quick run of each program")
    p.add_argument("--runs", type=int, default=int(os.environ.get("LUMOR_BENCH_RUNS") or 10),
                   help="runs of each program (default $LUMOR_BENCH_RUNS, else 10)")
    return p.parse_args(argv)


def main(area, measure, script):
    argv = sys.argv[1:]
    args = parse_args(argv)
    if not os.environ.get("LUMOR_E2E_CTL"):
        # Outside the world: start this script again inside it.
        env = dict(os.environ)
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env["PYTHONPATH"] = HARNESS + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
        env["LUMOR_BUILD_DIR"] = build_dir()
        env["LUMOR_BENCH_OUT"] = os.path.abspath(results_path(area))
        cmd = [sys.executable, os.path.join(HARNESS, "sandbox"), "--", sys.executable,
               os.path.abspath(script)] + argv
        return subprocess.call(cmd, env=env)

    bench = Bench(area, args.smoke, max(1, args.runs))
    figures = measure(bench)
    out = write_results(area, figures, bench.notes, {"runs": bench.runs, "smoke": bench.smoke,
                                                      "failed_runs": bench.failures})
    print("%s: %d run(s) of each program%s" % (area, bench.runs, " (smoke)" if bench.smoke else ""))
    print(table(figures))
    print("written %s" % out)
    if bench.failures:
        sys.stderr.write("%s: %d run(s) failed\n" % (area, bench.failures))
        return 3
    return 0
