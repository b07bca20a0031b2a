#include "src/window/panel_window_commands.hpp"

#include <utility>

#include "platform/base/own_executable.hpp"
#include "platform/process/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/core/arguments.hpp"
#include "src/window/panel_windows.hpp"

namespace lumor::window {

void lumor_open_window(shell::Invoke call) {
    auto url = shell::required_string(call, "url");
    if (!url) return call.reject(url.error());
    auto width = shell::optional_number(call, "width");
    if (!width) return call.reject(width.error());
    auto height = shell::optional_number(call, "height");
    if (!height) return call.reject(height.error());
    auto label = shell::optional_string(call, "label");
    if (!label) return call.reject(label.error());
    auto title = shell::optional_string(call, "title");
    if (!title) return call.reject(title.error());

    auto address = panel_address_test(*url);
    if (!address) return call.reject(refusal_text(PanelCommand::OpenWindow, address.error()));
    const shell::WindowConfig config = panel_window_config(*address, clean_window_label(*label), *title,
                                                           panel_window_size(*width, *height));

    // Looking up the label and building the window are one step on the main thread, so two calls
    // with one label never both build: the later one finds the earlier one's window and brings it
    // forward. Should a window with the label still appear in between, the shell refuses the
    // build and its text is the answer.
    shell::App app = call.app;
    auto outcome = runtime::run_on_main([&app, &config]() -> shell::OpResult {
        if (auto existing = app.get_window(config.label)) {
            (void)existing->show();
            (void)existing->set_focus();
            return {};
        }
        auto built = app.create_window(config);
        if (!built) return unexpected(std::move(built.error()));
        (void)built->set_focus();
        return {};
    });
    if (!outcome) return call.reject("lumor_open_window: the window shell has stopped");
    if (!*outcome) return call.reject(outcome->error());
    call.resolve(nullptr);
}

void lumor_open_app_window(shell::Invoke call) {
    auto url = shell::required_string(call, "url");
    if (!url) return call.reject(url.error());
    auto address = panel_address_test(*url);
    if (!address) return call.reject(refusal_text(PanelCommand::OpenAppWindow, address.error()));
    const auto executable = base::own_executable_path();
    if (!executable) return call.reject("cannot find the program's own file");
    // An ordinary start of the program on the normalised address, with this process's
    // environment, working directory and standard streams; it is not waited for.
    auto started = process::spawn_detached({*executable, {address->href()}, process::Output::Inherit});
    if (!started) return call.reject(started.error());
    call.resolve(nullptr);
}

}  // namespace lumor::window
