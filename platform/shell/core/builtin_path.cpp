/*
 * Works out paths as plain text for the shell's path module and finds the named base directories
 * from the environment. Most functions build a string and pass it to normalize, which splits on
 * "/" and settles "." and "..", while dirname, basename and extname cut the text they get without
 * normalizing it. The base directory lookup reads variables only through the function pointer it
 * is handed. Functions with a `why` parameter write it only when they return nullopt.
 */
#include "platform/shell/core/builtin_path.hpp"

#include <vector>

namespace lumor::shell::path {

namespace {

// Index one past the last non-"/" character, keeping a lone root.
std::size_t end_without_trailing_slashes(std::string_view p) {
    // Stopping at 1 turns "///" into "/" instead of nothing; an empty path gives 0, which callers
    // must allow for before using end - 1.
    std::size_t end = p.size();
    while (end > 1 && p[end - 1] == '/') --end;
    return end;
}

// The last segment of `p`, trailing slashes ignored ("" for "/" and "").
std::string_view last_segment(std::string_view p) {
    std::size_t end = end_without_trailing_slashes(p);
    if (end == 1 && p[0] == '/') return {};
    // For "a/b//" the end is 3, so the search starts at index 2, finds the slash at 1 and yields
    // "b".
    const std::size_t slash = p.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t start = (slash == std::string_view::npos) ? 0 : slash + 1;
    return p.substr(start, end - start);
}

}  // namespace

std::string normalize(std::string_view p) {
    if (p.empty()) return ".";
    const bool absolute = p.front() == '/';
    const bool trailing = p.back() == '/';
    // The parts are views into `p`, so no text is copied until the result is built.
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    // `<=` lets a path ending in "/" produce one last empty segment, which is skipped; the step
    // past the final segment then ends the loop.
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view segment = p.substr(i, j - i);
        if (segment.empty() || segment == ".") {
            // nothing
        } else if (segment == "..") {
            // Only a real name can be cancelled. In a relative path, unmatched ".." pile up at the
            // front: "a/../../b" becomes "../b". In an absolute path they are dropped, so "/../a"
            // becomes "/a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(segment);
            }
        } else {
            parts.push_back(segment);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back('/');
        out.append(parts[k]);
    }
    // A relative path whose names all cancel ends up here: "a/.." gives "." and "a/../" gives
    // "./".
    if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
    // The root already ends in its slash, so "/a/../" must stay "/" and not become "//".
    if (trailing && out != "/") out.push_back('/');
    return out;
}

std::string join(std::span<const std::string> segments) {
    std::string joined;
    for (const std::string& segment : segments) {
        // A leading "/" on a later segment does not restart the path, unlike in resolve: "a" and
        // "/b" give "a/b".
        if (segment.empty()) continue;
        if (!joined.empty()) joined.push_back('/');
        joined.append(segment);
    }
    return normalize(joined);
}

std::string dirname(std::string_view p) {
    if (p.empty()) return ".";
    const std::size_t end = end_without_trailing_slashes(p);
    if (end == 1 && p[0] == '/') return "/";
    std::size_t slash = p.rfind('/', end - 1);
    if (slash == std::string_view::npos) return ".";
    while (slash > 0 && p[slash - 1] == '/') --slash;
    // The loop above skips a run of slashes, so "a//b" gives "a"; reaching index 0 means the
    // parent is the root, as for "//a".
    if (slash == 0) return "/";
    return std::string(p.substr(0, slash));
}

std::string basename(std::string_view p, std::string_view ext) {
    std::string_view segment = last_segment(p);
    // The strict size comparison keeps a name that is nothing but the extension: ".txt" with ext
    // ".txt" stays ".txt".
    if (!ext.empty() && segment.size() > ext.size() && segment.substr(segment.size() - ext.size()) == ext) {
        segment.remove_suffix(ext.size());
    }
    return std::string(segment);
}

std::string extname(std::string_view p) {
    const std::string_view segment = last_segment(p);
    const std::size_t dot = segment.rfind('.');
    // A leading dot marks no extension, so ".bashrc" gives "", while "a.tar.gz" gives ".gz" and
    // "a." gives ".".
    if (dot == std::string_view::npos || dot == 0) return {};
    // "..": the dot is part of the name, not an extension.
    if (segment == "..") return {};
    return std::string(segment.substr(dot));
}

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::string resolve(std::span<const std::string> segments, std::string_view cwd) {
    std::string combined;
    bool absolute = false;
    // With "/a", "/c", "d" the text grows from "d" to "/c/d" and the loop stops there, so "/a" is
    // never looked at.
    for (std::size_t k = segments.size(); k-- > 0 && !absolute;) {
        const std::string& segment = segments[k];
        if (segment.empty()) continue;
        combined = combined.empty() ? segment : segment + "/" + combined;
        absolute = segment.front() == '/';
    }
    if (!absolute) combined = combined.empty() ? std::string(cwd) : std::string(cwd) + "/" + combined;
    std::string out = normalize(combined);
    // One pop is enough, because normalize leaves at most one trailing slash.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out == ".") out = std::string(cwd);
    return out;
}

