// The installer key of a shell built without one, linked into lumor-corvanta-nokey in place of the
// configured key: the story of that build shows that it starts nothing, however it is signed.
#include "src/update/update_key.hpp"

namespace lumor::update {

std::string_view installer_public_key() { return {}; }

}  // namespace lumor::update
