// Counts the library's attempts to create the lock file: this definition of openat stands in for
// the C library's in the whole test program and passes every call on to the system. Kept apart
// from <fcntl.h>, whose checked inline wrappers would clash with it.
#include <linux/fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "tests/unit/signin_lock_attempts.hpp"

namespace lumor::signin::test {
std::atomic<int> lock_file_creations{0};
}

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
    unsigned mode = 0;
    if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, unsigned);
        va_end(args);
    }
    if ((flags & O_EXCL) && (flags & O_CREAT) && std::strcmp(path, "device.lock") == 0) {
        ++lumor::signin::test::lock_file_creations;
    }
    return static_cast<int>(::syscall(SYS_openat, dir_fd, path, flags, mode));
}
