/*
 * Tries the device lock and the signed-out marker on real files in a fresh directory below /tmp.
 * The fixture plants lock files with a chosen modification time, so waiting and the breaking of
 * stale locks can be tested without letting a file really grow old. Exclusion between processes is
 * tested with spawned workers that share a counter file and report by exit status. The marker
 * tests build on the same fixture, because a marker is written through a held lock. Cases that
 * hand a directory to another user need root.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/shared_record.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "tests/unit/signin_lock_attempts.hpp"

// POSIX leaves this declaration to the program; it hands the workers the environment of the tests.
extern char** environ;

namespace lumor::signin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Gives each test an empty root and a fixed umask. The helpers work on the lock file directly,
// without the library, so that they can play another holder.
class DeviceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The modes checked below depend on the mask: 0666 without the bits of 022 is 0644. The
        // former mask is kept for TearDown.
        old_umask_ = ::umask(022);
        char tmpl[] = "/tmp/lumor-lock-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // Neither this directory nor its parent is made here, so a test that starts with an
        // acquisition also covers their creation.
        dir_ = root_ / "a" / "lumor-signin-test";
    }
    void TearDown() override {
        // With an error code a failed cleanup does not throw, and the mask is restored all the
        // same.
        std::error_code ec;
        fs::remove_all(root_, ec);
        ::umask(old_umask_);
    }

    fs::path lock_file() const { return dir_ / LOCK_FILE_NAME; }

    // A lock file of another holder, its modification time `age` in the past (negative: future).
    void plant_lock(std::chrono::seconds age) const {
        fs::create_directories(dir_);
        // The temporary stream is closed at the end of this statement. The age has to be set after
        // that, since writing would move the modification time to now again.
        std::ofstream(lock_file()) << "1\n";
        set_age(lock_file(), age);
    }
    static void set_age(const fs::path& path, std::chrono::seconds age) {
        // The first entry is the access time, which is left alone; the second is the modification
        // time, from which the age is judged.
        timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        // An age of -60 adds a minute to the clock and so dates the file into the future.
        times[1].tv_sec -= age.count();
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path root_, dir_;
    mode_t old_umask_ = 0;
};

TEST_F(DeviceLockTest, TakesAFreeLockWritingThePid) {
    auto lock = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), lock_file());
    EXPECT_EQ(read(lock_file()), std::to_string(::getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions along with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(lock_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // 0666 before the mask
    release_device_lock(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, FreshLockWaitsAndTimesOut) {
    // Ten seconds old at the start and thirteen at the end of the wait: below the limit of twenty
    // throughout, so the lock must not be broken.
    plant_lock(10s);
    const auto start = Clock::now();
    auto lock = acquire_device_lock(dir_, 3s);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
    EXPECT_GE(waited, 3s);
    EXPECT_LT(waited, 3500ms);
    // The other holder's text is untouched: a contender that gives up must not have written to the
    // file.
    EXPECT_EQ(read(lock_file()), "1\n");
}

TEST_F(DeviceLockTest, AContenderRetriesEvery40Milliseconds) {
    plant_lock(10s);
    // The counter runs for the whole process, so only the difference belongs to this test.
    const int before = test::lock_file_creations.load();
    const auto start = Clock::now();
    auto lock = acquire_device_lock(dir_, 2s);
    const auto waited = Clock::now() - start;
    const int attempts = test::lock_file_creations.load() - before;
    ASSERT_FALSE(lock);
    // Also keeps the division below from dividing by zero.
    ASSERT_GE(attempts, 2);
    // Each pause is at least 40 ms; a loaded machine may stretch it, never to anything near 500 ms.
    const auto pace = std::chrono::duration_cast<std::chrono::milliseconds>(waited / (attempts - 1));
    EXPECT_GE(pace, 40ms) << attempts << " attempts in " << waited.count() << " ns";
    EXPECT_LE(pace, 150ms) << attempts << " attempts in " << waited.count() << " ns";
}

TEST_F(DeviceLockTest, StaleLockIsBrokenAtOnce) {
    plant_lock(25s);
    const auto start = Clock::now();
    auto lock = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(lock);
    EXPECT_LT(Clock::now() - start, 500ms);
    // The file now names this process, so the stale one was replaced and not merely taken over
    // with its old text.
    EXPECT_EQ(read(lock_file()), std::to_string(::getpid()) + "\n");
}

TEST_F(DeviceLockTest, StalenessBoundary) {
    struct Case {
        std::chrono::seconds age;
        bool broken;
    };
    // 19 s old is fresh; 21 s old is stale; a future time is never stale.
    const Case cases[] = {{19s, false}, {21s, true}, {-60s, false}, {-100000s, false}};
    for (const auto& c : cases) {
        plant_lock(c.age);
        // The wait must stay below a second: the file of 19 s reaches 19.3 s by the end, still
        // under the limit. A longer wait would let it become stale during the attempt.
        auto lock = acquire_device_lock(dir_, 300ms);
        EXPECT_EQ(lock.has_value(), c.broken) << c.age.count();
        if (!lock) {
            EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
            // A lock that was not broken still carries the text of its holder.
            EXPECT_EQ(read(lock_file()), "1\n");
        }
        std::error_code ec;
        fs::remove(lock_file(), ec);
    }
}

// Checks the comparison by itself, with times given to the nanosecond, which files on a running
// clock cannot do.
TEST(DeviceLockStaleness, TwentySecondsIsTheBoundary) {
    constexpr auto MAX_SEC = std::numeric_limits<time_t>::max();
    struct Case {
        timespec mtime, now;
        bool stale;
    };
    // A lock is stale only when strictly more than 20 s have passed. The whole seconds do not
    // settle it: from 1000 to 1020 the answer turns on the nanoseconds. MAX_SEC - 5 plus 20 does
    // not fit into time_t, so the code under test must not form that sum.
    const Case cases[] = {
        {{1000, 500}, {1020, 500}, false},         // exactly 20 s
        {{1000, 500}, {1020, 501}, true},          // 20 s and 1 ns
        {{1000, 999'999'999}, {1021, 0}, true},    // 20 s and 1 ns across a second
        {{1000, 999'999'999}, {1020, 999'999'999}, false},
        {{1000, 0}, {1019, 999'999'999}, false},
        {{1000, 0}, {1025, 0}, true},
        {{2000, 0}, {1000, 0}, false},             // in the future
        {{MAX_SEC - 5, 0}, {MAX_SEC, 0}, false},   // no overflow near the end of time
        {{-100, 0}, {0, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lock_time_is_stale(c.mtime, c.now), c.stale) << c.mtime.tv_sec << "." << c.mtime.tv_nsec << " at "
                                                                 << c.now.tv_sec << "." << c.now.tv_nsec;
    }
}

TEST_F(DeviceLockTest, FutureDatedLockTimesOutAfterTheWait) {
    // Dated an hour ahead, the file would become stale only after 3600 + 20 seconds, so the wait
    // has to end on its own deadline.
    plant_lock(-3600s);
    const auto start = Clock::now();
    auto lock = acquire_device_lock(dir_, 3s);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
    EXPECT_GE(Clock::now() - start, 3s);
    EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, StaleFileThatCannotBeRemovedDoesNotHoldLongerThanTheWait) {
    // A directory in the lock file's place: it exists, it is old, and it cannot be unlinked.
    fs::create_directories(lock_file());
    // Set after the directory is made, and well past the limit, so that the lock counts as stale
    // for the whole wait.
    set_age(lock_file(), 60s);
    const auto start = Clock::now();
    auto lock = acquire_device_lock(dir_, 1s);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
    // A failed removal has to count against the same deadline; retrying the break without looking
    // at the clock would not end.
    EXPECT_LT(waited, 1500ms);
}

TEST_F(DeviceLockTest, SecondAcquisitionInTheSameProcessWaits) {
    auto first = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(first);
    // The lock is not recursive: what counts is that the file exists, not that the process id in
    // it is our own.
    auto second = acquire_device_lock(dir_, 300ms);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, LockError::Kind::TimedOut);
    std::thread other([&] {
        auto third = acquire_device_lock(dir_, 300ms);
        EXPECT_FALSE(third);
    });
    // The join has to come before the file is checked, and before the references captured by the
    // thread go away.
    other.join();
    EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, ReleasedOnceAlsoWhenLeavingScope) {
    {
        auto lock = acquire_device_lock(dir_, 3s);
        ASSERT_TRUE(lock);
    }
    EXPECT_FALSE(fs::exists(lock_file()));

    {
        auto lock = acquire_device_lock(dir_, 3s);
        ASSERT_TRUE(lock);
        release_device_lock(*lock);
        // Somebody else's lock now: neither a second release nor the end of scope touches it.
        auto other = acquire_device_lock(dir_, 3s);
        ASSERT_TRUE(other);
        // This object has already given up its lock, and the path now belongs to the second one.
        // Deleting by path alone would remove a lock that is held.
        release_device_lock(*lock);
        EXPECT_TRUE(fs::exists(lock_file()));
        // The move passes on the duty to remove the file. At the end of the scope only this object
        // still holds anything, so the file is removed once.
        DeviceLock moved = std::move(*other);
        EXPECT_TRUE(moved.held());
        EXPECT_FALSE(other->held());
    }
    EXPECT_FALSE(fs::exists(lock_file()));

    try {
        auto lock = acquire_device_lock(dir_, 3s);
        ASSERT_TRUE(lock);
        // Unwinding runs the destructor, so an exception does not leave a lock behind for others
        // to wait on.
        throw std::runtime_error("early exit");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, HolderWhoseLockWasBrokenDoesNotRemoveTheNewOne) {
    auto slow = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(slow);
    set_age(lock_file(), 30s);  // held too long: it may be broken
    auto next = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(next);
    // The path is the same but the file is a new one; the release has to notice that and leave it
    // to its holder.
    release_device_lock(*slow);
    EXPECT_TRUE(fs::exists(lock_file()));
    release_device_lock(*next);
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, DirectoryThatIsNotPrivateIsRefusedWithNothingWritten) {
    const fs::path target = root_ / "target";
    fs::create_directories(target);
    fs::create_directories(dir_.parent_path());
    // The link leads to an empty directory, so anything written through it would be found in the
    // target afterwards.
    fs::create_directory_symlink(target, dir_);
    auto via_link = acquire_device_lock(dir_, 300ms);
    ASSERT_FALSE(via_link);
    EXPECT_EQ(via_link.error().kind, LockError::Kind::Io);
    EXPECT_TRUE(fs::is_empty(target));
    // Also with a trailing slash, which would make the system follow the link.
    auto slash = acquire_device_lock(dir_.native() + "/", 300ms);
    ASSERT_FALSE(slash);
    EXPECT_EQ(slash.error().kind, LockError::Kind::Io);
    EXPECT_TRUE(fs::is_empty(target));
    fs::remove(dir_);

    // A plain file in the directory's place.
    std::ofstream(dir_) << "x";
    auto file = acquire_device_lock(dir_, 300ms);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, LockError::Kind::Io);
    EXPECT_FALSE(file.error().message.empty());
    fs::remove(dir_);

    // A path below a plain file cannot be made.
    std::ofstream(root_ / "plain") << "x";
    auto below = acquire_device_lock(root_ / "plain" / "dir", 300ms);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().kind, LockError::Kind::Io);
    // The message has to carry the system's error number, so that the cause can be told from a
    // log.
    EXPECT_NE(below.error().message.find("(os error "), std::string::npos);

    ASSERT_EQ(::geteuid(), 0u) << "another user's directory needs root to make";
    fs::create_directories(dir_);
    // The id 65534 is merely one that is not ours. The mode is then opened to all, so that the
    // owner and not a lack of access is the ground for refusal.
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    ::chmod(dir_.c_str(), 0777);
    auto foreign = acquire_device_lock(dir_, 300ms);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().kind, LockError::Kind::Io);
    EXPECT_TRUE(fs::is_empty(dir_));
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    // A refused directory must not be tightened to 0700 on the way; the check comes before any
    // change.
    EXPECT_EQ(st.st_mode & 07777, 0777u);  // left as it was
}

TEST_F(DeviceLockTest, LockFileThatCannotBeCreatedIsIoAtOnce) {
    // A child with no descriptor to spare beyond the directory's: the lock file's creation
    // fails with EMFILE, which is not "it exists" and must not be waited on.
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0755);
    // Closing descriptors and lowering the limit would cripple the whole test program, so both
    // happen in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close_range(3, ~0U, 0);
        // A limit of 4 permits descriptors 0 to 3. The standard three are taken and the directory
        // gets 3, so opening the lock file finds none left.
        const rlimit limit{4, 4};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
        const auto start = std::chrono::steady_clock::now();
        auto lock = acquire_device_lock(dir_, 3s);
        const auto took = std::chrono::steady_clock::now() - start;
        // Each check has an exit code of its own, so the status in the parent tells which one
        // failed. _exit skips the exit handlers and buffers copied from the parent.
        if (lock) ::_exit(11);
        if (lock.error().kind != LockError::Kind::Io) ::_exit(12);
        if (lock.error().message.find("(os error 24)") == std::string::npos) ::_exit(13);
        if (took > 500ms) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(lock_file()));
    // The directory was opened and checked: the failure was the lock file's.
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    // The mode went from 0755 to 0700, which could only happen after the directory was accepted.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(DeviceLockTest, ExistingPrivateDirectoryIsTightenedTo0700) {
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0755);
    // 0755 is acceptable because others may only read; a directory that others may write to is not
    // tightened but refused, as the marker tests show for reading.
    auto lock = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(lock);
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Gives -1 when the program cannot be started. posix_spawn does not search PATH, so the first
// argument has to be a path.
pid_t spawn_worker(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Collects every worker in turn. Exit status 3 is the one by which a worker reports that it met a
// second holder.
void expect_all_fine(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "worker " << pid << (WEXITSTATUS(status) == 3 ? ": two holders" : "");
    }
}

fs::path zero_counter(const fs::path& root) {
    fs::create_directories(root);
    const fs::path counter = root / "counter";
    std::ofstream out(counter, std::ios::binary);
    // Written as the raw bytes of a long, so the size and byte order are those of this machine.
    const long zero = 0;
    out.write(reinterpret_cast<const char*>(&zero), sizeof zero);
    return counter;
}

// 16 processes take the lock many times, some of them dying while holding it so that the
// others must break a stale file; a counter file shows whether two were ever inside at once.
TEST_F(DeviceLockTest, StressNeverTwoHolders) {
    const fs::path counter = zero_counter(root_);
    std::vector<pid_t> pids;
    for (int i = 0; i < 16; ++i) {
        pids.push_back(spawn_worker({LUMOR_LOCK_WORKER, dir_.native(), counter.native(), "60", std::to_string(1000 + i)}));
        // A failed spawn gives -1, and waitpid would take -1 to mean any child, so it must not
        // reach the list in use.
        ASSERT_GT(pids.back(), 0);
    }
    expect_all_fine(pids);
}

// 16 processes find the same stale file at the same moment, round after round: each of them
// judges it stale, but only one may break it and hold the lock.
TEST_F(DeviceLockTest, StressSimultaneousBreakersNeverTwoHolders) {
    const fs::path counter = zero_counter(root_);
    const fs::path go = root_ / "go";
    constexpr int WORKERS = 16;
    constexpr int ROUNDS = 12;
    std::vector<pid_t> pids;
    for (int i = 0; i < WORKERS; ++i) {
        pids.push_back(spawn_worker({LUMOR_LOCK_WORKER, dir_.native(), counter.native(), std::to_string(ROUNDS),
                                     std::to_string(2000 + i), go.native()}));
        ASSERT_GT(pids.back(), 0);
    }
    for (int r = 0; r < ROUNDS; ++r) {
        // The stale file has to be in place before the start file appears, or a worker could find
        // the lock free and nothing to break.
        plant_lock(25s);
        const std::string start = go.native() + "." + std::to_string(r);
        std::ofstream(start).close();
        // Wait until every worker has had its turn (or one has ended early).
        const auto give_up = Clock::now() + 60s;
        for (;;) {
            int done = 0;
            for (const auto& e : fs::directory_iterator(root_)) {
                // The dot after the round number keeps the rounds apart: "go.1." does not match
                // "go.10.x". It also keeps the start file itself from being counted.
                if (e.path().native().starts_with(start + ".")) ++done;
            }
            if (done == WORKERS) break;
            bool ended = false;
            for (const pid_t pid : pids) {
                siginfo_t info{};
                // WNOWAIT only looks and leaves the worker to be collected by expect_all_fine.
                // With WNOHANG the call also returns 0 when nobody has ended, so the process id,
                // zeroed before, has to be compared.
                ended = ended || (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                  info.si_pid == pid);
            }
            // Leaving early is no verdict. In the last round a worker may have ended normally
            // before the count is full; the exit statuses decide.
            if (ended || Clock::now() > give_up) break;
            std::this_thread::sleep_for(5ms);
        }
    }
    expect_all_fine(pids);
}

// A suite name of its own over the same directories and helpers.
class SignedOutMarkerTest : public DeviceLockTest {};

TEST_F(SignedOutMarkerTest, ReadsWhatIsThere) {
    EXPECT_EQ(read_signed_out_at(dir_), 0);  // no directory
    fs::create_directories(dir_);
    EXPECT_EQ(read_signed_out_at(dir_), 0);  // no marker
    struct Case {
        std::string content;
        std::int64_t value;
    };
    // White space around the number is accepted, but anything else beside it spoils the whole:
    // "7a" gives 0 and not 7. An empty marker reads like a missing one.
    const Case cases[] = {{"42\n", 42}, {"-5", -5}, {" 7 ", 7}, {"7a", 0}, {"4\xFF", 0}, {"", 0}};
    for (const auto& c : cases) {
        std::ofstream(dir_ / MARKER_FILE_NAME, std::ios::trunc) << c.content;
        EXPECT_EQ(read_signed_out_at(dir_), c.value) << c.content;
    }
    fs::remove(dir_ / MARKER_FILE_NAME);
    // A directory under the marker's name can be opened but not read as a file; the answer is 0
    // again.
    fs::create_directory(dir_ / MARKER_FILE_NAME);
    EXPECT_EQ(read_signed_out_at(dir_), 0);
}

// Bytes this thread has read through read(2) so far.
std::uint64_t bytes_read_by_this_thread() {
    // The counts under thread-self cover this thread alone, so reads by other threads do not
    // disturb the measurement.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    // FAIL would return without a value, which this function cannot do.
    ADD_FAILURE() << "no rchar in /proc/thread-self/io";
    return 0;
}

TEST_F(SignedOutMarkerTest, OnlyAPrivateDirectoryAndASmallRegularFileAreRead) {
    constexpr uid_t NOBODY = 65534;
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    // A valid marker waits behind both links, so following either would give 42 instead of 0.
    std::ofstream(elsewhere / MARKER_FILE_NAME) << "42\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::int64_t value;
    };
    const auto with_marker = [&](const std::string& content) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / MARKER_FILE_NAME, std::ios::trunc) << content;
    };
    // The size limit is exact: the smallest 64-bit number takes 20 characters, so three spaces and
    // a line feed make 24 bytes and four spaces make 25. The padded number has 42 bytes; it gives
    // 0 rather than the 42 that a cut-off read would find. The sticky bit in 01777 does not make
    // up for the write permission.
    const Case cases[] = {
        {"private directory", [&] { with_marker("42\n"); }, 42},
        {"24 bytes", [&] { with_marker("   -9223372036854775808\n"); }, std::numeric_limits<std::int64_t>::min()},
        {"25 bytes", [&] { with_marker("    -9223372036854775808\n"); }, 0},
        {"a number padded past the bound", [&] { with_marker("42" + std::string(40, ' ')); }, 0},
        {"directory of another user",
         [&] {
             with_marker("42\n");
             ASSERT_EQ(::chown(dir_.c_str(), NOBODY, NOBODY), 0) << "chown needs root: " << std::strerror(errno);
         },
         0},
        {"directory writable by the group", [&] { with_marker("42\n"); fs::permissions(dir_, fs::perms(0775)); }, 0},
        {"directory writable by all", [&] { with_marker("42\n"); fs::permissions(dir_, fs::perms(01777)); }, 0},
        {"link in place of the directory",
         [&] {
             // Only the parent may exist here, since the link itself takes the directory's name.
             fs::create_directories(dir_.parent_path());
             fs::create_directory_symlink(elsewhere, dir_);
         },
         0},
        {"link in place of the marker",
         [&] {
             fs::create_directories(dir_);
             fs::create_symlink(elsewhere / MARKER_FILE_NAME, dir_ / MARKER_FILE_NAME);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Where the case before left a link, this removes the link and not its target, so the
        // marker in elsewhere survives for later cases.
        fs::remove_all(dir_, ec);
        c.make();
        EXPECT_EQ(read_signed_out_at(dir_), c.value);
    }
    // A checked directory is never changed by reading it.
    struct stat st {};
    fs::remove_all(dir_);
    with_marker("42\n");
    fs::permissions(dir_, fs::perms(0777));
    EXPECT_EQ(read_signed_out_at(dir_), 0);
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST_F(SignedOutMarkerTest, AHugeMarkerIsNotReadWhole) {
    fs::create_directories(dir_);
    {
        std::ofstream(dir_ / MARKER_FILE_NAME) << "42\n";
    }
    // Grows to 512 MiB without taking up that space; the added part reads as zero bytes.
    fs::resize_file(dir_ / MARKER_FILE_NAME, std::uintmax_t{512} << 20);  // sparse
    const std::uint64_t before = bytes_read_by_this_thread();
    EXPECT_EQ(read_signed_out_at(dir_), 0);
    // The difference also contains what the helper itself read from /proc, hence a bound above the
    // few bytes a marker needs.
    EXPECT_LT(bytes_read_by_this_thread() - before, 4096u);
}

TEST_F(SignedOutMarkerTest, AFifoInPlaceOfTheMarkerIsNotWaitedOn) {
    fs::create_directories(dir_);
    const fs::path fifo = dir_ / MARKER_FILE_NAME;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so the read runs in a
    // thread that can be waited on with a limit.
    auto read = std::async(std::launch::async, [&] { return read_signed_out_at(dir_); });
    // A read that does not block ends at once; the bound is only there to end a blocked one.
    if (read.wait_for(10s) != std::future_status::ready) {
        // Opening the other end frees a blocked reader, and closing it gives that reader an end of
        // file. O_NONBLOCK makes this open fail instead of hanging if no reader is there.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        read.wait();
        FAIL() << "reading the marker waited for a writer of the FIFO";
    }
    EXPECT_EQ(read.get(), 0);
}

TEST_F(SignedOutMarkerTest, WriterRule) {
    auto lock = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(lock);
    const auto before = now_ms();
    const auto first = write_signed_out_at(*lock);
    ASSERT_TRUE(first);
    // The clock readings before and after enclose the written time, so the test needs no fixed
    // value.
    EXPECT_GE(*first, before);
    EXPECT_LE(*first, now_ms());
    EXPECT_EQ(read(dir_ / MARKER_FILE_NAME), std::to_string(*first) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / MARKER_FILE_NAME).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Later than the clock: one more. The mode of the existing marker stays.
    const std::int64_t ahead = now_ms() + 3'600'000;
    std::ofstream(dir_ / MARKER_FILE_NAME, std::ios::trunc) << ahead << "\n";
    ::chmod((dir_ / MARKER_FILE_NAME).c_str(), 0600);
    EXPECT_EQ(write_signed_out_at(*lock), ahead + 1);
    EXPECT_EQ(read(dir_ / MARKER_FILE_NAME), std::to_string(ahead + 1) + "\n");
    ASSERT_EQ(::stat((dir_ / MARKER_FILE_NAME).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Only the marker and the lock are left in the directory.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. A leftover temporary file would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{LOCK_FILE_NAME, MARKER_FILE_NAME}));

    release_device_lock(*lock);
    EXPECT_FALSE(write_signed_out_at(*lock));  // not under the lock: nothing written
    // The value is unchanged after the refused write.
    EXPECT_EQ(read_signed_out_at(dir_), ahead + 1);
}

TEST_F(SignedOutMarkerTest, ConcurrentReaderNeverSeesTheValueFall) {
    auto lock = acquire_device_lock(dir_, 3s);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(write_signed_out_at(*lock));
    std::atomic<bool> done{false};
    std::atomic<int> falls{0};
    // An empty marker reads as 0 and one cut short as a smaller number, so a reader that caught a
    // half-finished write would count a fall.
    std::thread reader([&] {
        std::int64_t last = read_signed_out_at(dir_);
        while (!done) {
            const std::int64_t now = read_signed_out_at(dir_);
            if (now < last) ++falls;
            // Keeping the highest value seen means that a slow climb back after a drop is still
            // counted as falls.
            last = std::max(last, now);
        }
    });
    // Many of these writes land in the same millisecond; each must still be one more than the
    // value before it.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(write_signed_out_at(*lock));
    done = true;
    reader.join();
    EXPECT_EQ(falls, 0);
}

}  // namespace
}  // namespace lumor::signin
