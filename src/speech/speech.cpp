#include "src/speech/speech.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/base/white_space.hpp"
#include "platform/process/process.hpp"
#include "platform/runtime/runtime.hpp"

namespace lumor::speech {
namespace {

// Cancel and speak runs wait on the speech service, so they never run on the thread that drives
// the windows. They run here one at a time, in call order, on the blocking pool.
class SpeechQueue {
public:
    void push(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (draining_) return;
            draining_ = true;
        }
        try {
            runtime::spawn_blocking_raw([this] { drain(); });
        } catch (const std::system_error&) {
            drain();   // no thread to be had: better late here than a call never answered
        }
    }

    // Touched only by the job that runs, one at a time.
    std::shared_ptr<process::Child> speaker;

private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) {
                    draining_ = false;
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                job();
            } catch (...) {
                // A job that throws ends; the ones behind it still run.
            }
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool draining_ = false;
};

SpeechQueue& speech_queue() {
    // Never destroyed: a job may still run while exit() runs static destructors.
    static auto* queue = new SpeechQueue;
    return *queue;
}

// Our last speak run, when it still runs (stuck on a slow service), is ended after the cancel run
// and before the next one starts: one speaker of ours at most, and it is the newest.
void end_last_speaker(SpeechQueue& queue) {
    if (queue.speaker) queue.speaker->end();
    queue.speaker.reset();
}

// The cancel run is waited for, with the streams inherited, so that the next text replaces what
// is being spoken instead of queueing behind it.
void cancel_speech() {
    (void)process::run_and_wait({std::string(SPEECH_PROGRAM), {"-C"}, process::Output::Inherit}, CANCEL_TIME_LIMIT);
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

void speak_text(const std::string& text, const std::optional<std::string>& lang, float rate, SpeechAnswer done) {
    if (!probe_speech_engine()) return done(unexpected(std::string("no tts backend")));
    std::string cut = cut_speech_text(text);
    if (base::is_blank(cut)) return done({});
    auto args = speak_arguments(cut, lang, rate);
    speech_queue().push([args = std::move(args), done = std::move(done)] {
        SpeechQueue& queue = speech_queue();
        cancel_speech();
        end_last_speaker(queue);
        auto started = process::spawn_watched({std::string(SPEECH_PROGRAM), args, process::Output::Null});
        if (!started) return done(unexpected(started.error()));
        queue.speaker = std::move(*started);
        done({});
    });
}

void stop_speaking() {
    if (!probe_speech_engine()) return;
    speech_queue().push([] {
        cancel_speech();
        end_last_speaker(speech_queue());
    });
}

bool speech_available_cached() {
    // Filled once by the first call; a later install or removal does not change it.
    static const bool available = probe_speech_engine().has_value();
    return available;
}

}  // namespace lumor::speech
