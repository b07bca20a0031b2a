#!/usr/bin/env python3
"""Speech: a page speaks through the desktop's speech-dispatcher.

The shell runs with a private speech-dispatcher (null audio, a recorder as its only output module),
so every assertion reads what the daemon and its synth were really given.
"""
import json
import os
import sys
import time

import lumor_e2e as e2e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "speech"))
import private_speech  # noqa: E402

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
        events = self.speech.wait_events(lambda ev: len(ev) >= 5)
        # Only tts_stop's cancel came after the two texts: the blank texts started no run at all.
        self.assertEqual(events[4:], [("cancel", None)])
        time.sleep(0.5)
        self.assertEqual(len(self.speech.events()), 5)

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
        time.sleep(0.5)
        self.assertEqual(self.speech.events(), [])
        self.assertEqual(self.speech.spoken(), [])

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


if __name__ == "__main__":
    e2e.main()
