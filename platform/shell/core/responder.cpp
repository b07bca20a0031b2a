/*
 * Invoke's resolve and reject both go through answer(), which, like the destructor, delivers only
 * if it is the first to set `done_`.
 */
#include "platform/shell/core/responder.hpp"

#include "platform/shell/core/bridge_rules.hpp"
#include "platform/shell/shell.hpp"

namespace lumor::shell {

Responder::~Responder() {
    if (!done_.exchange(true, std::memory_order_acq_rel) && deliver_) {
        // An exception leaving a destructor would end the process, so one from the delivery is
        // swallowed.
        try {
            deliver_(false, json_string(NO_ANSWER_TEXT));
        } catch (...) {
        }
    }
}

bool Responder::answer(bool ok, std::string json_text) {
    if (done_.exchange(true, std::memory_order_acq_rel)) return false;
    if (deliver_) deliver_(ok, std::move(json_text));
    // The delivery owns what it needs now; whatever the closure holds goes with it.
    deliver_ = nullptr;
    return true;
}

void Invoke::resolve(Json value) const {
    if (!responder) return;
    // Invalid UTF-8 in a string becomes U+FFFD instead of making dump throw before anything is
    // answered.
    responder->answer(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Invoke::reject(std::string text) const {
    if (!responder) return;
    responder->answer(false, json_string(text));
}

}  // namespace lumor::shell