std::optional<std::string> join_inside(std::string_view dir, std::string_view relative, std::string& why) {
    if (is_absolute(relative)) {
        why = "the path must be relative to the directory";
        return std::nullopt;
    }
    // Normalizing first moves any surviving ".." to the front, so testing the start suffices:
    // "a/../b" passes as "b", "a/../../b" is refused as "../b". The test includes the slash so
    // that a name such as "..a" still passes.
    const std::string inner = normalize(relative);
    if (inner == ".." || inner.starts_with("../")) {
        why = "the path must stay inside the directory";
        return std::nullopt;
    }
    std::string out = normalize(std::string(dir) + "/" + inner);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

namespace {

// An XDG variable counts only when set to an absolute path.
std::optional<std::string> absolute_env(const DirectoryLookup& lookup, const char* name) {
    auto value = lookup.env(name);
    // An empty value is not absolute either, so it counts as unset.
    if (!value || !is_absolute(*value)) return std::nullopt;
    std::string dir = normalize(*value);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::optional<std::string> home_dir(const DirectoryLookup& lookup) { return absolute_env(lookup, "HOME"); }

std::optional<std::string> xdg_or_home(const DirectoryLookup& lookup, const char* var, const char* under_home) {
    // A relative value in the variable falls through to the home directory just as a missing one
    // does.
    if (auto v = absolute_env(lookup, var)) return v;
    if (auto home = home_dir(lookup)) return normalize(*home + "/" + under_home);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> base_directory(std::string_view name, std::string_view identifier,
                                          const DirectoryLookup& lookup, std::string& why) {
    std::optional<std::string> dir;
    std::string_view base = name;
    std::string_view app_suffix;
    const bool app = name.starts_with("app_");
    // Drops the four characters of "app_", so "app_cache" and "cache" share a branch below. The
    // `app` tests in the other branches keep names such as "app_home" or plain "log" unknown.
    if (app) base = name.substr(4);

    if (!app && base == "home") {
        dir = home_dir(lookup);
    } else if (base == "cache") {
        dir = xdg_or_home(lookup, "XDG_CACHE_HOME", ".cache");
    } else if (base == "config") {
        dir = xdg_or_home(lookup, "XDG_CONFIG_HOME", ".config");
    } else if (base == "data") {
        dir = xdg_or_home(lookup, "XDG_DATA_HOME", ".local/share");
    } else if (!app && base == "state") {
        dir = xdg_or_home(lookup, "XDG_STATE_HOME", ".local/state");
    } else if (app && base == "log") {
        // Logs are state: they belong in the state directory, under the application's own name.
        dir = xdg_or_home(lookup, "XDG_STATE_HOME", ".local/state");
        app_suffix = "logs";
    } else if (!app && base == "runtime") {
        dir = absolute_env(lookup, "XDG_RUNTIME_DIR");
        // Has no fallback under the home directory, so it returns here with its own reason rather
        // than reaching the HOME message below.
        if (!dir) {
            why = "the runtime directory is not known: XDG_RUNTIME_DIR is not set";
            return std::nullopt;
        }
    } else if (!app && base == "temp") {
        dir = absolute_env(lookup, "TMPDIR");
        if (!dir) dir = "/tmp";
    } else {
        why = "unknown directory";
        return std::nullopt;
    }
    // Only the directories that depend on HOME can still be empty here; "runtime" has returned and
    // "temp" has its default.
    if (!dir) {
        why = "the home directory is not known: HOME is not set";
        return std::nullopt;
    }
    if (app) {
        // The identifier must be exactly one segment: ".." would turn "/home/u/.cache" into
        // "/home/u", and a "/" would add levels.
        if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." ||
            identifier == "..") {
            why = "the application identifier cannot name a directory";
            return std::nullopt;
        }
        *dir = normalize(*dir + "/" + std::string(identifier));
        // For identifier "demo" and home "/home/u", without XDG_STATE_HOME, "app_log" gives
        // "/home/u/.local/state/demo/logs".
        if (!app_suffix.empty()) dir->append("/").append(app_suffix);
    }
    return dir;
}

}  // namespace lumor::shell::path
