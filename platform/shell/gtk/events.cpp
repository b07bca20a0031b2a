// Events to pages: a small dispatch call evaluated in the top frame of each web view, where the
// global script interface hands the event to every listener of its name.
#include "platform/shell/gtk/shell_internal.hpp"

namespace lumor::shell {

namespace {

// The event name and payload as JSON literals (ASCII only, so nothing in them can end the
// script text early or be read as anything but data).
template <class J>
std::string delivery_script(const std::string& event, const J& payload) {
    const auto literal = [](const auto& value) { return value.dump(-1, ' ', true, J::error_handler_t::replace); };
    return "window.__LUMOR_SHELL__&&window.__LUMOR_SHELL__.event.__deliver(" + literal(Json(event)) + "," +
           literal(payload) + ");";
}

void deliver(const std::shared_ptr<AppState>& app, std::optional<std::string> label, std::string script) {
    auto send = [app, label = std::move(label), script = std::move(script)]() {
        std::vector<std::shared_ptr<WindowState>> targets;
        {
            std::lock_guard lock(app->windows_mutex);
            for (const auto& [name, window] : app->windows) {
                if (!label || *label == name) targets.push_back(window);
            }
        }
        for (const auto& window : targets) {
            if (!window->view) continue;
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    };
    if (runtime::on_main_thread()) {
        send();
    } else {
        runtime::post_to_main(std::move(send));
    }
}

}  // namespace

void App::emit(const std::string& event, const Json& payload) { deliver(s_, std::nullopt, delivery_script(event, payload)); }

void App::emit_ordered(const std::string& event, const nlohmann::ordered_json& payload) {
    deliver(s_, std::nullopt, delivery_script(event, payload));
}

void App::emit_to(const std::string& label, const std::string& event, const Json& payload) {
    deliver(s_, label, delivery_script(event, payload));
}

}  // namespace lumor::shell
