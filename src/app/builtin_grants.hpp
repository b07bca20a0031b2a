// The shell's built-in module commands that pages are granted. The permission manifests and the
// capability table both come from these lists and the command table, so the two can never disagree.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace lumor::app {

// The commands of each built-in module that its default set allows, in byte order. The app
// module's query of the shell's own version is "shell_version".
inline constexpr std::string_view APP_MODULE[] = {
    "bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
    "supports_multiple_windows", "version"};
inline constexpr std::string_view EVENT_MODULE[] = {"emit", "emit_to", "listen", "unlisten"};
inline constexpr std::string_view IMAGE_MODULE[] = {"from_bytes", "from_path", "new", "rgba", "size"};
inline constexpr std::string_view MENU_MODULE[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
    "text"};
inline constexpr std::string_view PATH_MODULE[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};
inline constexpr std::string_view RESOURCES_MODULE[] = {"close"};
inline constexpr std::string_view TRAY_MODULE[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
inline constexpr std::string_view WEBVIEW_MODULE[] = {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"};
inline constexpr std::string_view WINDOW_MODULE[] = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
    "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"};

struct BuiltinModule {
    std::string_view name;                       // "window": its keys are "plugin:window|..."
    std::span<const std::string_view> granted;
};

inline constexpr std::array<BuiltinModule, 9> BUILTIN_MODULES = {{
    {"app", APP_MODULE},
    {"event", EVENT_MODULE},
    {"image", IMAGE_MODULE},
    {"menu", MENU_MODULE},
    {"path", PATH_MODULE},
    {"resources", RESOURCES_MODULE},
    {"tray", TRAY_MODULE},
    {"webview", WEBVIEW_MODULE},
    {"window", WINDOW_MODULE},
}};

}  // namespace lumor::app
