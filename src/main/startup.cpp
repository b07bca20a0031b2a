#include "src/main/startup.hpp"

#include <pthread.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/url/url.hpp"
#include "src/main/start_address.hpp"

namespace lumor::app {

bool is_utf8_text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::vector<std::string> read_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // The argument itself is not echoed: it may be anything, a secret included.
        if (!is_utf8_text(arg)) {
            std::fprintf(stderr, "argument %d is not valid UTF-8 text\n", i);
            std::fflush(stderr);
            std::exit(101);
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_utf8_text(value)) return std::nullopt;
    return std::string(value);
}

void set_web_engine_defaults() {
    // The engine's DMA-BUF renderer and compositing mode fail on many desktops and under Xvfb.
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        ::setenv(name, "1", /*overwrite=*/0);
    }
}

bool parser_cleans(std::string_view text) {
    const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    if (!text.empty() && (c0_or_space(text.front()) || c0_or_space(text.back()))) return true;
    return text.find_first_of("\t\n\r") != std::string_view::npos;
}

std::string configured_start_address(const std::vector<std::string>& args) {
    if (args.size() < 2) return START_ADDRESS;
    const std::string& candidate = args[1];
    auto given = url::parse(candidate);
    auto built_in = url::parse(START_ADDRESS);
    if (!given || !built_in) return START_ADDRESS;
    if (given->scheme() != "https" || !given->has_host()) return START_ADDRESS;
    if (given->hostname() != built_in->hostname()) return START_ADDRESS;
    // Whatever reads the address later (the window, the permission policy, the "http" test) must
    // see what was checked here: one that only parsed after the parser's clean-up is handed on as
    // the parser wrote it. A clean one stays exactly as given, capitals included.
    if (parser_cleans(candidate)) return given->href();
    return candidate;
}

namespace {

void* startup_thread_body(void* data) {
    (*static_cast<const std::function<void()>*>(data))();
    return nullptr;
}

}  // namespace

int run_on_startup_thread(const std::function<void()>& body, std::size_t stack_size) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return rc;
    rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, startup_thread_body, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc == 0) pthread_join(thread, nullptr);
    return rc;
}

}  // namespace lumor::app
