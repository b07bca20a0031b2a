#include "src/app/app_context.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lumor/config.hpp"
#include "platform/shell/gtk/global_script_interface.hpp"
#include "src/app/capability_table.hpp"
#include "src/app/permission_manifest.hpp"

namespace lumor::app {
namespace {

constexpr std::uint32_t ICON_SIZE = 32;
constexpr std::uint8_t WINDOW_ICON_RGBA[ICON_SIZE * ICON_SIZE * 4] = {
#include "data/icons/window_icon_rgba.inc"
};

constexpr char PRODUCT_NAME[] = "Lumor-corvanta";
constexpr char VERSION[] = "1.0.0";

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with decimal parts without leading zeros.
shell::SemVer parse_semver(std::string_view text) {
    shell::SemVer v;
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) throw std::invalid_argument("bad version");
        const std::string_view number = text.substr(0, dot);
        if (number.empty() || (number.size() > 1 && number[0] == '0') || number.size() > 19) {
            throw std::invalid_argument("bad version");
        }
        std::uint64_t value = 0;
        for (const char c : number) {
            if (c < '0' || c > '9') throw std::invalid_argument("bad version");
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        *parts[i] = value;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return v;
}

}  // namespace

shell::AppContext build_app_context(shell::AssetTable assets) {
    shell::AppContext context;

    context.config.product_name = PRODUCT_NAME;
    context.config.version = VERSION;
    context.config.identifier = config::APP_ID;
    context.config.frontend_dist = "../dist-stub";
    context.config.bundle_icons = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
    context.config.with_global_script_interface = true;
    context.config.use_identifier_as_gtk_app_id = false;

    context.assets = std::move(assets);
    context.default_window_icon = {WINDOW_ICON_RGBA, ICON_SIZE, ICON_SIZE};

    context.package_info.name = PRODUCT_NAME;
    context.package_info.version = parse_semver(VERSION);
    context.package_info.authors = "Lumor";
    context.package_info.description = "Lumor desktop standalone — corvanta";
    context.package_info.package_name = "lumor_corvanta";

    context.permission_manifests = build_permission_manifests();
    context.capabilities = build_capability_table();
    // The switch above puts the shell's own interface into every page; it is the one global script.
    context.global_scripts = {shell::GLOBAL_SCRIPT_INTERFACE};
    return context;
}

shell::AppContext run_context_builder(shell::AssetTable assets) {
    return build_app_context(std::move(assets));
}

}  // namespace lumor::app
