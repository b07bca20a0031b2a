// Speech through the desktop's speech-dispatcher: every action starts its command-line client
// "spd-say" (never through a shell); availability is learnt by asking "which" for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"

namespace lumor::speech {

inline constexpr std::string_view SPEECH_PROGRAM = "spd-say";
inline constexpr std::size_t MAX_SPEECH_TEXT = 400;   // Unicode scalar values
// A cancel run still going after this is killed: a hung speech service must not stall the queue.
inline constexpr std::chrono::milliseconds CANCEL_TIME_LIMIT{3000};

// "spd-say" when "which spd-say" ends with status 0, otherwise nothing.
std::optional<std::string> probe_speech_engine();

// The first `limit` scalar values of a UTF-8 text; a shorter text whole.
std::string cut_speech_text(std::string_view text, std::size_t limit = MAX_SPEECH_TEXT);

// The speech program's rate for a factor (1.0 normal): -90..100. The one clamp of the rate: the
// factor is held between 0.1 and 2.0 here, NaN and infinities included.
int speech_rate_value(float rate);

// The part of a language tag before its first "-" or "_".
std::string primary_language(std::string_view lang);

// The speak run's arguments: "-r" R, ["-l" language], "--", text.
std::vector<std::string> speak_arguments(const std::string& text, const std::optional<std::string>& lang, float rate);

using SpeechAnswer = std::function<void(Expected<void>)>;

// The body of tts_speak after its arguments were read. The probe, the cut and the blank test run
// on the calling thread, which then returns; the cancel and speak runs wait their turn in the
// speech queue. `done` gets the answer exactly once: at once for no backend or a blank text,
// otherwise as soon as the speak run was started (or could not be).
void speak_text(const std::string& text, const std::optional<std::string>& lang, float rate, SpeechAnswer done);

// The body of tts_stop: the probe on the calling thread, then a cancel run queued behind the
// earlier speech; failures are ignored. Returns without waiting for the cancel run.
void stop_speaking();

// The first answer of the probe, kept for the rest of the process.
bool speech_available_cached();

}  // namespace lumor::speech
