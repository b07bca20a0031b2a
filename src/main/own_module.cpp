/*
 * Finds files shipped beside the running program: the folder comes from the /proc/self/exe link,
 * not from the working directory or argv[0].
 */
#include "src/main/own_module.hpp"

#include <unistd.h>

#include <array>

namespace lumor::app {

std::optional<std::string> own_folder() {
    std::array<char, 4096> buffer{};
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink adds no terminator, so the string is built from the returned length.
    if (n <= 0) return std::nullopt;
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::optional<std::string> own_module_path(const std::string& name) {
    const auto folder = own_folder();
    if (!folder) return std::nullopt;
    // The module directory is tried first, so its copy wins over one beside the program.
    for (const std::string& candidate : {*folder + "/" LUMOR_MODULE_DIR "/" + name, *folder + "/" + name}) {
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace lumor::app
