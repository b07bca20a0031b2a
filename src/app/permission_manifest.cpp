#include "src/app/permission_manifest.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "src/app/builtin_grants.hpp"
#include "src/commands/command_table.hpp"

namespace lumor::app {

namespace {

std::string hyphenated(std::string_view command) {
    std::string k(command);
    std::replace(k.begin(), k.end(), '_', '-');
    return k;
}

// One permission that allows exactly `command` and one that denies exactly it.
void add_permission_pair(shell::PermissionManifest& manifest, std::string_view command) {
    const std::string k = hyphenated(command);
    shell::Permission allow{"allow-" + k, {}, {std::string(command)}, {}};
    shell::Permission deny{"deny-" + k, {}, {}, {std::string(command)}};
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
}

shell::PermissionManifest module_manifest(const BuiltinModule& module) {
    shell::PermissionManifest manifest;
    shell::PermissionSet defaults{"default", "Commands of the " + std::string(module.name) + " module that pages may call", {}};
    for (std::string_view command : module.granted) {
        add_permission_pair(manifest, command);
        defaults.permissions.push_back("allow-" + hyphenated(command));
    }
    manifest.default_set = std::move(defaults);
    return manifest;
}

// The members of "core:default", in the order the shell resolves them.
constexpr std::array<std::string_view, 9> CORE_DEFAULT_MEMBERS = {
    "core:path:default", "core:event:default",     "core:window:default", "core:webview:default",
    "core:app:default",  "core:image:default",     "core:resources:default", "core:menu:default",
    "core:tray:default",
};

}  // namespace

std::map<std::string, shell::PermissionManifest> build_permission_manifests() {
    std::map<std::string, shell::PermissionManifest> manifests;

    shell::PermissionManifest own;
    for (std::string_view command : commands::APP_COMMANDS) add_permission_pair(own, command);
    manifests.emplace("__app-acl__", std::move(own));

    shell::PermissionManifest core;
    shell::PermissionSet defaults{"default", "Default commands of every built-in module", {}};
    for (std::string_view member : CORE_DEFAULT_MEMBERS) defaults.permissions.emplace_back(member);
    core.default_set = std::move(defaults);
    manifests.emplace("core", std::move(core));

    for (const BuiltinModule& module : BUILTIN_MODULES) {
        manifests.emplace("core:" + std::string(module.name), module_manifest(module));
    }
    return manifests;
}

}  // namespace lumor::app
