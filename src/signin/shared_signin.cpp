#include "src/signin/shared_signin.hpp"

#include <cstdlib>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/net/signin_calls.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/white_space.hpp"

namespace lumor::app {

SigninError SigninError::from_reply(signin::ReplyError error) {
    switch (error) {
        case signin::ReplyError::Refused: return refused();
        case signin::ReplyError::Unavailable: return {Kind::Message, SigninCode::Unavailable};
        case signin::ReplyError::BadReply: return {Kind::Message, SigninCode::BadReply};
    }
    return {Kind::Message, SigninCode::Unavailable};
}

bool shared_signin_enabled() {
    const char* value = std::getenv("LUMOR_SHARED_SIGNIN");
    if (value == nullptr) return true;
    const std::string_view text(value);
    if (!base::is_valid_utf8(text)) return true;
    return base::trim_white_space(text) != "0";
}

Expected<std::optional<signin::SharedRecord>, StoreFailure> load_shared_record(const signin::SigninContext& context) {
    auto entry = signin::secret_store_entry(context.secret_ids);
    if (!entry) return unexpected(StoreFailure{});
    auto text = entry->read();
    if (!text) return unexpected(StoreFailure{});
    if (!*text) return std::optional<signin::SharedRecord>{};
    // A text that is not a record counts as no record, never as a failure.
    return signin::parse_shared_record(**text);
}

Expected<bool, SigninError> shared_sign_out(signin::SigninContext& context, const MarkerWritten& written) {
    auto lock = signin::acquire_device_lock(context.signin_dir, context.lock_wait);
    if (!lock) return unexpected(SigninError::busy());

    auto loaded = load_shared_record(context);
    if (!loaded) {
        lock->release();
        return unexpected(SigninError::no_vault());
    }
    const bool had_record = loaded->has_value();
    // The platform's answer is not read; being offline must not stop the sign-out.
    if (had_record) signin::logout_everywhere(context.http, (*loaded)->refresh_token);

    // Also removes an entry whose text is not a valid record.
    if (!signin::secret_store_delete(context.secret_ids)) {
        lock->release();
        return unexpected(SigninError::no_vault());
    }
    // Handed over under the lock: once it is released, a reader of the marker may already act.
    const auto marker = signin::write_signed_out_at(*lock);
    if (marker && written) written(*marker);
    lock->release();
    return had_record;
}

}  // namespace lumor::app
