#include "src/app/shell_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dist-stub/embedded_assets.hpp"
#include "platform/base/fatal.hpp"
#include "platform/process/process.hpp"
#include "platform/shell/shell.hpp"
#include "src/app/app_context.hpp"
#include "src/app/setup_hook.hpp"
#include "src/app/start_address.hpp"
#include "src/app/startup_thread.hpp"
#include "src/commands/command_table.hpp"
#include "src/window/window_title.hpp"

namespace lumor::app {
namespace {

// The context is built on the start-up thread, which is joined at once.
shell::AppContext build_context_on_startup_thread() {
    std::optional<shell::AppContext> context;
    const int rc = run_on_startup_thread([&context, assets = dist_stub::embedded_asset_table()]() mutable {
        try {
            context.emplace(run_context_builder(std::move(assets)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "start-up thread failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "start-up thread failed\n");
        }
    });
    if (rc != 0) base::fatal_exit("unable to create thread with 8MiB stack: " + process::os_error_text(rc));
    if (!context) base::fatal_exit("the generated application context failed during its creation");
    return std::move(*context);
}

}  // namespace

void shell_main(const std::vector<std::string>& args) {
    // The program entry has checked the arguments, run any command-line mode and set the engine's
    // environment defaults before it loaded this module.
    std::string start_address = configured_start_address(args);
    std::string title = window::window_title();

    shell::Builder builder;
    builder.command_handler(commands::dispatch_command);
    builder.setup([title = std::move(title), start_address = std::move(start_address)](shell::App app) mutable {
        return setup_hook(std::move(app), std::move(title), start_address);
    });

    auto app = builder.build(build_context_on_startup_thread());
    if (!app) base::fatal_exit("error while running lumor desktop shell: " + app.error());
    shell::run(std::move(*app));
}

}  // namespace lumor::app
