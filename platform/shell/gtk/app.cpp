// Builder, run and the App handle: one GTK main loop, one web context shared by every window,
// the shell's scheme registered for local content and the command bridge.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/base/fatal.hpp"
#include "platform/shell/core/bridge_rules.hpp"
#include "platform/shell/gtk/global_script_interface.hpp"
#include "platform/shell/gtk/shell_internal.hpp"

namespace lumor::shell {

std::shared_ptr<WindowState> AppState::window_of_view(WebKitWebView* view) const {
    std::lock_guard lock(windows_mutex);
    for (const auto& [label, window] : windows) {
        if (window->view == view) return window;
    }
    return nullptr;
}

std::shared_ptr<WindowState> AppState::find(const std::string& label) const {
    std::lock_guard lock(windows_mutex);
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
}

namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    handle_scheme_request(request, *static_cast<AppState*>(data));
}

// Ends the loop on the main thread; the process then exits with the code asked for last.
void quit_loop() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace

Builder& Builder::command_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::web_extension_folder(std::string folder) {
    web_extension_folder_ = std::move(folder);
    return *this;
}

Expected<App, std::string> Builder::build(AppContext context) {
    if (!gtk_init_check(nullptr, nullptr)) return unexpected(std::string("failed to initialise GTK: no display could be opened"));

    // Call bodies of a few MiB come one after another (the installer hand-over sends 1 MiB pieces):
    // their buffers are kept in the heap for the next call, rather than mapped afresh and faulted
    // in page by page each time and handed back at once.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

    auto state = std::make_shared<AppState>();
    state->self = state;
    state->context = std::move(context);
    state->handler = std::move(handler_);
    state->setup = std::move(setup_);

    // Website data under the user's XDG directories, in a folder named after the application.
    const std::string& id = state->context.config.identifier.empty() ? std::string("lumor-shell") : state->context.config.identifier;
    const GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    const GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    auto manager = adopt_ref(webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                             cache_dir.get(), nullptr));
    if (!manager) return unexpected(std::string("failed to create the website data manager"));
    state->web_context = adopt_ref(webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!state->web_context) return unexpected(std::string("failed to create the web context"));

    // Set before the first web view: the engine starts its web processes with it.
    const std::string extension_folder = web_extension_folder_ ? *web_extension_folder_ : find_web_extension_folder();
    if (!extension_folder.empty()) {
        webkit_web_context_set_web_extensions_directory(state->web_context.get(), extension_folder.c_str());
        state->web_extension = true;
    } else {
        std::fprintf(stderr, "lumor shell: the web process extension was not found; call bodies take the slower "
                             "script message road\n");
        std::fflush(stderr);
    }

    const std::string scheme(SCHEME);
    webkit_web_context_register_uri_scheme(state->web_context.get(), scheme.c_str(), on_scheme_request, state.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state->web_context.get());
    // Secure, or https pages would block calls as mixed content; CORS-enabled, or fetch refuses
    // the scheme. CORS blocks nothing here: the handler sees every request first.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    if (state->context.config.with_global_script_interface) state->frame_scripts.emplace_back(GLOBAL_SCRIPT_INTERFACE);
    for (std::string_view script : state->context.global_scripts) {
        if (script == GLOBAL_SCRIPT_INTERFACE) {
            // The interface goes into every frame, once.
            if (state->frame_scripts.empty()) state->frame_scripts.emplace_back(script);
            continue;
        }
        state->top_scripts.emplace_back(script);
    }
    return App(std::move(state));
}

void run(App app) {
    const std::shared_ptr<AppState> state = app.handle();
    if (!state) {
        base::fatal_exit("error while running lumor desktop shell: the shell was not built");
    }
    // The setup hook runs once the loop turns, before any window exists.
    runtime::post_to_main([app]() {
        const std::shared_ptr<AppState>& s = app.handle();
        s->loop_running.store(true);
        if (!s->setup) return;
        OpResult result;
        try {
            result = s->setup(app);
        } catch (const std::exception& e) {
            result = unexpected(std::string(e.what()));
        } catch (...) {
            result = unexpected(std::string("the setup hook failed"));
        }
        if (!result) {
            base::fatal_exit("error while running the setup hook: " + result.error());
        }
    });
    if (!state->exit_requested.load()) gtk_main();
    state->loop_running.store(false);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(state->exit_code.load());
}

const AppContext& App::context() const { return s_->context; }

std::optional<Window> App::get_window(const std::string& label) const {
    auto window = s_->find(label);
    if (!window) return std::nullopt;
    return Window(std::move(window));
}

std::vector<Window> App::windows() const {
    std::vector<Window> out;
    std::lock_guard lock(s_->windows_mutex);
    for (const auto& [label, window] : s_->windows) out.emplace_back(window);
    return out;
}

Expected<Window, std::string> App::create_window(const WindowConfig& config) {
    auto state = s_;
    auto result = runtime::run_on_main([state, &config]() { return create_window_on_main(state, config); });
    if (!result) return unexpected(std::string("the event loop has ended"));
    return std::move(*result);
}

void App::exit(int code) {
    s_->exit_code.store(code);
    s_->exit_requested.store(true);
    if (runtime::on_main_thread()) {
        quit_loop();
    } else {
        runtime::post_to_main(quit_loop);
    }
}

bool App::manage_any(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(s_->managed_mutex);
    return s_->managed.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> App::state_any(std::type_index type) const {
    std::lock_guard lock(s_->managed_mutex);
    const auto it = s_->managed.find(type);
    return it == s_->managed.end() ? nullptr : it->second;
}

}  // namespace lumor::shell
