"""A private speech-dispatcher for one test: null audio and a generic output module whose synth
command is recorder_hook.py, so that what was spoken, in which language and at which rate can be
read back. Everything lives under the test's own HOME and XDG directories; `spd-say` started with
the environment of `install` autospawns this daemon.

  speech = install(home, config_home, runtime_dir, log_dir)
  speech.spoken()   -> [{"lang", "voice", "rate", "text", "wav"}, ...]   (the hook's records)
  speech.events()   -> [("cancel", None) | ("queue", text), ...]         (the daemon's own log)
"""
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HOOK = os.path.join(HERE, "recorder_hook.py")
# Absolute, so that the hook runs also for a shell started with a PATH that has no python in it.
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable

# Languages the tests speak in; each needs a voice or the module refuses to start. "c" is what
# spd-say sends without -l in the C locale.
LANGUAGES = ["c", "en", "fa", "de", "ar"]

SPEECHD_CONF = """\
LogLevel 5
LogDir "{log_dir}"
AudioOutputMethod "libao"
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
"""

# Each $VAR is substituted only once per command, so each is passed once. The rate settings make
# $RATE the -r value itself; no chunking, so the hook sees the whole text in one call.
RECORDER_CONF = """\
GenericExecuteSynth "{python} {hook} '{log_dir}' '$LANGUAGE' '$VOICE' '$RATE' '$DATA'"
GenericRateAdd 0
GenericRateMultiply 100
GenericRateForceInteger 1
GenericMaxChunkLength 100000
GenericDelimiters "\x7f"
"""


class PrivateSpeech:
    def __init__(self, log_dir):
        self.log_dir = log_dir

    def spoken(self):
        path = os.path.join(self.log_dir, "spoken.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait_spoken(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            got = self.spoken()
            if len(got) >= count or time.monotonic() > deadline:
                return got
            time.sleep(0.05)

    def events(self):
        """Cancel requests and queued messages, in the order the daemon took them."""
        path = os.path.join(self.log_dir, "speech-dispatcher.log")
        if not os.path.exists(path):
            return []
        out = []
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in re.finditer(r"Cancel received from fd|Queueing message \|(.*?)\| with priority", text, re.S):
            out.append(("cancel", None) if m.group(1) is None else ("queue", m.group(1)))
        return out

    def wait_events(self, predicate, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            got = self.events()
            if predicate(got) or time.monotonic() > deadline:
                return got
            time.sleep(0.05)

    @staticmethod
    def wav_seconds(path):
        r = subprocess.run(["soxi", "-D", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            return float(r.stdout.decode().strip())
        except ValueError:
            return 0.0


def install(home, config_home, runtime_dir, log_dir):
    os.makedirs(log_dir, exist_ok=True)
    conf_dir = os.path.join(config_home, "speech-dispatcher")
    os.makedirs(os.path.join(conf_dir, "modules"), exist_ok=True)
    with open(os.path.join(conf_dir, "speechd.conf"), "w") as f:
        f.write(SPEECHD_CONF.format(log_dir=log_dir))
    with open(os.path.join(conf_dir, "modules", "recorder.conf"), "w") as f:
        f.write(RECORDER_CONF.format(python=PYTHON, hook=HOOK, log_dir=log_dir))
        for lang in LANGUAGES:
            f.write('GenericLanguage "%s" "%s" "utf-8"\n' % (lang, lang))
            f.write('AddVoice "%s" "MALE1" "%s"\n' % (lang, lang))
    with open(os.path.join(home, ".libao"), "w") as f:
        f.write("default_driver=null\n")
    os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
    return PrivateSpeech(log_dir)
