#include "src/signin/startup_handoff.hpp"

#include <optional>
#include <utility>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/net/signin_calls.hpp"
#include "shared-signin/src/net/signin_context.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/shared_record.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "shared-signin/src/url/handoff.hpp"
#include "src/signin/shared_signin.hpp"
#include "src/signin/signed_out_watcher.hpp"
#include "src/signin/signin_log.hpp"

namespace lumor::signin {
namespace {

// The hand-off address, or why there is none. Runs while `lock` is held.
Expected<std::string, SigninCode> renew_and_hand_off(signin::SigninContext& context,
                                                     const std::string& configured_start_address) {
    auto loaded = load_shared_record(context);
    if (!loaded) return unexpected(SigninCode::NoVault);
    if (!*loaded) return unexpected(SigninCode::NoRecord);
    const signin::SharedRecord& stored = **loaded;

    auto refreshed = signin::refresh_session(context.http, stored.refresh_token);
    if (!refreshed) {
        if (refreshed.error() != signin::ReplyError::Refused) return unexpected(SigninCode::Offline);
        // Only the platform's refusal removes the record; a failed removal changes nothing here.
        (void)signin::secret_store_delete(context.secret_ids);
        return unexpected(SigninCode::Refused);
    }

    // The user id is kept; the old record stays when the new token breaks a record rule.
    auto renewed = signin::new_shared_record(stored.user_id, refreshed->refresh_token);
    if (!renewed) return unexpected(SigninCode::NoVault);
    if (!signin::secret_store_put(context.secret_ids, signin::shared_record_json(*renewed))) {
        return unexpected(SigninCode::NoVault);
    }

    // The same client, so the ticket call reuses the refresh call's connection.
    auto ticket = signin::request_ticket(context.http, refreshed->access_token);
    if (!ticket) {
        if (ticket.error() != signin::ReplyError::Refused) return unexpected(SigninCode::Offline);
        (void)signin::secret_store_delete(context.secret_ids);
        return unexpected(SigninCode::Refused);
    }
    return signin::handoff_url(*ticket, signin::address_next_path(configured_start_address));
}

}  // namespace

std::string startup_handoff(const std::string& configured_start_address) {
    if (!shared_signin_enabled()) {
        signin_log(SigninLine::StartOff);
        return configured_start_address;
    }
    auto context = signin::make_signin_context();

    // Before the lock is asked for: a sign-out made before this start is not acted on.
    last_signed_out_seen.exchange(signin::read_signed_out_at(context.signin_dir));

    std::optional<std::string> handoff;
    SigninCode outcome = SigninCode::Busy;
    {
        auto lock = signin::acquire_device_lock(context.signin_dir, context.lock_wait);
        if (lock) {
            auto answer = renew_and_hand_off(context, configured_start_address);
            if (answer) {
                handoff = std::move(*answer);
            } else {
                outcome = answer.error();
            }
            lock->release();
        }
    }
    if (handoff) {
        signin_log(SigninLine::StartHandoff);
        return std::move(*handoff);
    }
    signin_log(SigninCodeLine::StartOwnSignin, outcome);
    return configured_start_address;
}

}  // namespace lumor::signin
