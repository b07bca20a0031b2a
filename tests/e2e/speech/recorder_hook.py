#!/usr/bin/env python3
"""The synth command of the private speech-dispatcher's generic output module.

  recorder_hook.py LOG_DIR LANGUAGE VOICE RATE TEXT

Appends one JSON line {"lang", "voice", "rate", "text", "wav"} to LOG_DIR/spoken.jsonl, then writes
what espeak-ng makes of the text to LOG_DIR/spoken-<n>.wav, so a test can check that real speech
came out. The line is written first: a synth cut off by the next message is still on record.
"""
import fcntl
import json
import os
import subprocess
import sys


def main():
    # The daemon passes on the PATH of whoever started it, which a test may have emptied.
    os.environ["PATH"] = "/usr/local/bin:/usr/bin:/bin"
    log_dir, lang, voice, rate, text = sys.argv[1:6]
    log_path = os.path.join(log_dir, "spoken.jsonl")
    with open(log_path, "a", encoding="utf-8") as log:
        fcntl.flock(log, fcntl.LOCK_EX)
        with open(log_path, encoding="utf-8") as f:
            n = sum(1 for _ in f)
        wav = os.path.join(log_dir, "spoken-%d.wav" % n)
        log.write(json.dumps({"lang": lang, "voice": voice, "rate": rate, "text": text, "wav": wav},
                             ensure_ascii=False) + "\n")
        log.flush()
    # The text goes in on stdin, never as an argument, so nothing in it reads as an option.
    espeak = ["espeak-ng", "-w", wav, "--stdin"]
    if lang and lang not in ("c", "none"):
        espeak[1:1] = ["-v", lang]
    r = subprocess.run(espeak, input=text.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode != 0 and len(espeak) > 4:
        subprocess.run(["espeak-ng", "-w", wav, "--stdin"], input=text.encode(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
