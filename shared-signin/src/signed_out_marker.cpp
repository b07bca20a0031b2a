#include "shared-signin/src/signed_out_marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <string>

#include "shared-signin/src/shared_record.hpp"
#include "platform/base/unique_fd.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/white_space.hpp"

namespace lumor::signin {
namespace {

// The content of a regular file of at most MARKER_MAX_BYTES; none when it cannot be read or is
// longer, since a longer text is no marker. A FIFO or device in the marker's place is not waited
// on, and a link in its place is not followed.
std::optional<std::string> read_marker_file(int dir_fd, const char* name) {
    base::UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    char buffer[MARKER_MAX_BYTES + 1];
    std::size_t size = 0;
    while (size < sizeof buffer) {
        const ssize_t n = ::read(fd.get(), buffer + size, sizeof buffer - size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        size += static_cast<std::size_t>(n);
    }
    if (size > MARKER_MAX_BYTES) return std::nullopt;
    return std::string(buffer, size);
}

std::int64_t read_marker_at(int dir_fd, const char* name) {
    const auto content = read_marker_file(dir_fd, name);
    if (!content || !base::is_valid_utf8(*content)) return 0;
    return parse_signed_out_at(*content);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::int64_t parse_signed_out_at(std::string_view text) {
    text = base::trim_white_space(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    // Accumulate towards the negative side, which holds one value more.
    std::int64_t value = 0;
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (value < (MIN + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == MIN) return 0;
    return -value;
}

std::int64_t next_signed_out_at(std::int64_t old, std::int64_t now) {
    // No value follows the largest one; the marker then stays where it is.
    if (old == std::numeric_limits<std::int64_t>::max()) return old;
    return std::max(now, old + 1);
}

std::optional<std::int64_t> write_signed_out_at(const DeviceLock& lock) {
    if (!lock.held()) return std::nullopt;
    const int dir_fd = lock.directory_fd();
    const std::int64_t value = next_signed_out_at(read_marker_at(dir_fd, MARKER_FILE_NAME), now_ms());
    const std::string text = std::to_string(value) + "\n";

    // Written beside the marker and renamed over it: a crash or a reader never meets a half
    // written file, which would read as 0 and let the marker fall back.
    static std::atomic<unsigned> sequence{0};
    const std::string temp = std::string(".") + MARKER_FILE_NAME + "." + std::to_string(::getpid()) + "." +
                             std::to_string(sequence.fetch_add(1));
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    base::UniqueFd fd(::openat(dir_fd, temp.c_str(), FLAGS, 0666));
    if (!fd && errno == EEXIST) {
        // Left by a writer of an earlier process with our pid that died before its rename; only
        // holders of the lock write here, so it is nobody's now.
        (void)::unlinkat(dir_fd, temp.c_str(), 0);
        fd = base::UniqueFd(::openat(dir_fd, temp.c_str(), FLAGS, 0666));
    }
    if (!fd) return std::nullopt;
    // The replacement keeps the permission bits of the marker it replaces, as a rewrite in
    // place would.
    struct stat old {};
    if (::fstatat(dir_fd, MARKER_FILE_NAME, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd.get(), old.st_mode & 07777);
    }
    const bool written = write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!written || ::renameat(dir_fd, temp.c_str(), dir_fd, MARKER_FILE_NAME) != 0) {
        (void)::unlinkat(dir_fd, temp.c_str(), 0);
        return std::nullopt;
    }
    return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
    // A directory that is not private to this user holds no marker to act on.
    auto dir_fd = open_private_directory(dir, PrivateUse::Read);
    if (!dir_fd) return 0;
    return read_marker_at(dir_fd->get(), MARKER_FILE_NAME);
}

}  // namespace lumor::signin
