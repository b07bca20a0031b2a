// Permission manifests and the resolved capability table with its command check.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.hpp"

namespace lumor::shell {

struct Permission {
    std::string identifier;                 // "allow-lumor-window-ctl"
    std::optional<std::string> description;
    std::vector<std::string> allow;         // command keys
    std::vector<std::string> deny;
};

// A named set of permissions; its members are identifiers in the same manifest, or
// "manifest:identifier" for another manifest's.
struct PermissionSet {
    std::string identifier;                 // "default"
    std::string description;
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
};

struct GrantOrigin {
    bool local = false;                     // the shell's own local content
    std::optional<url::UrlPattern> pattern; // remote: compiled pattern (source() gives its text)
};

struct CommandGrant {
    GrantOrigin origin;
    std::vector<url::Glob> windows;
    std::vector<url::Glob> webviews;
    std::optional<std::size_t> scope_id;
};

struct CapabilityTable {
    // Looked up by the name as sent, without making a string of it first.
    using Grants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
    Grants allowed_commands;
    Grants denied_commands;
    bool has_app_manifest = false;
};

// Who is calling, as the bridge saw it (never from page-controlled data).
struct CallSite {
    std::string_view window_label;
    std::string_view webview_label;
    // The calling frame's own origin as the engine reported it ("null" for opaque origins), or
    // "local" for the shell's own local content.
    std::string_view frame_origin;
    bool local_content = false;
};

// The one command check: the grant that admits the call, or nullptr (the caller then answers
// "Command {} not allowed by ACL").
const CommandGrant* check_command(const CapabilityTable& table, std::string_view command, const CallSite& site);

}  // namespace lumor::shell
