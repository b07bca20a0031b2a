// A small program on the window shell with test commands of its own, for the bridge stories:
// it echoes bodies back, answers late from another thread, opens and closes windows, emits
// events and exits with a code, all through the real shell, WebKit and bridge.
//
//   lumor-shell-host URL [LABEL=URL ...] [--fail-setup] [--web-extension=DIR]
//
// Opens a window "main" on URL (empty: the local page) and one more window per LABEL=URL; with
// --fail-setup the setup hook fails instead. --web-extension names the web process extension's
// folder (the test build with its hooks; empty: none) instead of the one beside the program.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dist-stub/embedded_assets.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/shell.hpp"
#include "platform/url/url.hpp"

namespace {

using lumor::shell::App;
using lumor::shell::Json;

// Each name gets its grants in context(). handle() has a branch for the first nine only, so
// "unserved" is allowed and still gets false from it.
const char* const COMMANDS[] = {
    "echo", "answer_later", "open_window", "close_window", "eval_in", "emit_later", "exit_later", "drop", "throw", "unserved",
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to", "plugin:app|version",
};

// A null pattern grants the command to local content, any other to remote origins that match it. A
// pattern or glob that does not compile throws, and main() does not catch it, so the host ends
// before a window opens.
lumor::shell::CommandGrant grant(const char* pattern) {
    lumor::shell::CommandGrant g;
    if (pattern) {
        auto compiled = lumor::url::UrlPattern::compile(pattern);
        if (!compiled) throw std::runtime_error(compiled.error());
        g.origin.pattern = std::move(compiled).value();
    } else {
        g.origin.local = true;
    }
    // The grant is tied to window labels: "main" and "second-b" match, while a window opened as
    // "third" matches neither glob.
    for (const char* label : {"main", "second*"}) {
        auto glob = lumor::url::Glob::compile(label);
        if (!glob) throw std::runtime_error(glob.error());
        g.windows.push_back(std::move(glob).value());
    }
    return g;
}

lumor::shell::AppContext context() {
    lumor::shell::AppContext ctx;
    ctx.config.product_name = "shell-host";
    ctx.config.version = "0.0.1";
    ctx.config.identifier = "example.lumor.shellhost";
    ctx.config.with_global_script_interface = true;
    ctx.assets = lumor::dist_stub::embedded_asset_table();
    ctx.package_info.name = "shell-host";
    ctx.package_info.version = {0, 0, 1, "", ""};
    ctx.capabilities.has_app_manifest = true;
    // Two grants per command, one for the local page and one for a single https origin, so the
    // same stories can run from either kind of page.
    for (const char* command : COMMANDS) {
        auto& grants = ctx.capabilities.allowed_commands[command];
        grants.push_back(grant(nullptr));
        grants.push_back(grant("https://app.lumor.example"));
    }
    return ctx;
}

// A bytes body, a body that is not an object, a missing key and a value that is not a string all
// read as "". The checks must keep this order: the const body may be indexed only once the key is
// known to be there.
std::string text_arg(const lumor::shell::Invoke& call, const char* key) {
    if (call.body_is_bytes()) return {};
    const Json& body = std::get<0>(call.body);
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return {};
    return body[key].get<std::string>();
}

// Takes whole JSON numbers only: 500 is used, while "500" or 2.5 gives the fallback.
int int_arg(const lumor::shell::Invoke& call, const char* key, int fallback) {
    if (call.body_is_bytes()) return fallback;
    const Json& body = std::get<0>(call.body);
    if (!body.is_object() || !body.contains(key) || !body[key].is_number_integer()) return fallback;
    return body[key].get<int>();
}

// The return value says whether the name is served here, not whether the command worked: a
// rejected call still returns true. The answer itself goes through resolve or reject.
bool handle(lumor::shell::Invoke&& call) {
    // A reference into call, which answer_later moves away, so name must not be read after that
    // move.
    const std::string& name = call.command;
    if (name == "echo") {
        // The key "bytes" or "json" tells the page in which form its body arrived, and "window"
        // which window the call was tied to.
        if (call.body_is_bytes()) {
            call.resolve(Json{{"bytes", std::get<1>(call.body)}, {"window", call.window.label()}});
        } else {
            call.resolve(Json{{"json", std::get<0>(call.body)}, {"window", call.window.label()}});
        }
    } else if (name == "answer_later") {
        // Answered from a worker thread after the delay, whatever became of the window.
        const int ms = int_arg(call, "ms", 500);
        // The call moves into the worker, which then owns the answer; ms was read from the body
        // before the move.
        lumor::runtime::spawn([call = std::move(call), ms]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            // Sampled after the delay and before the answer, so the line on stderr tells whether
            // the window was still there when the answer was due.
            const bool alive = call.window.alive();
            call.resolve("late");
            std::fprintf(stderr, "answered late (window %s)\n", alive ? "alive" : "gone");
        });
    } else if (name == "open_window") {
        // A missing label or url goes to the shell as an empty string, and what create_window says
        // about it comes back through reject.
        lumor::shell::WindowConfig config;
        config.label = text_arg(call, "label");
        config.title = config.label;
        config.url = text_arg(call, "url");
        App app = call.app;
        auto made = app.create_window(config);
        if (made) {
            call.resolve(made->label());
        } else {
            call.reject(made.error());
        }
    } else if (name == "close_window") {
        // With no such window the call is rejected and the branch returns early, since window must
        // not be dereferenced when empty. It returns true because the command was served.
        auto window = call.app.get_window(text_arg(call, "label"));
        if (!window) {
            call.reject("no such window");
            return true;
        }
        auto closed = window->close();
        if (closed) {
            call.resolve(nullptr);
        } else {
            call.reject(closed.error());
        }
    } else if (name == "eval_in") {
        auto window = call.app.get_window(text_arg(call, "label"));
        if (!window) {
            call.reject("no such window");
            return true;
        }
        // Success answers null; a value the script produces is not passed back.
        auto done = window->evaluate_script(text_arg(call, "script"));
        if (done) {
            call.resolve(nullptr);
        } else {
            call.reject(done.error());
        }
    } else if (name == "emit_later") {
        const std::string event = text_arg(call, "event");
        const std::string target = text_arg(call, "target");
        // A bytes body, or an object without "payload", emits null.
        Json payload = call.body_is_bytes() ? Json() : std::get<0>(call.body).value("payload", Json());
        lumor::shell::App app = call.app;
        // Answered before the worker starts, so the event is emitted only after resolve was
        // called. The worker uses its own copies and never touches call.
        call.resolve(nullptr);
        lumor::runtime::spawn([app, event, target, payload]() mutable {
            // A missing target reads as empty, and the event then goes out through emit() with no
            // target named.
            if (target.empty()) {
                app.emit(event, payload);
            } else {
                app.emit_to(target, event, payload);
            }
        });
    } else if (name == "exit_later") {
        const int code = int_arg(call, "code", 0);
        lumor::shell::App app = call.app;
        call.resolve(nullptr);
        // The 200 ms leave the answer time to reach the page before the program exits. The thread
        // is detached because destroying a joinable std::thread would terminate the process at
        // once.
        std::thread([app, code]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            app.exit(code);
        }).detach();
    } else if (name == "drop") {
        // Dropped without an answer: the shell answers for it.
    } else if (name == "throw") {
        // Leaves handle() with neither resolve nor reject called; nothing in this program catches
        // it, so it reaches the shell's own dispatch.
        throw std::runtime_error("thrown on purpose");
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> windows;
    // The first argument is taken as the URL whatever it looks like; flags are recognised from the
    // second on.
    windows.emplace_back("main", argc > 1 ? argv[1] : "");
    bool fail_setup = false;
    lumor::shell::Builder builder;
    const std::string extension_flag = "--web-extension=";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fail-setup") fail_setup = true;
        // Must come before the search for "=": the flag holds one itself and would otherwise open
        // a window labelled "--web-extension".
        if (arg.starts_with(extension_flag)) {
            builder.web_extension_folder(arg.substr(extension_flag.size()));
            continue;
        }
        const auto eq = arg.find('=');
        if (eq == std::string::npos) continue;
        windows.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    }
    builder.command_handler(handle);
    // Windows are made in list order, "main" first. The first one that fails ends the hook with
    // its error, and those made before it are not closed here.
    builder.setup([windows, fail_setup](App app) -> lumor::shell::OpResult {
        if (fail_setup) return lumor::unexpected(std::string("setup failed on purpose"));
        for (const auto& [label, url] : windows) {
            lumor::shell::WindowConfig config;
            config.label = label;
            config.title = "shell-host " + label;
            config.url = url;
            auto made = app.create_window(config);
            if (!made) return lumor::unexpected(made.error());
        }
        // A second window with a label in use fails with the shell's text.
        lumor::shell::WindowConfig again;
        // Relies on the loop having made "main" already. The outcome is only printed, so the hook
        // succeeds either way.
        again.label = "main";
        auto twice = app.create_window(again);
        std::fprintf(stderr, "second main: %s\n", twice ? "made" : twice.error().c_str());
        return {};
    });
    auto app = builder.build(context());
    if (!app) {
        std::fprintf(stderr, "shell-host: %s\n", app.error().c_str());
        return 101;
    }
    lumor::shell::run(std::move(*app));
}
