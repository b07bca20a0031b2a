// The installer's file name as the page gives it, cleaned into one safe file name, and the installer
// kinds: which names begin accepts and how install starts each kind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/process.hpp"

namespace lumor::update {

inline constexpr std::size_t INSTALLER_NAME_MAX = 128;   // bytes of a cleaned name

// The last segment after "/" or "\", only ASCII letters, digits, "-", "." and "_" kept, then the
// "." characters at both ends removed. Empty when nothing is left; the caller checks the limit.
std::string clean_installer_name(std::string_view filename);

enum class InstallerKind { Exe, Msi, AppImage, Deb };

// The kind whose ending the name has (ASCII case ignored), tested in the table's order.
std::optional<InstallerKind> installer_kind(std::string_view name);

// How install starts the file at `path`, chosen by its last component: ".exe" or ".msi" first,
// then ".appimage"; every other name goes to "xdg-open".
struct InstallerStart {
    process::Command command;
    bool make_executable = false;   // set the file's permissions to 0755 first
};
InstallerStart installer_start(const std::string& path);

}  // namespace lumor::update
