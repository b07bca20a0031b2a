/*
 * Chooses how a downloaded installer is started, going only by the ending of its file name and
 * never by its content.
 */
#include "src/main/update_kind.hpp"

#include <array>

namespace lumor::app {
namespace {

struct KindRow {
    std::string_view ending;   // lower case
    InstallerKind kind;
};
constexpr std::array<KindRow, 4> KINDS{{
    {".exe", InstallerKind::Exe},
    {".msi", InstallerKind::Msi},
    {".appimage", InstallerKind::AppImage},
    {".deb", InstallerKind::Deb},
}};

// Only A to Z are folded, so lower_ending must already be lower case or it never matches.
bool ends_with_ascii_nocase(std::string_view text, std::string_view lower_ending) {
    if (text.size() < lower_ending.size()) return false;
    text.remove_prefix(text.size() - lower_ending.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_ending[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<InstallerKind> installer_kind(std::string_view name) {
    for (const auto& row : KINDS)
        if (ends_with_ascii_nocase(name, row.ending)) return row.kind;
    return std::nullopt;
}

InstallerStart installer_start(const std::string& path) {
    // Only the last segment counts: "/tmp/a.deb/Setup.EXE" is cut to "Setup.EXE" and gives Exe,
    // not Deb.
    std::string_view last = path;
    if (const auto cut = last.rfind('/'); cut != std::string_view::npos) last.remove_prefix(cut + 1);

    const auto kind = installer_kind(last);
    if (kind == InstallerKind::Exe || kind == InstallerKind::Msi)
        return {process::Command{path, {"/S", "/UPDATE", "/R"}}, false};
    if (kind == InstallerKind::AppImage) return {process::Command{path, {}}, true};
    // Reached by .deb and by unknown endings alike: an empty kind equals none of those tested
    // above, so the desktop's own handler opens the file.
    return {process::Command{"xdg-open", {path}}, false};
}

}  // namespace lumor::app
