// The program's own setup hook, context and command handler on the real shell, started with a
// configured start address that the program itself could never be given (one that does not begin
// with "http", or an "http" one that does not parse), for the start-up story:
//
//   lumor-startup-host ADDRESS [--allow-all-permissions]
//   lumor-startup-host --no-setup
//
// Once the main window shows the local page, a probe in it reports to the stand-in platform what
// the page holds and how a geolocation request was settled. With --allow-all-permissions a policy
// that allows everything is connected after the hook, so the story can see that requests from the
// local page do reach a policy when there is one. With --no-setup the shell is built with the
// program's context and no hook; once its loop has run a while, the number of windows it holds is
// printed ("windows: N") and the shell exits with 0.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "dist-stub/embedded_assets.hpp"
#include "lumor/config.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/shell.hpp"
#include "src/app/app_context.hpp"
#include "src/commands/command_table.hpp"
#include "src/app/setup_hook.hpp"
#include "src/window/window_title.hpp"

namespace {

std::string probe_script() {
    return std::string(R"JS((function () {
  if (location.protocol !== "lumor:" || window.__startupProbe) return;
  window.__startupProbe = true;
  var core = window.__LUMOR_SHELL__ && window.__LUMOR_SHELL__.core;
  var seen = {
    key: "startup.local",
    href: location.href,
    doctype: document.doctype ? document.doctype.name : null,
    body: document.body ? document.body.innerHTML.trim() : null,   // the line feed after </html>
    invoke: core ? typeof core.invoke : null,
    panelUrl: typeof window.__LM_PANEL_URL === "string" ? window.__LM_PANEL_URL : null
  };
  function send(answer) {
    seen.geolocation = answer;
    fetch(")JS") + lumor::config::PLATFORM_ORIGIN + R"JS(/__e2e/report", {
      method: "POST", headers: { "Content-Type": "text/plain" }, body: JSON.stringify(seen)
    });
  }
  if (!navigator.geolocation) return send("no-api");
  navigator.geolocation.getCurrentPosition(
    function () { send("position"); },
    function (e) { send(e.code === e.PERMISSION_DENIED ? "denied" : "allowed:" + e.code); },
    { timeout: 10000, maximumAge: 0 });
})();)JS";
}

// Evaluates the probe until the local page has taken it; the probe itself runs once per page.
void probe_when_local(lumor::shell::Window window) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string script = probe_script();
    while (window.alive() && std::chrono::steady_clock::now() < until) {
        const auto url = window.current_url();
        if (url && url->starts_with("lumor:")) (void)window.evaluate_script(script);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

}  // namespace

// Waits on the loop itself, so the count is taken only once the loop runs.
void count_windows_then_exit(lumor::shell::App app) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto count = lumor::runtime::run_on_main([app] { return app.windows().size(); });
    std::printf("windows: %zu\n", count.value_or(9999));
    std::fflush(stdout);
    app.exit(0);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--no-setup") == 0) {
        lumor::shell::Builder builder;
        builder.command_handler(lumor::commands::dispatch_command);
        auto app = builder.build(lumor::app::build_app_context(lumor::dist_stub::embedded_asset_table()));
        if (!app) {
            std::fprintf(stderr, "shell not built: %s\n", app.error().c_str());
            return 101;
        }
        std::thread(count_windows_then_exit, *app).detach();
        lumor::shell::run(std::move(*app));
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumor-startup-host ADDRESS [--allow-all-permissions] | --no-setup\n");
        return 2;
    }
    const std::string address = argv[1];
    const bool allow_all = argc > 2 && std::strcmp(argv[2], "--allow-all-permissions") == 0;

    lumor::shell::Builder builder;
    builder.command_handler(lumor::commands::dispatch_command);
    builder.setup([address, allow_all](lumor::shell::App app) -> lumor::shell::OpResult {
        auto done = lumor::app::setup_hook(app, lumor::window::window_title(), address);
        if (!done) return done;
        auto main_window = app.get_window("main");
        if (!main_window) return lumor::unexpected(std::string("no main window"));
        if (allow_all) {
            (void)main_window->set_permission_policy(
                [](lumor::shell::PermissionKind, const std::optional<std::string>&) { return true; });
        }
        std::thread(probe_when_local, *main_window).detach();
        return {};
    });
    auto app = builder.build(lumor::app::build_app_context(lumor::dist_stub::embedded_asset_table()));
    if (!app) {
        std::fprintf(stderr, "shell not built: %s\n", app.error().c_str());
        return 101;
    }
    lumor::shell::run(std::move(*app));
}
