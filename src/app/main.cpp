// Program entry. The two sign-in modes must answer quickly, so this binary carries only what they
// need; the desktop (GTK, WebKit and the libraries under them, all bound at load time) is a module
// loaded only once it is clear that a window is wanted, and the HTTP client's libraries are a
// module loaded only when a sign-out has a request to send.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/base/own_executable.hpp"
#include "platform/shell/gtk/engine_environment.hpp"
#include "src/app/arguments.hpp"
#include "src/app/own_module.hpp"
#include "src/signin/command_line_mode.hpp"

namespace {

constexpr char DESKTOP_MODULE[] = "lumor-corvanta-desktop.so";

// The module's own libraries are looked up before this program's: the engine's libraries then
// resolve their symbols without first missing in every library the sign-in modes link, which
// made loading the module about a third slower than linking the engine directly. Every library
// this program links is also one of the module's, so each symbol still binds to the same library.
// Not when something is preloaded (a replaced allocator must stay the one every library calls)
// or under a sanitizer, whose runtime refuses this flag.
int module_open_flags() {
    int flags = RTLD_NOW | RTLD_LOCAL;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return flags;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return flags;
#endif
#endif
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && *preload != '\0') return flags;
    struct stat preload_file {};
    if (stat("/etc/ld.so.preload", &preload_file) == 0 && preload_file.st_size > 0) return flags;
    return flags | RTLD_DEEPBIND;
}

}  // namespace

int main(int argc, char** argv) {
    using lumor::base::fatal_exit;
    // Read and checked once, here; the desktop module is handed the checked list.
    const std::vector<std::string> args = lumor::app::read_arguments(argc, argv);
    if (const auto mode = lumor::signin::command_line_mode(args)) lumor::signin::run_command_line_mode(*mode);

    // Set here, not in the module: loading the web engine already starts a thread of its own, and
    // the environment is only changed while the main thread is the process's one thread.
    lumor::shell::set_engine_environment_defaults();

    if (!lumor::base::own_executable_folder()) fatal_exit("cannot find the program's own file");
    const auto path = lumor::app::own_module_path(DESKTOP_MODULE);
    if (!path) fatal_exit(std::string("the desktop module ") + DESKTOP_MODULE + " was not found beside the program");
    void* module = dlopen(path->c_str(), module_open_flags());
    if (module == nullptr) fatal_exit(std::string("cannot load the desktop module: ") + dlerror());
    using DesktopMain = int (*)(const std::vector<std::string>&);
    auto desktop_main = reinterpret_cast<DesktopMain>(dlsym(module, "lumor_desktop_main"));
    if (desktop_main == nullptr) fatal_exit(std::string("the desktop module has no entry: ") + dlerror());
    return desktop_main(args);
}
