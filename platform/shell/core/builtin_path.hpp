// POSIX path arithmetic of the built-in path module: pure text functions, no file system access
// (resolve reads only the working directory it is given).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumor::shell::path {

// "." for an empty path; collapses "//", "." and ".." (never above "/"), keeps one trailing "/".
std::string normalize(std::string_view path);
// Joins the non-empty segments with "/" and normalizes; "." when nothing is left.
std::string join(std::span<const std::string> segments);
// The directory part: "/a/b/" -> "/a", "a" -> ".", "/" -> "/".
std::string dirname(std::string_view path);
// The last segment, trailing "/" ignored; `ext` is cut off when the segment ends with it and is longer.
std::string basename(std::string_view path, std::string_view ext = {});
// From the last "." of the last segment on; "" when that "." is its first character or absent.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// Right to left until a segment is absolute, then `cwd` in front; normalized, no trailing "/".
std::string resolve(std::span<const std::string> segments, std::string_view cwd);

// `relative` under `dir`, normalized, without a trailing "/". Nullopt with `why` set when
// `relative` is absolute or climbs out of `dir` with "..".
std::optional<std::string> join_inside(std::string_view dir, std::string_view relative, std::string& why);

// Where a named base directory is, from the environment as the XDG base directory rules read it
// (relative values are ignored) and the application identifier for the "app_" ones. Names:
// home, cache, config, data, state, runtime, temp, app_cache, app_config, app_data, app_log.
// Nullopt with `why` set when the name is unknown or the directory is not known here.
struct DirectoryLookup {
    std::optional<std::string> (*env)(const char* name);   // getenv-like
};
std::optional<std::string> base_directory(std::string_view name, std::string_view identifier,
                                          const DirectoryLookup& lookup, std::string& why);

}  // namespace lumor::shell::path
