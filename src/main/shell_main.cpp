/*
 * Takes the process from its arguments to the running desktop shell. A command-line mode may end
 * it first; otherwise the start address and title are worked out, the application context is built
 * on a short-lived thread, and the shell takes over the calling thread. Failures while building
 * end the process with status 101.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dist-stub/embedded_assets.hpp"
#include "platform/process/process.hpp"
#include "platform/shell/shell.hpp"
#include "src/main/app_context.hpp"
#include "src/main/commands.hpp"
#include "src/main/setup_hook.hpp"
#include "src/main/startup.hpp"
#include "src/main/window_title.hpp"
#include "src/signin/command_line_mode.hpp"

namespace lumor::app {
namespace {

[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

// The context is built on the start-up thread, which is joined at once.
shell::AppContext build_context_on_startup_thread() {
    std::optional<shell::AppContext> context;
    // Capturing context by reference works because the thread is joined before this call returns.
    // Exceptions are caught inside the body: one escaping a thread would terminate the process
    // without the message below.
    const int rc = run_on_startup_thread([&context, assets = dist_stub::embedded_asset_table()]() mutable {
        try {
            context.emplace(run_context_builder(std::move(assets)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "start-up thread failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "start-up thread failed\n");
        }
    });
    // A non-zero rc means the body never ran; an empty context with rc 0 means the builder threw.
    if (rc != 0) stop("unable to create thread with 8MiB stack: " + process::os_error_text(rc));
    if (!context) stop("the generated application context failed during its creation");
    return std::move(*context);
}

}  // namespace

void shell_main(int argc, char** argv) {
    const std::vector<std::string> args = read_arguments(argc, argv);

    // Must come before the builder, so a command-line mode ends without creating a context or
    // window.
    if (run_command_line_mode(args)) std::exit(0);

    // The web-engine defaults are already set: the program entry sets them before it loads this module.
    std::string start_address = configured_start_address(args);
    std::string title = window_title();

    shell::Builder builder;
    builder.command_handler(dispatch_command);
    // The setup closure owns the title and address, since it is handed over here and called by the
    // shell.
    builder.setup([title = std::move(title), start_address = std::move(start_address)](shell::App app) mutable {
        return setup_hook(std::move(app), std::move(title), start_address);
    });

    auto app = builder.build(build_context_on_startup_thread());
    if (!app) stop("error while running lumor desktop shell: " + app.error());
    shell::run(std::move(*app));
}

}  // namespace lumor::app
