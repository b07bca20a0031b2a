#!/usr/bin/python3
"""A stand-in "spd-say" for a speech service that is slow or stuck.

  SPEECH_STAND_IN=DIR spd-say ARGS...

Every start appends a line to DIR/log. A cancel run ("-C") logs "cancel", then waits until the
test opens the FIFO DIR/gate for writing and closes it (at most 60 s, so a shell that waits for it
on its window thread fails the test instead of hanging it). Any other run holds a lock on a file of
its own for as long as it lives, logs "speak alive-others=N ARGS" where N counts the other speak
runs still alive, then stays until it is killed or the program that started it has gone. Each run
is one process, so a kill ends all of it.
"""
import fcntl
import glob
import os
import select
import sys
import time

d = os.environ["SPEECH_STAND_IN"]


def log(line):
    with open(os.path.join(d, "log"), "a", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.write(line + "\n")


def main():
    if sys.argv[1:] == ["-C"]:
        log("cancel")
        gate = os.open(os.path.join(d, "gate"), os.O_RDONLY | os.O_NONBLOCK)
        poll = select.poll()
        poll.register(gate, select.POLLIN | select.POLLHUP)
        poll.poll(60000)
        return
    me = open(os.path.join(d, "speaker-%d.lock" % os.getpid()), "w")
    fcntl.flock(me, fcntl.LOCK_EX)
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
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)


if __name__ == "__main__":
    main()
