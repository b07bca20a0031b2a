// The settings every shared sign-in operation takes. Built by the caller just before use and
// dropped afterwards; nothing is shared between two contexts.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/http/http_client.hpp"
#include "shared-signin/src/secret_store.hpp"

namespace lumor::signin {

inline constexpr std::chrono::seconds LOCK_WAIT{3};

struct SigninContext {
    SecretStoreIds secret_ids;
    std::filesystem::path signin_dir;
    std::chrono::milliseconds lock_wait;
    http::Client http;
};

// secret_store_ids(), signin_dir(), 3 seconds and signin_http_client().
SigninContext make_signin_context();

}  // namespace lumor::signin
