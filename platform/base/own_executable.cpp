#include "platform/base/own_executable.hpp"

#include <unistd.h>

#include <vector>

namespace lumor::base {

std::optional<std::string> own_executable_path() {
    // readlink does not say whether it cut the name short: grow until the answer leaves room.
    for (std::size_t size = 256; size <= (1u << 20); size *= 4) {
        std::vector<char> buffer(size);
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

std::optional<std::string> own_executable_folder() {
    std::optional<std::string> path = own_executable_path();
    if (!path) return std::nullopt;
    const std::size_t slash = path->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    path->resize(slash == 0 ? 1 : slash);
    return path;
}

}  // namespace lumor::base
