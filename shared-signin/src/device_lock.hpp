// The device lock: a cross-process lock shared with the platform's other desktop applications.
// It is taken by exclusive creation of "device.lock" in the sign-in directory; a file older than
// 20 seconds is left over from a holder that died and is broken.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/base/expected.hpp"
#include "platform/base/unique_fd.hpp"

namespace lumor::signin {

inline constexpr char LOCK_FILE_NAME[] = "device.lock";
inline constexpr std::chrono::seconds LOCK_STALE_AFTER{20};
inline constexpr std::chrono::milliseconds LOCK_RETRY{40};

struct LockError {
    enum class Kind { TimedOut, Io };
    Kind kind;
    std::string message;  // the system's text; empty for TimedOut

    static LockError timed_out() { return {Kind::TimedOut, {}}; }
    static LockError io(std::string message) { return {Kind::Io, std::move(message)}; }
};

class DeviceLock {
public:
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_; }

    // Removes the lock file if it is still the one this lock created; later calls do nothing.
    void release();

    // The sign-in directory as it was checked when the lock was taken.
    int directory_fd() const { return dir_.get(); }

private:
    friend Expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                               std::chrono::nanoseconds wait);

    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec ctime{};
    };

    DeviceLock(std::filesystem::path path, base::UniqueFd dir, Identity identity);

    std::filesystem::path path_;
    base::UniqueFd dir_;
    Identity identity_;
    bool held_ = false;
};

// Whether a lock file modified at `mtime` is stale at wall-clock time `now`: more than 20 seconds
// before it. Exactly 20 seconds is not; a time in the future never is.
bool lock_time_is_stale(const timespec& mtime, const timespec& now);

// Takes the lock of the sign-in directory `dir`, waiting at most `wait` for another holder.
Expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                    std::chrono::nanoseconds wait);

void release_device_lock(DeviceLock& lock);

enum class PrivateUse {
    Write,  // the lock's use: the directory is then made owner-only
    Read,   // a reader's use: a directory others may write into is refused, nothing is changed
};

// Opens the directory itself, never through a symbolic link, and checks the open directory (a
// directory owned by the effective user), so that what was checked is what is then used.
Expected<base::UniqueFd, LockError> open_private_directory(const std::filesystem::path& dir, PrivateUse use);

}  // namespace lumor::signin
