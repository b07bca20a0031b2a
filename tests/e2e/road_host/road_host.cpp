// The program's context, commands and setup hook on the real shell, for the road stories that
// need to see past the page: once the hook has built the main window, the host prints its web
// view's media settings as the engine holds them ("engine: webrtc=1 media-stream=1") and hides the
// window, so that only the page's gate can show it again.
//
//   lumor-road-host ADDRESS
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "dist-stub/embedded_assets.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/gtk/shell_internal.hpp"
#include "src/app/app_context.hpp"
#include "src/commands/command_table.hpp"
#include "src/app/setup_hook.hpp"
#include "src/window/window_title.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumor-road-host ADDRESS\n");
        return 2;
    }
    const std::string address = argv[1];
    lumor::shell::Builder builder;
    builder.command_handler(lumor::commands::dispatch_command);
    builder.setup([address](lumor::shell::App app) -> lumor::shell::OpResult {
        auto done = lumor::app::setup_hook(app, lumor::window::window_title(), address);
        if (!done) return done;
        auto main_window = app.get_window("main");
        if (!main_window) return lumor::unexpected(std::string("no main window"));
        // The hook runs on the main thread, where the web view may be read.
        WebKitSettings* settings = webkit_web_view_get_settings(main_window->state()->view);
        std::printf("engine: webrtc=%d media-stream=%d\n", webkit_settings_get_enable_webrtc(settings) ? 1 : 0,
                    webkit_settings_get_enable_media_stream(settings) ? 1 : 0);
        std::fflush(stdout);
        return main_window->hide();
    });
    auto app = builder.build(lumor::app::build_app_context(lumor::dist_stub::embedded_asset_table()));
    if (!app) {
        std::fprintf(stderr, "shell not built: %s\n", app.error().c_str());
        return 101;
    }
    lumor::shell::run(std::move(*app));
}
