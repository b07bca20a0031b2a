#include "src/main/speech.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/process/process.hpp"

namespace lumor::app {
namespace {

// The cancel run is waited for, with the streams inherited, so that the next text replaces what
// is being spoken instead of queueing behind it.
void cancel_speech() {
    (void)process::run_and_wait({std::string(SPEECH_PROGRAM), {"-C"}, process::Output::Inherit});
}

}  // namespace

std::optional<std::string> probe_speech_engine() {
    const auto status = process::run_and_wait({"which", {std::string(SPEECH_PROGRAM)}, process::Output::Null});
    if (status && *status == 0) return std::string(SPEECH_PROGRAM);
    return std::nullopt;
}

std::string cut_speech_text(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    std::size_t count = 0;
    while (end < text.size() && count < limit) {
        // Continuation bytes belong to the scalar value before them.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        ++count;
    }
    return std::string(text.substr(0, end));
}

bool is_blank_text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // A broken sequence is something to say, not space.
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

int speech_rate_value(float rate) {
    // NaN fails both tests and so counts as the low end, like every other rate below 0.1.
    const float clamped = rate >= 2.0f ? 2.0f : (rate > 0.1f ? rate : 0.1f);
    const float scaled = std::round((clamped - 1.0f) * 100.0f);
    return std::clamp(static_cast<int>(scaled), -100, 100);
}

std::string primary_language(std::string_view lang) {
    return std::string(lang.substr(0, lang.find_first_of("-_")));
}

std::vector<std::string> speak_arguments(const std::string& text, const std::optional<std::string>& lang, float rate) {
    std::vector<std::string> args{"-r", std::to_string(speech_rate_value(rate))};
    if (lang) {
        args.emplace_back("-l");
        args.push_back(primary_language(*lang));
    }
    args.emplace_back("--");
    args.push_back(text);
    return args;
}

Expected<void> speak_text(const std::string& text, const std::optional<std::string>& lang, float rate) {
    if (!probe_speech_engine()) return unexpected(std::string("no tts backend"));
    const std::string cut = cut_speech_text(text);
    if (is_blank_text(cut)) return {};
    cancel_speech();
    return process::spawn_detached({std::string(SPEECH_PROGRAM), speak_arguments(cut, lang, rate), process::Output::Null});
}

void stop_speaking() {
    if (probe_speech_engine()) cancel_speech();
}

bool speech_available_cached() {
    // Filled once by the first call; a later install or removal does not change it.
    static const bool available = probe_speech_engine().has_value();
    return available;
}

}  // namespace lumor::app
