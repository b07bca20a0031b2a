#include "src/update/installer_name.hpp"

#include <array>

namespace lumor::update {
std::string clean_installer_name(std::string_view filename) {
    const auto cut = filename.find_last_of("/\\");
    if (cut != std::string_view::npos) filename.remove_prefix(cut + 1);

    std::string kept;
    kept.reserve(filename.size());
    for (char c : filename) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_';
        if (keep) kept.push_back(c);
    }
    const auto first = kept.find_first_not_of('.');
    if (first == std::string::npos) return {};
    const auto last = kept.find_last_not_of('.');
    return kept.substr(first, last - first + 1);
}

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
    std::string_view last = path;
    if (const auto cut = last.rfind('/'); cut != std::string_view::npos) last.remove_prefix(cut + 1);

    const auto kind = installer_kind(last);
    if (kind == InstallerKind::Exe || kind == InstallerKind::Msi)
        return {process::Command{path, {"/S", "/UPDATE", "/R"}}, false};
    if (kind == InstallerKind::AppImage) return {process::Command{path, {}}, true};
    return {process::Command{"xdg-open", {path}}, false};
}

}  // namespace lumor::update
