#!/usr/bin/env python3
"""Speech: a page speaks through the desktop's speech-dispatcher.

The shell runs with a private speech-dispatcher (null audio, a recorder as its only output module),
so every assertion reads what the daemon and its synth were really given.
"""
import fcntl
import json
import os
import sys

import lumor_e2e as e2e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "speech"))
import private_speech  # noqa: E402

STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "speech", "standin_spd_say.py")
SPOKEN = "speak alive-others=0 -r 0 -- "

CALL_JS = """
const shell = window.__LUMOR_SHELL__;
try {
  return {ok: true, value: await shell.core.invoke(%s, %s)};
} catch (e) {
  return {ok: false, error: typeof e === "string" ? e : (e && e.message !== undefined ? e.message : String(e))};
}
"""


def call(page, command, args=None):
    return page.eval(CALL_JS % (json.dumps(command), json.dumps({} if args is None else args)))


def tool_dir(parent, name, programs):
    """A folder of links to the named system programs, to be the shell's whole PATH."""
    d = os.path.join(parent, name)
    os.makedirs(d, exist_ok=True)
    for p in programs:
        os.symlink(os.path.join("/usr/bin", p), os.path.join(d, p))
    return d


class SpeechStory(e2e.TestCase):
    needs_shell = True

    def start_speaking_shell(self, path):
        self.speech = private_speech.install(self.home_env["HOME"], self.home_env["XDG_CONFIG_HOME"],
                                             self.home_env["XDG_RUNTIME_DIR"], os.path.join(self.tmp, "speech"))
        shell = self.start_shell(env={"PATH": path})
        page = self.platform.wait_page(prefix=e2e.START_ADDRESS)
        return shell, page

    def speak_and_record(self, page, args):
        before = len(self.speech.spoken())
        self.assertEqual(call(page, "tts_speak", args), {"ok": True, "value": None})
        got = self.speech.wait_spoken(before + 1)
        self.assertEqual(len(got), before + 1, "nothing reached the synth for %r" % (args,))
        return got[-1]

    def test_spoken_text_language_and_rate_as_the_synth_got_them(self):
        _, page = self.start_speaking_shell(os.environ["PATH"])
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": True})
        cases = [
            # args, language, rate, text
            ({"text": "salam donya", "lang": "fa-IR", "rate": 1.5}, "fa", "50", "salam donya"),
            ({"text": "hello", "lang": "en_US", "rate": 0.5}, "en", "-50", "hello"),
            ({"text": "guten tag", "lang": "de", "rate": 1}, "de", "0", "guten tag"),
            ({"text": "fast", "lang": "en", "rate": 3}, "en", "100", "fast"),
            ({"text": "slow", "lang": "en", "rate": -2}, "en", "-90", "slow"),
            ({"text": "  spaced out  ", "lang": "en", "rate": None}, "en", "0", "  spaced out  "),
            ({"text": "-C --wait -r 9", "lang": "en"}, "en", "0", "-C --wait -r 9"),
            ({"text": "--", "lang": "en"}, "en", "0", "--"),
        ]
        for args, lang, rate, text in cases:
            with self.subTest(args=args):
                spoken = self.speak_and_record(page, args)
                self.assertEqual((spoken["lang"], spoken["rate"], spoken["text"]), (lang, rate, text))

        # 500 characters: the first 400 scalar values reach the synth, Persian letters counted as one.
        long_text = "\u0633" * 300 + "b" * 200
        spoken = self.speak_and_record(page, {"text": long_text, "lang": "fa"})
        self.assertEqual(spoken["text"], "\u0633" * 300 + "b" * 100)

        # What the synth wrote is real audio.
        spoken = self.speak_and_record(page, {"text": "this sentence is spoken to the end", "lang": "en"})
        e2e.wait_until(lambda: os.path.exists(spoken["wav"]) and self.speech.wav_seconds(spoken["wav"]) > 0.5,
                       20, 0.1, "a wav of the spoken text")

    def test_every_speak_cancels_first_and_blank_text_starts_nothing(self):
        _, page = self.start_speaking_shell(os.environ["PATH"])
        for text in ("first words", "second words"):
            self.speak_and_record(page, {"text": text, "lang": "en"})
        self.assertEqual(self.speech.events(),
                         [("cancel", None), ("queue", "first words"), ("cancel", None), ("queue", "second words")])

        for blank in (" \t\r\n ", "", "\u00a0\u3000\u2028"):
            with self.subTest(text=blank):
                self.assertEqual(call(page, "tts_speak", {"text": blank}), {"ok": True, "value": None})
        self.assertEqual(call(page, "tts_stop"), {"ok": True, "value": None})
        # Speech runs in call order: once a later text is spoken, nothing earlier can still come.
        self.speak_and_record(page, {"text": "third words", "lang": "en"})
        # Only tts_stop's cancel came between the texts: the blank texts started no run at all.
        self.assertEqual(self.speech.events()[4:], [("cancel", None), ("cancel", None), ("queue", "third words")])

    def test_argument_errors_start_nothing(self):
        _, page = self.start_speaking_shell(os.environ["PATH"])
        cases = [
            ({}, "text", "command tts_speak missing required key text"),
            ({"text": 5}, "text", None),
            ({"text": "x", "lang": 7}, "lang", None),
            ({"text": "x", "rate": "1.5"}, "rate", "invalid type: a string, expected a single-precision number"),
            ({"text": "x", "rate": True}, "rate", "invalid type: a boolean, expected a single-precision number"),
            ({"text": "x", "rate": [1]}, "rate", "invalid type: an array, expected a single-precision number"),
            ({"text": "x", "rate": {"v": 1}}, "rate", "invalid type: an object, expected a single-precision number"),
            # Two bad arguments: the one read first decides, `text` before `lang` before `rate`.
            ({"text": 5, "lang": 7, "rate": "x"}, "text", None),
            ({"text": "x", "lang": 7, "rate": "x"}, "lang", None),
            ({"lang": 7, "rate": "x"}, "text", "command tts_speak missing required key text"),
        ]
        for args, key, inner in cases:
            with self.subTest(args=args):
                answer = call(page, "tts_speak", args)
                self.assertFalse(answer["ok"])
                frame = "invalid args `%s` for command `tts_speak`: " % key
                self.assertTrue(answer["error"].startswith(frame), answer["error"])
                if inner:
                    self.assertEqual(answer["error"], frame + inner)
        # A raw-bytes body: tts_speak names its first key; a command without keys answers.
        bytes_call = CALL_JS % ('"%s"', "new Uint8Array([1, 2, 3])")
        self.assertEqual(page.eval(bytes_call % "tts_speak"), {
            "ok": False, "error": "invalid args `text` for command `tts_speak`: command tts_speak expected a value "
                                  "for key text but the IPC call used a bytes payload"})
        self.assertEqual(page.eval(bytes_call % "tts_available"), {"ok": True, "value": True})
        # Speech runs in call order: once a later text is spoken, nothing earlier can still come.
        self.speak_and_record(page, {"text": "after the errors", "lang": "en"})
        self.assertEqual(self.speech.events(), [("cancel", None), ("queue", "after the errors")])
        self.assertEqual([s["text"] for s in self.speech.spoken()], ["after the errors"])

    def test_no_speech_program_on_the_path(self):
        tools = tool_dir(self.tmp, "tools", ["which"])
        _, page = self.start_speaking_shell(tools)
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": False})
        for text in ("hello", "   "):
            with self.subTest(text=text):
                self.assertEqual(call(page, "tts_speak", {"text": text}), {"ok": False, "error": "no tts backend"})
        self.assertEqual(call(page, "tts_stop"), {"ok": True, "value": None})

    def test_availability_is_probed_once_while_speak_and_stop_look_afresh(self):
        speech_dir = os.path.join(self.tmp, "speech-bin")
        os.makedirs(speech_dir)
        tools = tool_dir(self.tmp, "tools", ["which"])
        _, page = self.start_speaking_shell(speech_dir + ":" + tools)

        # Not there at the first probe: the answer stays false after the program appears...
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": False})
        os.symlink("/usr/bin/spd-say", os.path.join(speech_dir, "spd-say"))
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": False})
        # ...while tts_speak sees it at once.
        spoken = self.speak_and_record(page, {"text": "now here", "lang": "en"})
        self.assertEqual(spoken["text"], "now here")

        os.unlink(os.path.join(speech_dir, "spd-say"))
        self.assertEqual(call(page, "tts_speak", {"text": "gone"}), {"ok": False, "error": "no tts backend"})
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": False})

    def test_a_true_first_answer_outlives_the_speech_program(self):
        speech_dir = os.path.join(self.tmp, "speech-bin")
        os.makedirs(speech_dir)
        os.symlink("/usr/bin/spd-say", os.path.join(speech_dir, "spd-say"))
        tools = tool_dir(self.tmp, "tools", ["which"])
        _, page = self.start_speaking_shell(speech_dir + ":" + tools)
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": True})
        os.unlink(os.path.join(speech_dir, "spd-say"))
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": True})
        self.assertEqual(call(page, "tts_speak", {"text": "gone"}), {"ok": False, "error": "no tts backend"})
        self.assertEqual(call(page, "tts_stop"), {"ok": True, "value": None})

    def test_a_speech_program_that_cannot_start_is_answered_with_the_system_text(self):
        speech_dir = os.path.join(self.tmp, "speech-bin")
        os.makedirs(speech_dir)
        broken = os.path.join(speech_dir, "spd-say")
        with open(broken, "w") as f:
            f.write("#!/nonexistent/interpreter\n")
        os.chmod(broken, 0o755)
        tools = tool_dir(self.tmp, "tools", ["which"])
        _, page = self.start_speaking_shell(speech_dir + ":" + tools)
        self.assertEqual(call(page, "tts_available"), {"ok": True, "value": True})
        self.assertEqual(call(page, "tts_speak", {"text": "hello"}),
                         {"ok": False, "error": "No such file or directory (os error 2)"})
        # The cancel run of tts_stop fails the same way and is ignored.
        self.assertEqual(call(page, "tts_stop"), {"ok": True, "value": None})


