#include "platform/shell/capability.hpp"

#include <optional>

namespace lumor::shell {

namespace {

constexpr std::string_view BUILTIN_PREFIX = "plugin:";

bool labels_match(const CommandGrant& grant, const CallSite& site) {
    for (const url::Glob& glob : grant.webviews) {
        if (glob.matches(site.webview_label)) return true;
    }
    for (const url::Glob& glob : grant.windows) {
        if (glob.matches(site.window_label)) return true;
    }
    return false;
}

// Admits a call that the table does not govern (a program command from local content while the
// application has no manifest of its own); it names no window and no origin.
const CommandGrant& ungoverned_grant() {
    static const CommandGrant grant{GrantOrigin{true, std::nullopt}, {}, {}, std::nullopt};
    return grant;
}

}  // namespace

const CommandGrant* check_command(const CapabilityTable& table, std::string_view command, const CallSite& site) {
    // The maps compare whole byte strings: case, blanks and prefixes all count.
    const std::string key(command);
    if (table.denied_commands.find(key) != table.denied_commands.end()) return nullptr;

    const bool builtin = command.starts_with(BUILTIN_PREFIX);
    const bool remote = !site.local_content;
    const bool governed = builtin || remote || table.has_app_manifest;

    const auto entry = table.allowed_commands.find(key);
    if (entry == table.allowed_commands.end()) return governed ? nullptr : &ungoverned_grant();

    // The calling frame's origin is parsed at most once per call, and only when a remote grant's
    // labels already match; an opaque origin ("null") parses to nothing and matches no pattern.
    std::optional<url::Result<url::Url>> frame;
    for (const CommandGrant& grant : entry->second) {
        if (grant.origin.local != site.local_content) continue;
        if (!labels_match(grant, site)) continue;
        if (grant.origin.local) return &grant;
        if (!grant.origin.pattern) continue;
        if (!frame) frame.emplace(url::parse(site.frame_origin));
        if (frame->ok() && grant.origin.pattern->test(frame->value())) return &grant;
    }
    return governed ? nullptr : &ungoverned_grant();
}

}  // namespace lumor::shell
