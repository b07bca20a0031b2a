#include "src/signin/signed_out_watcher.hpp"

#include <pthread.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/fatal.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "shared-signin/src/signin_dir.hpp"
#include "src/signin/browsing_reset.hpp"
#include "src/signin/shared_signin.hpp"
#include "src/signin/signin_log.hpp"

namespace lumor::signin {
namespace {

// Takes `marker` over when it is newer than what was last acted on. The comparison and the
// exchange are one step, so of a watcher check and a focus check that meet, only one acts.
bool take_newer_marker(std::int64_t marker) {
    std::int64_t seen = last_signed_out_seen.load();
    while (marker > seen) {
        if (last_signed_out_seen.compare_exchange_weak(seen, marker)) return true;
    }
    return false;
}

}  // namespace

bool signed_out_watch(const shell::Window& main_window, const std::string& start_address) {
    const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
    if (take_newer_marker(marker)) {
        signin_log(SigninLine::SignedOutElsewhere);
        return clear_browsing_data_and_load(main_window, start_address);
    }
    return main_window.alive();
}

void signed_out_watcher(shell::Window main_window, std::string start_address) {
    pthread_setname_np(pthread_self(), "signout-watch");
    do {
        std::this_thread::sleep_for(WATCH_PERIOD);
    } while (signed_out_watch(main_window, start_address));
}

void focus_check_hook(const shell::Window& main_window, const std::string& start_address) {
    // The handler lives in the window itself: it holds the window weakly, not to keep it alive.
    std::weak_ptr<shell::WindowState> weak = main_window.state();
    shell::Window window = main_window;
    (void)window.on_focus_in([weak = std::move(weak), start_address]() {
        if (auto state = weak.lock()) (void)signed_out_watch(shell::Window(std::move(state)), start_address);
    });
}

void install_signed_out_checks(shell::Window main_window, const std::string& configured_start_address) {
    if (!shared_signin_enabled()) return;
    focus_check_hook(main_window, configured_start_address);
    try {
        std::thread(signed_out_watcher, std::move(main_window), configured_start_address).detach();
    } catch (const std::system_error&) {
        base::fatal_exit("failed to spawn thread");
    }
}

}  // namespace lumor::signin
