#!/usr/bin/python3
"""A stand-in "spd-say" for a speech service that is slow or stuck.

  SPEECH_STAND_IN=DIR spd-say ARGS...

Every start appends a line to DIR/log. A cancel run ("-C") logs "cancel", then does what the file
DIR/cancel says (default "gate"): "quick" ends at once, "gate" waits until the test opens the FIFO
DIR/gate for writing and closes it (at most 60 s, so a shell that waits for it on its window thread
fails the test instead of hanging it), "hang" stays until it is killed. Any other run logs
"speak alive-others=N ARGS", where N counts the other speak runs still alive, then does what
DIR/speak says (default "hang"): "quick" ends at once, "hang" stays until it is killed or the
program that started it has gone. Each run holds a lock on a file of its own ("cancel-PID.lock",
"speaker-PID.lock") for as long as it lives, and is one process, so a kill ends all of it.
"""
import fcntl
import glob
import os
import select
import sys
import time

d = os.environ["SPEECH_STAND_IN"]


def mode(name, default):
    try:
        with open(os.path.join(d, name), encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        return default


def log(line):
    with open(os.path.join(d, "log"), "a", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.write(line + "\n")


def hang():
    # Until killed, or until the program that started this run has gone: a shell that fails to end
    # a run must not leave it behind.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)


def main():
    cancel = sys.argv[1:] == ["-C"]
    me = open(os.path.join(d, "%s-%d.lock" % ("cancel" if cancel else "speaker", os.getpid())), "w")
    fcntl.flock(me, fcntl.LOCK_EX)
    if cancel:
        log("cancel")
        how = mode("cancel", "gate")
        if how == "gate":
            gate = os.open(os.path.join(d, "gate"), os.O_RDONLY | os.O_NONBLOCK)
            poll = select.poll()
            poll.register(gate, select.POLLIN | select.POLLHUP)
            poll.poll(60000)
        elif how == "hang":
            hang()
        return
    alive = 0
    for other in glob.glob(os.path.join(d, "speaker-*.lock")):
        if other == me.name:
            continue
        with open(other) as f:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                alive += 1
    log("speak alive-others=%d %s" % (alive, " ".join(sys.argv[1:])))
    if mode("speak", "hang") == "hang":
        hang()


if __name__ == "__main__":
    main()
