/*
 * Turns directory paths into checked descriptors and does the download's file work relative to
 * them. A caller first obtains a directory descriptor, then passes it with a bare file name to the
 * create, append, read or replace functions. Descriptors are owned by UniqueFd, which closes them
 * on early returns, while the writing functions close explicitly to learn of late errors. System
 * failures come back as the platform's error text.
 */
#include "src/update/download_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/process.hpp"

namespace lumor::update {
namespace {

std::string os_error(int err) { return process::os_error_text(err); }

// A directory made here gets exactly 0700; an existing one must be ours and closed to others.
Expected<UniqueFd, std::string> check_dir(UniqueFd fd, bool made_here) {
    // mkdir's mode is reduced by the umask, so it is set again here, through the descriptor rather
    // than the path. An existing directory is judged as it stands, not changed.
    if (made_here && ::fchmod(fd.get(), 0700) != 0) return unexpected(os_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return unexpected(os_error(errno));
    // Only write permission for group and others matters: 0755 passes, 0775 is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return unexpected(std::string(DOWNLOAD_DIR_NOT_PRIVATE));
    return fd;
}

// A link or a non-directory in the directory's place is a refusal, not a system error.
std::string open_dir_error(int err) {
    // open_download_dir compares against this exact text to decide whether the per-user directory
    // may be tried.
    return (err == ELOOP || err == ENOTDIR) ? std::string(DOWNLOAD_DIR_NOT_PRIVATE) : os_error(err);
}

// O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A single write may take fewer bytes than asked: if 4 of 10 are written, the loop goes on with
// the remaining 6. An interrupted call wrote nothing and is repeated.
Expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(os_error(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Closes `fd` now and reports the close's own error (0 when none): a write is only known to have
// reached the file once its close succeeded.
int close_checked(UniqueFd& fd) {
    if (!fd) return 0;
    // release() gives up ownership before the close, so the destructor does not close the same
    // number again, even when this close reports an error.
    return ::close(fd.release()) == 0 ? 0 : errno;
}

}  // namespace

std::filesystem::path temp_dir() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? std::filesystem::path(t) : std::filesystem::path("/tmp");
}

std::filesystem::path download_dir_path() { return temp_dir() / DOWNLOAD_DIR_NAME; }

std::filesystem::path per_user_download_dir_path() {
    return temp_dir() / (std::string(DOWNLOAD_DIR_NAME) + "-" + std::to_string(::geteuid()));
}

Expected<DownloadDir, std::string> open_download_dir() {
    const auto shared = download_dir_path();
    auto dir = open_private_dir(shared, true);
    if (dir) return DownloadDir{shared, std::move(*dir)};
    // Whoever made the shared name first would otherwise keep every other user from updating.
    struct stat st {};
    // The per-user directory is tried only when the refusal was about privacy and the entry
    // belongs to someone else. lstat looks at the entry itself, so for a link the link's owner
    // counts, not its target's.
    if (dir.error() != DOWNLOAD_DIR_NOT_PRIVATE || ::lstat(shared.c_str(), &st) != 0 || st.st_uid == ::geteuid())
        return unexpected(dir.error());
    const auto own = per_user_download_dir_path();
    auto mine = open_private_dir(own, true);
    if (!mine) return unexpected(mine.error());
    return DownloadDir{own, std::move(*mine)};
}

Expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir, bool create) {
    bool made_here = false;
    if (create) {
        // Missing parents first, each 0700 like the directory itself.
        std::filesystem::path partial;
        // For "/tmp/lumor-update" this tries "/" and then "/tmp"; both normally exist, and EEXIST
        // lets the loop go on.
        for (const auto& part : dir.parent_path()) {
            partial /= part;
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(os_error(errno));
        }
        // made_here stays false on EEXIST, which makes check_dir test the directory's mode instead
        // of resetting it.
        if (::mkdir(dir.c_str(), 0700) == 0) made_here = true;
        else if (errno != EEXIST) return unexpected(os_error(errno));
    }
    UniqueFd fd(::open(dir.c_str(), DIR_FLAGS));
    if (fd.get() < 0) return unexpected(open_dir_error(errno));
    return check_dir(std::move(fd), made_here);
}

// Only `name` itself is created; the parent must already be open. Resolving from its descriptor
// keeps the result inside that directory even if its path is renamed meanwhile.
Expected<UniqueFd, std::string> open_private_dir_at(int parent, const std::string& name, bool create) {
    bool made_here = false;
    if (create) {
        if (::mkdirat(parent, name.c_str(), 0700) == 0) made_here = true;
        else if (errno != EEXIST) return unexpected(os_error(errno));
    }
    UniqueFd fd(::openat(parent, name.c_str(), DIR_FLAGS));
    if (fd.get() < 0) return unexpected(open_dir_error(errno));
    return check_dir(std::move(fd), made_here);
}

Expected<void, std::string> create_or_empty_file(int dir, const std::string& name) {
    UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return unexpected(os_error(errno));
    // The mode given to openat applies only to a newly created file and passes through the umask;
    // this also resets a file left from an earlier download.
    if (::fchmod(fd.get(), 0600) != 0) return unexpected(os_error(errno));
    if (const int err = close_checked(fd)) return unexpected(os_error(err));
    return {};
}

Expected<void, std::string> append_to_file(int dir, const std::string& name, std::span<const std::uint8_t> bytes) {
    // Without O_CREAT a vanished file is an error, not a new file lacking its beginning. O_APPEND
    // puts the bytes at the current end, so no offset is kept between chunks.
    UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return unexpected(os_error(errno));
    if (auto w = write_all(fd.get(), bytes); !w) return w;
    if (const int err = close_checked(fd)) return unexpected(os_error(err));
    return {};
}

Expected<UniqueFd, std::string> open_for_reading(int dir, const std::string& name) {
    UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return unexpected(os_error(errno));
    return fd;
}

Expected<std::vector<std::uint8_t>, std::string> read_exactly(int fd, std::uint64_t size) {
    // Allocates the full size up front, so the caller should compare it with the real file first,
    // as update_install does.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        // Reads may come up short: with 6 of 10 bytes read, the next call asks for 4 at offset 6.
        // pread leaves the descriptor's own position alone.
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(os_error(errno));
        }
        if (n == 0) return unexpected(std::string("file shorter than expected"));
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

Expected<void, std::string> write_new_file(int dir, const std::string& name, std::span<const std::uint8_t> bytes,
                                           unsigned mode) {
    // A missing old file is the normal first case. Unlinking removes just the name, so a program
    // still using the old file keeps its contents.
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return unexpected(os_error(errno));
    // O_EXCL makes this fail if the name has reappeared since the unlink, so the bytes go only
    // into a file created here.
    UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return unexpected(os_error(errno));
    // Sets the final mode despite the umask; the descriptor stays writable whatever the mode is.
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return unexpected(os_error(errno));
    if (auto w = write_all(fd.get(), bytes); !w) return w;
    // Closed before the start: a file still open for writing cannot be executed.
    if (const int err = close_checked(fd)) return unexpected(os_error(err));
    return {};
}

}  // namespace lumor::update
