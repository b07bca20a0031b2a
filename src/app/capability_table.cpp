#include "src/app/capability_table.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lumor/config.hpp"
#include "src/app/builtin_grants.hpp"
#include "src/commands/command_table.hpp"

namespace lumor::app {

namespace {

constexpr std::array<std::string_view, 3> WINDOW_GLOBS = {"main", "lumor-tolvane-*", "private-*"};

// The fixed texts all compile; a failure is a broken build and ends the context build.
url::Glob compile_glob(std::string_view text) {
    auto glob = url::Glob::compile(text);
    if (!glob) throw std::runtime_error("window glob " + std::string(text) + " does not compile: " + glob.error());
    return std::move(glob).value();
}

url::UrlPattern compile_pattern(const std::string& text) {
    auto pattern = url::UrlPattern::compile(text);
    if (!pattern) throw std::runtime_error("URL pattern " + text + " does not compile: " + pattern.error());
    return std::move(pattern).value();
}

shell::CommandGrant make_grant(const std::optional<std::string>& pattern_text) {
    shell::CommandGrant grant;
    if (pattern_text) {
        grant.origin.local = false;
        grant.origin.pattern = compile_pattern(*pattern_text);
    } else {
        grant.origin.local = true;
    }
    for (std::string_view glob : WINDOW_GLOBS) grant.windows.push_back(compile_glob(glob));
    return grant;
}

// Local content, the platform origin, the second service origin, every sub-host of the domain.
std::vector<shell::CommandGrant> make_grants() {
    const std::array<std::optional<std::string>, 4> origins = {
        std::nullopt,
        std::string(config::PLATFORM_ORIGIN),
        std::string(config::SECOND_ORIGIN),
        "https://*." + std::string(config::PLATFORM_DOMAIN),
    };
    std::vector<shell::CommandGrant> grants;
    grants.reserve(origins.size());
    for (const auto& origin : origins) grants.push_back(make_grant(origin));
    return grants;
}

}  // namespace

shell::CapabilityTable build_capability_table() {
    shell::CapabilityTable table;
    for (std::string_view command : commands::APP_COMMANDS) table.allowed_commands.emplace(std::string(command), make_grants());
    for (const BuiltinModule& module : BUILTIN_MODULES) {
        for (std::string_view command : module.granted) {
            std::string key = "plugin:" + std::string(module.name) + "|" + std::string(command);
            table.allowed_commands.emplace(std::move(key), make_grants());
        }
    }
    table.has_app_manifest = true;
    return table;
}

}  // namespace lumor::app
