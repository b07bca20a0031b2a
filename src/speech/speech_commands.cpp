// tts_available, tts_speak and tts_stop.
#include "src/speech/speech_commands.hpp"

#include <limits>

#include "platform/shell/core/arguments.hpp"
#include "src/speech/speech.hpp"

namespace lumor::speech {

void tts_available(shell::Invoke call) {
    call.resolve(speech_available_cached());
}

void tts_speak(shell::Invoke call) {
    auto text = shell::required_string(call, "text");
    if (!text) return call.reject(text.error());
    auto lang = shell::optional_string(call, "lang");
    if (!lang) return call.reject(lang.error());
    // The rate becomes a single-precision factor, and a wrong kind is told so.
    auto rate = shell::optional_value(call, "rate");
    if (!rate) return call.reject(rate.error());
    if (!rate->is_null() && !rate->is_number()) {
        return call.reject("invalid args `rate` for command `tts_speak`: " +
                           shell::type_mismatch_text(*rate, "a single-precision number"));
    }

    // Narrowed to single precision; a double beyond float's range has no float and becomes the
    // infinity on its side. The clamp itself is speech_rate_value's.
    const double r = rate->is_null() ? 1.0 : rate->get<double>();
    constexpr double FLOAT_MAX = std::numeric_limits<float>::max();
    constexpr float INF = std::numeric_limits<float>::infinity();
    const float factor = r > FLOAT_MAX ? INF : (r < -FLOAT_MAX ? -INF : static_cast<float>(r));
    // Answered once the speak run has started; the thread that drives the windows does not wait.
    speak_text(*text, *lang, factor, [call = std::move(call)](Expected<void> spoken) {
        if (!spoken) return call.reject(spoken.error());
        call.resolve(nullptr);
    });
}

void tts_stop(shell::Invoke call) {
    stop_speaking();   // queued behind earlier speech, not waited for
    call.resolve(nullptr);
}

}  // namespace lumor::speech
