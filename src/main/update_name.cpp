/*
 * Reduces a name given from outside to one plain file name, without directories or leading and
 * trailing dots.
 */
#include "src/main/update_name.hpp"

namespace lumor::app {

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
    // Dots are trimmed after the filter, since dropping characters can expose new ones: "x/ ..my
    // app.exe." becomes "..myapp.exe." and then "myapp.exe".
    const auto first = kept.find_first_not_of('.');
    if (first == std::string::npos) return {};
    const auto last = kept.find_last_not_of('.');
    return kept.substr(first, last - first + 1);
}

}  // namespace lumor::app
