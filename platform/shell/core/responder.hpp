// The answer channel of one command call: takes exactly one answer, from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace lumor::shell {

class Responder {
public:
    // `deliver` gets the one answer: ok, and the JSON text (the value, or the error as a JSON
    // string). It may run on any thread and must hand the answer over to the main thread itself.
    using Deliver = std::function<void(bool ok, std::string json_text)>;

    explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
    // A call dropped unanswered is answered with an error, so the page's promise never hangs.
    ~Responder();

    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // False, and nothing is delivered, when the call was answered before.
    bool answer(bool ok, std::string json_text);
    bool answered() const { return done_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> done_{false};
    Deliver deliver_;
};

// What the page sees when its call went down without an answer.
inline constexpr const char* NO_ANSWER_TEXT = "the command ended without an answer";

}  // namespace lumor::shell
