#include "shared-signin/src/device_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "platform/process/process.hpp"

namespace lumor::signin {
namespace {

constexpr char NOT_PRIVATE[] = "the sign-in directory is not a private directory of this user";

// Removing "device.lock" (breaking a stale file, or releasing our own) happens only while this
// process holds an flock on the directory. Judging a file stale and removing it are then one step
// for every contender of this library, so two of them that both found the same file stale cannot
// remove the fresh lock that the first one made after breaking it. The lock itself stays the
// exclusive creation of the file, which is all the platform's other applications know of.
class RemovalGuard {
public:
    RemovalGuard(int dir_fd, bool wait) : dir_fd_(dir_fd) {
        for (int attempt = 0;; ++attempt) {
            if (::flock(dir_fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                // No flock on this file system: fall back to unguarded removal.
                unsupported_ = true;
                return;
            }
            // Another contender is between its check and its removal, a matter of microseconds.
            if (!wait || attempt >= 1000) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;
    ~RemovalGuard() {
        if (locked_) ::flock(dir_fd_, LOCK_UN);
    }

    bool may_remove() const { return locked_ || unsupported_; }

private:
    int dir_fd_;
    bool locked_ = false;
    bool unsupported_ = false;
};

bool older_than_limit(const timespec& mtime) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    return lock_time_is_stale(mtime, now);
}

enum class Break { NotStale, Broken, NotRemoved };

Break break_if_stale(int dir_fd) {
    RemovalGuard guard(dir_fd, false);
    if (!guard.may_remove()) return Break::NotStale;
    struct stat st {};
    if (::fstatat(dir_fd, LOCK_FILE_NAME, &st, AT_SYMLINK_NOFOLLOW) != 0) return Break::NotStale;
    if (!older_than_limit(st.st_mtim)) return Break::NotStale;
    return ::unlinkat(dir_fd, LOCK_FILE_NAME, 0) == 0 ? Break::Broken : Break::NotRemoved;
}

}  // namespace

Expected<base::UniqueFd, LockError> open_private_directory(const std::filesystem::path& dir, PrivateUse use) {
    std::string path = dir.native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();

    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR) return unexpected(LockError::io(NOT_PRIVATE));
        return unexpected(LockError::io(process::os_error_text(err)));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return unexpected(LockError::io(process::os_error_text(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return unexpected(LockError::io(NOT_PRIVATE));
    if (use == PrivateUse::Write) {
        (void)::fchmod(fd.get(), 0700);
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        // Someone else may have put the files there; a reader changes nothing.
        return unexpected(LockError::io(NOT_PRIVATE));
    }
    return fd;
}

bool lock_time_is_stale(const timespec& mtime, const timespec& now) {
    constexpr auto LIMIT_S = std::chrono::seconds(LOCK_STALE_AFTER).count();
    if (mtime.tv_sec > std::numeric_limits<decltype(mtime.tv_sec)>::max() - LIMIT_S) return false;
    // now > mtime + limit, compared as (seconds, nanoseconds).
    const auto limit_sec = mtime.tv_sec + LIMIT_S;
    return now.tv_sec > limit_sec || (now.tv_sec == limit_sec && now.tv_nsec > mtime.tv_nsec);
}

DeviceLock::DeviceLock(std::filesystem::path path, base::UniqueFd dir, Identity identity)
    : path_(std::move(path)), dir_(std::move(dir)), identity_(identity), held_(true) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      dir_(std::move(other.dir_)),
      identity_(other.identity_),
      held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        dir_ = std::move(other.dir_);
        identity_ = other.identity_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

DeviceLock::~DeviceLock() { release(); }

void DeviceLock::release() {
    if (!held_) return;
    held_ = false;
    RemovalGuard guard(dir_.get(), true);
    // A holder that kept the lock past the staleness limit may have had it broken and taken by
    // another: that file is not ours to remove.
    struct stat st {};
    if (::fstatat(dir_.get(), LOCK_FILE_NAME, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (st.st_dev != identity_.dev || st.st_ino != identity_.ino ||
        st.st_ctim.tv_sec != identity_.ctime.tv_sec || st.st_ctim.tv_nsec != identity_.ctime.tv_nsec) {
        return;
    }
    (void)::unlinkat(dir_.get(), LOCK_FILE_NAME, 0);
}

Expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                    std::chrono::nanoseconds wait) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return unexpected(LockError::io(process::os_error_text(ec.value())));

    auto dir_fd = open_private_directory(dir, PrivateUse::Write);
    if (!dir_fd) return unexpected(dir_fd.error());

    const auto lock_path = dir / LOCK_FILE_NAME;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        base::UniqueFd fd(::openat(dir_fd->get(), LOCK_FILE_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0666));
        if (fd) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            (void)!::write(fd.get(), pid.data(), pid.size());
            struct stat st {};
            DeviceLock::Identity identity;
            if (::fstat(fd.get(), &st) == 0) identity = {st.st_dev, st.st_ino, st.st_ctim};
            return DeviceLock(lock_path, std::move(*dir_fd), identity);
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EEXIST) return unexpected(LockError::io(process::os_error_text(err)));

        const Break outcome = break_if_stale(dir_fd->get());
        if (std::chrono::steady_clock::now() - start >= wait) return unexpected(LockError::timed_out());
        // A file that could not be removed is retried at the normal pace, not in a busy loop.
        if (outcome != Break::Broken) std::this_thread::sleep_for(LOCK_RETRY);
    }
}

void release_device_lock(DeviceLock& lock) { lock.release(); }

}  // namespace lumor::signin
