// The publisher's Ed25519 key that install verifies against, as this build was configured.
#pragma once

#include <string_view>

namespace lumor::update {

// base64 of the key's 32 raw bytes; empty when the build has none, and then nothing verifies.
std::string_view installer_public_key();

}  // namespace lumor::update
