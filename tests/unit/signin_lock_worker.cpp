// One contender of the device-lock stress tests.
//   signin_lock_worker DIR COUNTER ROUNDS SEED
// Every round takes the lock, checks through COUNTER that nobody else is inside, and releases it.
// Some rounds are made by a child process that dies holding the lock with its file made 25 s old,
// so that the others have to break it.
//   signin_lock_worker DIR COUNTER ROUNDS SEED GO
// Round r starts when the file GO.r appears (all contenders at once, on a stale lock file the
// test has laid there); the worker then makes GO.r.<pid>.
// Exit status: 0 fine, 3 two holders seen, 4 a lock not taken, 5 a set-up failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "shared-signin/src/device_lock.hpp"

namespace {

using lumor::signin::acquire_device_lock;

int counter_fd = -1;

long read_counter() {
    long value = -1;
    if (::pread(counter_fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) return -1;
    return value;
}

void write_counter(long value) { (void)!::pwrite(counter_fd, &value, sizeof value, 0); }

// The critical section: 0 when this holder was alone throughout.
int inside(std::mt19937& rng) {
    const long me = ::getpid();
    if (read_counter() != 0) return 3;
    write_counter(me);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(50, 1500)(rng)));
    if (read_counter() != me) return 3;
    write_counter(0);
    return 0;
}

int round(const std::string& dir, std::mt19937& rng, bool die_holding) {
    if (die_holding) {
        const pid_t child = ::fork();
        if (child < 0) return 5;
        if (child == 0) {
            auto lock = acquire_device_lock(dir, std::chrono::seconds(60));
            if (!lock) ::_exit(4);
            const int verdict = inside(rng);
            // Dies without releasing, its lock file already past the staleness limit.
            timespec old[2] = {{0, UTIME_OMIT}, {0, 0}};
            clock_gettime(CLOCK_REALTIME, &old[1]);
            old[1].tv_sec -= 25;
            (void)::utimensat(AT_FDCWD, lock->path().c_str(), old, AT_SYMLINK_NOFOLLOW);
            ::_exit(verdict);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 5;
        return WEXITSTATUS(status);
    }
    auto lock = acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) return 4;
    return inside(rng);
}

}  // namespace

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

int bursts(const std::string& dir, const std::string& go, int rounds, std::mt19937& rng) {
    for (int i = 0; i < rounds; ++i) {
        const std::string start = go + "." + std::to_string(i);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!exists(start)) {
            if (std::chrono::steady_clock::now() > give_up) return 5;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        int verdict = 0;
        {
            auto lock = acquire_device_lock(dir, std::chrono::seconds(60));
            verdict = lock ? inside(rng) : 4;
        }
        if (verdict != 0) {
            std::fprintf(stderr, "burst %d: %s\n", i, verdict == 3 ? "two holders" : "no lock");
            return verdict;
        }
        const std::string done = start + "." + std::to_string(::getpid());
        const int fd = ::open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return 5;
        ::close(fd);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 5;
    const std::string dir = argv[1];
    counter_fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (counter_fd < 0) return 5;
    const int rounds = std::atoi(argv[3]);
    std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[4])));
    if (argc == 6) return bursts(dir, argv[5], rounds, rng);
    for (int i = 0; i < rounds; ++i) {
        const bool die_holding = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
        if (const int verdict = round(dir, rng, die_holding); verdict != 0) {
            std::fprintf(stderr, "round %d: %s\n", i, verdict == 3 ? "two holders" : "no lock");
            return verdict;
        }
    }
    return 0;
}
