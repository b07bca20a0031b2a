#include "src/window/main_window.hpp"

#include <utility>

#include "src/window/address.hpp"

namespace lumor::window {

shell::WindowConfig main_window_config(const std::string& title, const std::string& address, std::string init_script) {
    shell::WindowConfig config;
    config.label = "main";
    config.title = title;
    config.url = address;
    config.local_path = "index.html";
    config.width = 1280;
    config.height = 800;
    config.min_width = 480;
    config.min_height = 360;
    config.maximized = true;
    config.drag_drop_interception = false;
    config.init_scripts = {std::move(init_script)};
    return config;
}

bool permission_allowed(shell::PermissionKind kind, const std::optional<std::string>& current_url,
                        const std::optional<std::string>& start_host) {
    if (kind != shell::PermissionKind::Geolocation && kind != shell::PermissionKind::UserMedia) return false;
    if (!current_url || !start_host) return false;
    const auto current_host = host_of(*current_url);
    return current_host && *current_host == *start_host;
}

}  // namespace lumor::window
