#include "src/commands/gate_ready.hpp"

#include "src/window/own_page.hpp"

namespace lumor::commands {

void lumor_gate_open(shell::Invoke call) {
    if (!window::is_own_page(call)) return call.reject("gate: not the application's own page");
    const shell::OpResult shown = call.window.show();
    if (!shown) return call.reject(shown.error());
    call.resolve(nullptr);
}

void lumor_app_ready(shell::Invoke call) {
    if (!window::is_own_page(call)) return call.reject("ready: not the application's own page");
    call.resolve(nullptr);
}

}  // namespace lumor::commands
