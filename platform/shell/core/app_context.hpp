// What the shell knows about the application before the first window: identity, local content,
// icon, package information, permission manifests, capability table, global scripts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/core/capability.hpp"

namespace lumor::shell {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string frontend_dist;                 // local content directory
    std::vector<std::string> bundle_icons;
    bool with_global_script_interface = true;
    bool use_identifier_as_gtk_app_id = false;
};

// Path -> brotli-compressed bytes.
struct AssetTable {
    std::map<std::string, std::vector<std::uint8_t>> compressed;
};

struct Icon {
    const std::uint8_t* rgba = nullptr;        // width*height*4 bytes, constant data
    std::uint32_t width = 0, height = 0;
};

struct AppContext {
    AppConfig config;
    AssetTable assets;
    Icon default_window_icon;
    PackageInfo package_info;
    std::map<std::string, PermissionManifest> permission_manifests;
    CapabilityTable capabilities;
    std::vector<std::string_view> global_scripts;   // constant texts, referred to
};

}  // namespace lumor::shell
