#include "src/main/setup_hook.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/url/url.hpp"
#include "src/main/init_script.hpp"
#include "src/main/main_window.hpp"
#include "src/main/update_slot.hpp"
#include "src/signin/signed_out_watcher.hpp"
#include "src/signin/startup_handoff.hpp"

namespace lumor::app {
namespace {

[[noreturn]] void fatal_start_address(const std::string& reason) {
    std::fprintf(stderr, "invalid start address: %s\n", reason.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

shell::OpResult setup_hook(shell::App app, std::string title, const std::string& configured_start_address) {
    // 1. The update state, once for the process; a second registration keeps the first.
    app.manage(std::make_shared<UpdateSlot>());

    // 2. The hand-off decides what the window opens; it may wait for the lock and the platform.
    const std::string answered = startup_handoff(configured_start_address);

    // 3. A web address, or the local page.
    std::string window_address;
    if (begins_with_http(answered)) {
        auto parsed = url::parse(answered);
        if (!parsed) fatal_start_address(parsed.error());
        window_address = parsed->href();
    }

    // 4.-5. The prefix always carries the configured address, not the hand-off address.
    const std::string script = compose_init_script(configured_start_address, boot_language());

    // 6. The main window.
    auto window = app.create_window(main_window_config(title, window_address, script));
    if (!window) return unexpected(window.error());

    // 7. Best effort: the window stays usable without web media.
    (void)window->enable_web_media();

    // 8. Only a web start address gets a policy; its host may be none, which denies everything.
    if (begins_with_http(configured_start_address)) {
        auto start_host = host_of(configured_start_address);
        (void)window->set_permission_policy(
            [start_host = std::move(start_host)](shell::PermissionKind kind, const std::optional<std::string>& current_url) {
                return permission_allowed(kind, current_url, start_host);
            });
    }

    // 9. The focus check and the watcher, when shared sign-in is on.
    install_signed_out_checks(*window, configured_start_address);
    return {};
}

}  // namespace lumor::app
