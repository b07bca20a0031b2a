// The application's permission manifest and the shell's built-in module manifests.
#pragma once

#include <map>
#include <string>

#include "platform/shell/core/capability.hpp"

namespace lumor::app {

// "__app-acl__" plus "core" and the nine "core:*" module manifests.
std::map<std::string, shell::PermissionManifest> build_permission_manifests();

}  // namespace lumor::app
