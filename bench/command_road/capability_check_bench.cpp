// Time per capability check over the program's own table, for the calls pages really make:
// admitted ones (each grant), refused ones (label, origin, name) and built-in keys.
//
//   bench_capability_check [iterations per case]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumor/config.hpp"
#include "platform/shell/core/capability.hpp"
#include "src/app/capability_table.hpp"

namespace {

struct Case {
    const char* what;
    std::string command;
    std::string window;
    std::string origin;
    bool local;
};

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 200000;
    if (iterations <= 0) {
        std::fprintf(stderr, "usage: %s [iterations per case]\n", argv[0]);
        return 2;
    }
    const std::string platform = lumor::config::PLATFORM_ORIGIN;
    const std::string domain = lumor::config::PLATFORM_DOMAIN;
    const std::vector<Case> cases = {
        {"admitted, platform origin", "tts_available", "main", platform, false},
        {"admitted, second origin", "lumor_window_ctl", "main", lumor::config::SECOND_ORIGIN, false},
        {"admitted, deep sub-host", "lumor_signin_state", "private-7", "https://a.b.c." + domain, false},
        {"admitted, local content", "lumor_app_ready", "main", "local", true},
        {"admitted, built-in key", "plugin:window|internal_toggle_maximize", "lumor-tolvane-x", platform, false},
        {"refused, look-alike host", "tts_available", "main", "https://evil" + domain, false},
        {"refused, sandboxed frame", "tts_available", "main", "null", false},
        {"refused, window label", "tts_available", "lumor-game", platform, false},
        {"refused, unknown name", "LUMOR_WINDOW_CTL", "main", platform, false},
    };

    const lumor::shell::CapabilityTable table = lumor::app::build_capability_table();
    std::printf("capability check, %ld calls per case\n", iterations);
    double total_ns = 0;
    std::size_t admitted = 0;
    for (const Case& c : cases) {
        const lumor::shell::CallSite site{c.window, c.window, c.origin, c.local};
        // Warm the caches and the allocator once.
        for (int i = 0; i < 1000; ++i) admitted += lumor::shell::check_command(table, c.command, site) != nullptr;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < iterations; ++i) {
            admitted += lumor::shell::check_command(table, c.command, site) != nullptr;
        }
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        const double ns = spent.count() / static_cast<double>(iterations);
        total_ns += ns;
        std::printf("  %-28s %8.1f ns per check\n", c.what, ns);
    }
    std::printf("mean %.1f ns per check (goal: under 1000 ns)\n", total_ns / static_cast<double>(cases.size()));

    // The first call from an origin parses it; a page keeps calling from the same one. Sixteen
    // origins in turn defeat the parsed-origin cache, so every call here parses.
    std::vector<std::string> fresh;
    for (int i = 0; i < 16; ++i) fresh.push_back("https://s" + std::to_string(i) + "." + domain);
    const long rounds = std::max(1L, iterations / 16);
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < rounds; ++r) {
        for (const std::string& origin : fresh) {
            const lumor::shell::CallSite site{"main", "main", origin, false};
            admitted += lumor::shell::check_command(table, "tts_available", site) != nullptr;
        }
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    std::printf("  %-28s %8.1f ns per check (not in the mean)\n", "admitted, origin not seen",
                spent.count() / static_cast<double>(rounds * 16));
    // Printed so that no call can be optimised away.
    std::printf("(%zu admitted)\n", admitted);
    return 0;
}
