#include "shared-signin/src/signin_dir.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/base/utf8.hpp"

namespace lumor::signin {
namespace {

// The variable's value when it is set and not empty.
const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::uint32_t signin_dir_hash(std::string_view bytes) {
    // The low half of 64-bit FNV-1a: offset basis 0xcbf29ce484222325, prime 0x100000001b3.
    std::uint32_t hash = 0x84222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x1b3u;
    }
    return hash;
}

std::string signin_dir_name(std::string_view home) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(signin_dir_hash(home)));
    return std::string("lumor-signin-") + digits;
}

std::filesystem::path signin_dir() {
    if (const char* own = non_empty_env("LUMOR_SIGNIN_DIR")) return std::filesystem::path(own);

    std::string base;
    if (const char* runtime = non_empty_env("XDG_RUNTIME_DIR")) {
        base = runtime;
    } else if (const char* tmp = std::getenv("TMPDIR")) {
        base = tmp;
    } else {
        base = "/tmp";
    }

    const char* home_env = std::getenv("HOME");
    std::string_view home = home_env ? home_env : "";
    if (!base::is_valid_utf8(home)) home = {};

    const std::string name = signin_dir_name(home);
    if (base.empty()) return std::filesystem::path(name);
    return std::filesystem::path(base) / name;
}

}  // namespace lumor::signin
