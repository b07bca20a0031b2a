#include "src/app/setup_hook.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/base/fatal.hpp"
#include "platform/url/url.hpp"
#include "src/signin/signed_out_watcher.hpp"
#include "src/signin/startup_handoff.hpp"
#include "src/update/download.hpp"
#include "src/window/address.hpp"
#include "src/window/init_script.hpp"
#include "src/window/main_window.hpp"

namespace lumor::app {

shell::OpResult setup_hook(shell::App app, std::string title, const std::string& configured_start_address) {
    // 1. The update state, once for the process; a second registration keeps the first.
    app.manage(std::make_shared<update::UpdateSlot>());

    // 2. The hand-off decides what the window opens; it may wait for the lock and the platform.
    const std::string answered = signin::startup_handoff(configured_start_address);

    // 3. A web address, or the local page.
    std::string window_address;
    if (window::begins_with_http(answered)) {
        auto parsed = url::parse(answered);
        if (!parsed) base::fatal_exit("invalid start address: " + parsed.error());
        window_address = parsed->href();
    }

    // 4.-5. The prefix always carries the configured address, not the hand-off address.
    const std::string script = window::compose_init_script(configured_start_address, window::boot_language());

    // 6. The main window.
    auto window = app.create_window(window::main_window_config(title, window_address, script));
    if (!window) return unexpected(window.error());

    // 7. Best effort: the window stays usable without web media.
    (void)window->enable_web_media();

    // 8. Only a web start address gets a policy; its host may be none, which denies everything.
    if (window::begins_with_http(configured_start_address)) {
        auto start_host = window::host_of(configured_start_address);
        (void)window->set_permission_policy(
            [start_host = std::move(start_host)](shell::PermissionKind kind, const std::optional<std::string>& current_url) {
                return window::permission_allowed(kind, current_url, start_host);
            });
    }

    // 9. The focus check and the watcher, when shared sign-in is on.
    signin::install_signed_out_checks(*window, configured_start_address);
    return {};
}

}  // namespace lumor::app
