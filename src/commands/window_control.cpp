#include "src/commands/window_control.hpp"

#include <algorithm>

#include "platform/shell/core/arguments.hpp"

namespace lumor::commands {

namespace {

constexpr double DEFAULT_WIDTH = 1280, MIN_WIDTH = 320, MAX_WIDTH = 7680;
constexpr double DEFAULT_HEIGHT = 800, MIN_HEIGHT = 240, MAX_HEIGHT = 4320;

void answer(const shell::Invoke& call, const shell::OpResult& result) {
    if (result) {
        call.resolve(nullptr);
    } else {
        call.reject(result.error());
    }
}

void resize(shell::Invoke& call, std::optional<double> width, std::optional<double> height) {
    shell::Window& window = call.window;
    double w = std::max(width.value_or(DEFAULT_WIDTH), MIN_WIDTH);
    double h = std::max(height.value_or(DEFAULT_HEIGHT), MIN_HEIGHT);
    (void)window.set_fullscreen(false);  // preparing steps: their failures change nothing
    w = std::min(w, MAX_WIDTH);
    h = std::min(h, MAX_HEIGHT);
    (void)window.unmaximize();
    const shell::OpResult sized = window.set_inner_size(w, h);
    if (!sized) {
        call.reject(sized.error());
        return;
    }
    (void)window.center();
    call.resolve(nullptr);
}

}  // namespace

void lumor_window_ctl(shell::Invoke call) {
    auto op = shell::required_string(call, "op");
    if (!op) return call.reject(op.error());
    // Read for every op, used by "size" only.
    auto width = shell::optional_number(call, "width");
    if (!width) return call.reject(width.error());
    auto height = shell::optional_number(call, "height");
    if (!height) return call.reject(height.error());

    shell::Window& window = call.window;
    const std::string& o = *op;
    if (o == "size") return resize(call, *width, *height);
    if (o == "close") return answer(call, window.close());
    if (o == "front") {
        (void)window.show();
        return answer(call, window.set_focus());
    }
    if (o == "framed") return answer(call, window.set_decorations(true));
    if (o == "frameless") return answer(call, window.set_decorations(false));
    if (o == "maximize") return answer(call, window.maximize());
    if (o == "fullscreen") return answer(call, window.set_fullscreen(true));
    call.reject("lumor_window_ctl: unknown op");
}

}  // namespace lumor::commands
