// Alone in its file on purpose: a test build of the shell links its own definition in place of
// this one to run without a key, with every other object the same.
#include "src/update/update_key.hpp"

#include "lumor/config.hpp"

namespace lumor::update {

std::string_view installer_public_key() { return config::INSTALLER_PUBLIC_KEY; }

}  // namespace lumor::update
