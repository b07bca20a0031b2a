// The download directory "lumor-update" and its files, safe against another local user and a planted
// symbolic link: every step works on an open directory descriptor whose owner and mode were checked,
// names are opened relative to it without following links, and modes are set through the descriptor
// so the umask changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/base/unique_fd.hpp"

namespace lumor::update {

inline constexpr const char* DOWNLOAD_DIR_NAME = "lumor-update";
inline constexpr const char* DOWNLOAD_DIR_NOT_PRIVATE = "download directory is not private to the user";

using base::UniqueFd;

// TMPDIR when it is set and not empty, else "/tmp".
std::filesystem::path temp_dir();
// temp_dir() / "lumor-update".
std::filesystem::path download_dir_path();

// temp_dir() / "lumor-update-<effective uid>": this user's own folder, used when another user holds
// the shared one.
std::filesystem::path per_user_download_dir_path();

// Opens `dir` without following a link at its last component, and accepts it only when it is a
// directory of the current user that group and others cannot write. With `create`, the directory and
// any missing parents are made first with 0700; a directory made here is set to 0700 exactly.
// Refusals: DOWNLOAD_DIR_NOT_PRIVATE, or the system's text for a failed operation.
Expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir, bool create);
// The same for the directory `name` inside the open directory `parent`.
Expected<UniqueFd, std::string> open_private_dir_at(int parent, const std::string& name, bool create);

struct DownloadDir {
    std::filesystem::path path;
    UniqueFd fd;
};

// The download directory, made when missing: download_dir_path() when it is private to this user;
// when what stands at that name belongs to another user, per_user_download_dir_path() under the
// same checks. Our own unsafe entry there (a link, a file, a directory open to others) is refused.
Expected<DownloadDir, std::string> open_download_dir();

// Creates `name` in `dir` with 0600, or empties it when it exists; never follows a link.
Expected<void, std::string> create_or_empty_file(int dir, const std::string& name);

// Appends `bytes` to the existing file `name` in `dir`; the file is never created here.
Expected<void, std::string> append_to_file(int dir, const std::string& name, std::span<const std::uint8_t> bytes);

// The file `name` in `dir` opened for reading, never through a link.
Expected<UniqueFd, std::string> open_for_reading(int dir, const std::string& name);

// Exactly `size` bytes from the start of the open file; fails when it holds fewer.
Expected<std::vector<std::uint8_t>, std::string> read_exactly(int fd, std::uint64_t size);

// Writes `bytes` into a new file `name` in `dir` with `mode`, replacing any file of that name
// (the old one is unlinked, never written through).
Expected<void, std::string> write_new_file(int dir, const std::string& name, std::span<const std::uint8_t> bytes,
                                           unsigned mode);

}  // namespace lumor::update