class SlowSpeechService(e2e.TestCase):
    """A stand-in spd-say first on PATH whose cancel runs wait at a gate the test opens."""
    needs_shell = True

    def setUp(self):
        super().setUp()
        self.dir = os.path.join(self.tmp, "stand-in")
        os.makedirs(self.dir)
        os.mkfifo(os.path.join(self.dir, "gate"))
        os.symlink(STAND_IN, os.path.join(self.dir, "spd-say"))
        self.start_shell(env={"PATH": self.dir + ":" + os.environ["PATH"], "SPEECH_STAND_IN": self.dir})
        self.page = self.platform.wait_page(prefix=e2e.START_ADDRESS)

    def log(self):
        path = os.path.join(self.dir, "log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()

    def open_gate(self):
        """Lets the one waiting cancel run go on; a writer can open the FIFO only while it waits."""
        def opened():
            try:
                os.close(os.open(os.path.join(self.dir, "gate"), os.O_WRONLY | os.O_NONBLOCK))
                return True
            except OSError:
                return False
        e2e.wait_until(opened, 30, 0.01, "a cancel run waiting at the gate")

    def wait_line(self, line):
        return e2e.wait_until(lambda: line in self.log() and self.log(), 30, 0.02, repr(line))

    def live_speakers(self):
        n = 0
        for name in os.listdir(self.dir):
            if name.startswith("speaker-"):
                with open(os.path.join(self.dir, name)) as f:
                    try:
                        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    except BlockingIOError:
                        n += 1
        return n

    def start_speaking(self, texts):
        """Calls tts_speak for each text without waiting; the answers gather in window.__spoken."""
        self.page.eval("""
            window.__spoken = window.__spoken || [];
            for (const text of %s) {
              window.__LUMOR_SHELL__.core.invoke("tts_speak", {text}).then(
                  v => window.__spoken.push({text, value: v}), e => window.__spoken.push({text, error: String(e)}));
            }
            return true;""" % json.dumps(texts))

    def answers(self):
        return self.page.eval("return window.__spoken;")

    def test_other_commands_answer_while_a_cancel_run_waits(self):
        self.start_speaking(["first words"])
        self.wait_line("cancel")
        # The cancel run still waits at the gate, and yet the window and other commands answer.
        self.assertEqual(call(self.page, "tts_available"), {"ok": True, "value": True})
        self.assertEqual(call(self.page, "tts_stop"), {"ok": True, "value": None})
        self.assertEqual(self.page.eval("return document.title.length >= 0"), True)
        self.assertEqual(self.answers(), [])
        self.assertEqual(self.log(), ["cancel"])
        self.open_gate()
        self.wait_line(SPOKEN + "first words")
        e2e.wait_until(lambda: self.answers(), 30, 0.05, "the speak answer")
        self.assertEqual(self.answers(), [{"text": "first words", "value": None}])
        # The stop's own cancel run comes after the speak run was started (the speaker writes its
        # line in its own time, before or after that cancel run's).
        self.open_gate()
        lines = self.log()
        self.assertEqual(lines[0], "cancel")
        self.assertEqual(sorted(lines[1:]), ["cancel", SPOKEN + "first words"])

    def test_quick_speaks_go_in_call_order_with_one_speaker_left(self):
        texts = ["text %d" % i for i in range(1, 6)]
        self.start_speaking(texts)
        for i, text in enumerate(texts, 1):
            with self.subTest(text=text):
                self.open_gate()
                lines = self.wait_line(SPOKEN + text)
                self.assertEqual([l for l in lines if l.startswith("speak")], [SPOKEN + t for t in texts[:i]])
                # One cancel run at a time: the next one may already wait at the gate, no further one.
                self.assertIn(lines.count("cancel"), (i, i + 1))
        e2e.wait_until(lambda: len(self.answers()) == 5, 30, 0.05, "five speak answers")
        self.assertEqual(self.answers(), [{"text": t, "value": None} for t in texts])
        self.assertEqual(self.live_speakers(), 1)


if __name__ == "__main__":
    e2e.main()
