#include "shared-signin/src/net/signin_context.hpp"

#include "shared-signin/src/net/signin_client.hpp"
#include "shared-signin/src/signin_dir.hpp"

namespace lumor::signin {

SigninContext make_signin_context() {
    return SigninContext{secret_store_ids(), signin_dir(), LOCK_WAIT, signin_http_client()};
}

}  // namespace lumor::signin
