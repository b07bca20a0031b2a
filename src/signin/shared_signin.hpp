// What the whole sign-in integration and the two command-line modes share: the switch, reading
// the shared record, sign-out everywhere, and the failure value of the sign-in jobs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/base/expected.hpp"
#include "shared-signin/src/net/reply.hpp"
#include "shared-signin/src/net/signin_context.hpp"
#include "shared-signin/src/shared_record.hpp"
#include "src/signin/signin_log.hpp"

namespace lumor::signin {

// The failure of sign-out everywhere and of the blocking sign-in jobs. A `Message` carries one of
// the fixed codes BadToken, BadTicket, Unavailable or BadReply, never a free text.
class SigninError {
public:
    enum class Kind { Busy, Refused, NoVault, Message };

    static SigninError busy() { return {Kind::Busy, SigninCode::Busy}; }
    static SigninError refused() { return {Kind::Refused, SigninCode::Refused}; }
    static SigninError no_vault() { return {Kind::NoVault, SigninCode::NoVault}; }
    static SigninError bad_token() { return {Kind::Message, SigninCode::BadToken}; }
    static SigninError bad_ticket() { return {Kind::Message, SigninCode::BadTicket}; }
    // Refused → Refused, Unavailable → "unavailable", BadReply → "bad-reply".
    static SigninError from_reply(signin::ReplyError error);

    SigninError() = default;
    Kind kind() const { return kind_; }
    SigninCode code() const { return code_; }
    std::string_view word() const { return code_word(code_); }

    bool operator==(const SigninError&) const = default;

private:
    SigninError(Kind kind, SigninCode code) : kind_(kind), code_(code) {}
    Kind kind_ = Kind::NoVault;
    SigninCode code_ = SigninCode::NoVault;
};

// Asking the Secret Service failed; its own text is not kept, since no caller may show it.
struct StoreFailure {};

// The environment switch LUMOR_SHARED_SIGNIN: off only for "0" (surrounding Unicode white space
// ignored); unset, not UTF-8 and every other value mean on. Read afresh at every call.
bool shared_signin_enabled();

// A record; none when there is no entry or its text is not a valid record; or a store failure.
// Takes no lock and writes nothing.
Expected<std::optional<signin::SharedRecord>, StoreFailure> load_shared_record(const signin::SigninContext& context);

// Gets the marker value a sign-out has written, while it still holds the device lock.
using MarkerWritten = std::function<void(std::int64_t)>;

// Sign-out everywhere under the device lock: the logout call for a stored record (its outcome
// ignored), the entry deleted, the sign-out marker advanced. True when a usable record was there;
// fails only with Busy or NoVault. `written`, when given, gets the new marker value before the
// lock is released (not called when the marker could not be written).
Expected<bool, SigninError> shared_sign_out(signin::SigninContext& context, const MarkerWritten& written = {});

}  // namespace lumor::signin
