/*
 * Starts real children, mostly short sh scripts, and judges the process module by what they leave
 * behind: an exit status, a file in a TempDir or an entry under /proc. The starts covered are
 * waited, time-limited, detached and watched ones, next to the PATH lookup and the error texts.
 * Some tests change state that belongs to the whole process, such as PATH, the standard
 * descriptors or a signal action, so they must not run beside other tests in the same process.
 * Detached children are watched by polling with a bound, so one that never ends fails the test
 * instead of hanging it.
 */
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace proc = lumor::process;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives a test a fresh directory and removes it with all its contents at the end of the scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters in place, so the template has to be
        // a writable string.
        std::string tmpl = (fs::temp_directory_path() / "lumor-process-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text, fs::perms perms) {
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file. The permissions come afterwards because some callers take the write or read bit
    // away.
    std::ofstream(p) << text;
    fs::permissions(p, perms);
}

// Points one of our own descriptors at a file for the scope, so a child that inherits it shows
// what it got.
class Redirect {
public:
    // The first dup keeps the old target open under a spare number. dup2 then puts the file in
    // place of fd, after which the number from open is no longer needed. The destructor copies the
    // spare back and closes it.
    Redirect(int fd, const fs::path& file, int flags) : fd_(fd), saved_(::dup(fd)) {
        int f = ::open(file.c_str(), flags, 0600);
        ::dup2(f, fd);
        ::close(f);
    }
    ~Redirect() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }

private:
    int fd_, saved_;
};

}  // namespace

TEST(Process, OsErrorTextIsDescriptionAndNumber) {
    EXPECT_EQ(proc::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(proc::os_error_text(EACCES), "Permission denied (os error 13)");
    EXPECT_EQ(proc::os_error_text(EINVAL), "Invalid argument (os error 22)");
}

TEST(Process, FindInPathLooksAtExecutableFilesOnly) {
    // Directory a comes first in PATH, but its "tool" has no execute bit and its "dir-tool" is a
    // directory, so both lookups must go on to b. The PATH set below also has an empty entry
    // between the two colons.
    TempDir a, b;
    write_file(a.path() / "tool", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);   // not executable
    write_file(b.path() / "tool", "#!/bin/sh\n", fs::perms::owner_all);
    fs::create_directory(a.path() / "dir-tool");
    write_file(b.path() / "dir-tool", "#!/bin/sh\n", fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = old ? old : "";
    ::setenv("PATH", (a.path().string() + "::" + b.path().string()).c_str(), 1);
    EXPECT_EQ(proc::find_in_path("tool"), (b.path() / "tool").string());
    EXPECT_EQ(proc::find_in_path("dir-tool"), (b.path() / "dir-tool").string());
    EXPECT_EQ(proc::find_in_path("no-such-tool"), "");
    EXPECT_EQ(proc::find_in_path(""), "");
    EXPECT_EQ(proc::find_in_path((b.path() / "tool").string()), (b.path() / "tool").string());   // a path is not looked up
    EXPECT_EQ(proc::find_in_path((a.path() / "tool").string()), "");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(proc::find_in_path("sh").empty());
}

TEST(Process, RunAndWaitGivesTheExitStatusOrOsError) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // A child ended by a signal answers 128 plus the signal number, as shells do: 137 for signal 9
    // and 143 for SIGTERM. In the scripts $$ is the pid of the shell itself, so it ends itself.
    const std::vector<Case> cases = {
        {{"-c", "exit 0"}, 0},
        {{"-c", "exit 3"}, 3},
        {{"-c", "kill -9 $$"}, 128 + 9},
        {{"-c", "kill -TERM $$"}, 128 + 15},
    };
    for (const auto& c : cases) {
        auto r = proc::run_and_wait({"sh", c.args});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.status) << c.args[1];
    }

    TempDir dir;
    write_file(dir.path() / "plain", "#!/bin/sh\n", fs::perms::owner_read);
    struct Failure {
        proc::Command cmd;
        std::string text;
    };
    // A program that cannot be started is an error with the system's text, not an exit status such
    // as 127. The last row gives the length 15 to keep the bytes after the null. Arguments reach a
    // program as C strings, so without a refusal this one would be cut to "exit 0" and run.
    const std::vector<Failure> failures = {
        {{"no-such-program-anywhere", {}}, "No such file or directory (os error 2)"},
        {{(dir.path() / "missing").string(), {}}, "No such file or directory (os error 2)"},
        {{(dir.path() / "plain").string(), {}}, "Permission denied (os error 13)"},
        {{"", {}}, "No such file or directory (os error 2)"},
        {{"sh", {"-c", std::string("exit 0\0rm -rf x", 15)}}, "Invalid argument (os error 22)"},
    };
    for (const auto& f : failures) {
        auto r = proc::run_and_wait(f.cmd);
        ASSERT_FALSE(r) << f.cmd.program;
        EXPECT_EQ(r.error(), f.text) << f.cmd.program;
        // Nobody waits for a detached child, yet a failed start must still come back to the caller
        // with the same text.
        auto d = proc::spawn_detached(f.cmd);
        ASSERT_FALSE(d) << f.cmd.program;
        EXPECT_EQ(d.error(), f.text) << f.cmd.program;
    }
}

TEST(Process, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    TempDir dir;
    const fs::path out = dir.path() / "args";
    const std::vector<std::string> args = {"plain", "two words", "$HOME", "; echo injected", "`id`", "*", "'\"", ""};
    // After -c and the script, sh takes the next argument as $0 and the rest as "$@". The output
    // path therefore travels as $0, and the tested arguments are printed one per line in brackets;
    // the empty last one shows as "[]".
    std::vector<std::string> full = {"-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0\"", out.string()};
    full.insert(full.end(), args.begin(), args.end());
    auto r = proc::run_and_wait({"sh", full});
    ASSERT_TRUE(r) << r.error();
    std::string expected;
    for (const auto& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(read_file(out), expected);
}

TEST(Process, OutputGoesToNullUnlessAskedAndStdinIsInherited) {
    TempDir dir;
    const fs::path out = dir.path() / "out", in = dir.path() / "in";
    std::ofstream(in) << "from stdin";
    {
        // Standard output truncates the file and must come first. Standard error opens the same
        // file separately with O_APPEND, because with its own position at 0 it would write over
        // the start of the other output.
        Redirect o(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC);
        Redirect e(STDERR_FILENO, out, O_WRONLY | O_CREAT | O_APPEND);
        Redirect i(STDIN_FILENO, in, O_RDONLY);
        ASSERT_TRUE(proc::run_and_wait({"sh", {"-c", "echo hidden; echo hidden-err >&2; cat"}, proc::Output::Null}));
        ASSERT_TRUE(proc::run_and_wait({"sh", {"-c", "echo shown; echo shown-err >&2"}, proc::Output::Inherit}));
    }
    EXPECT_EQ(read_file(out), "shown\nshown-err\n");

    const fs::path copy = dir.path() / "copy";
    {
        // Opening the file again gives a read position at its start, whatever the cat above has
        // consumed.
        Redirect i(STDIN_FILENO, in, O_RDONLY);
        ASSERT_TRUE(proc::run_and_wait({"sh", {"-c", "cat > \"$0\"", copy.string()}}));
    }
    EXPECT_EQ(read_file(copy), "from stdin");
}

TEST(Process, ChildStartsWithDefaultSignalsWhateverTheCallerChanged) {
    TempDir dir;
    const fs::path out = dir.path() / "status";
    // Ignored signals and the blocked mask both survive exec, so the child sees defaults only if
    // the module resets them before it starts the program. The caller's own settings are put back
    // before the first ASSERT, so a failed start does not leave them changed for later tests.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    // A program that is not a shell reads its own status, so nothing in between resets it.
    auto r = proc::run_and_wait({"cp", {"/proc/self/status", out.string()}});
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old, nullptr);
    ASSERT_TRUE(r) << r.error();
    const std::string status = read_file(out);
    // Reads the 16 hex digits after the key, with 2 added for the colon and the tab. A missing key
    // gives all bits set, which makes the checks below fail instead of passing unnoticed.
    auto mask = [&](const std::string& key) {
        const auto at = status.find(key + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + key.size() + 2, 16), nullptr, 16);
    };
    // Signal n is bit n - 1 in these masks, so SIGPIPE, number 13, is 0x1000.
    const auto bit = [](int sig) { return 1ull << (sig - 1); };
    EXPECT_EQ(mask("SigBlk"), 0u) << status;
    EXPECT_EQ(mask("SigIgn") & bit(SIGPIPE), 0u) << status;   // glibc keeps only its own internal ones
}

TEST(Process, DetachedChildrenAreReapedWithoutStealingWaits) {
    TempDir dir;
    std::vector<fs::path> pid_files;
    for (int i = 0; i < 8; ++i) {
        pid_files.push_back(dir.path() / ("pid" + std::to_string(i)));
        // The pid goes to a temporary name and is then renamed, so once the final name exists its
        // content is complete.
        auto r = proc::spawn_detached({"sh", {"-c", "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", pid_files.back().string()}});
        ASSERT_TRUE(r) << r.error();
    }
    // Waited children running at the same time each get their own status.
    std::vector<std::future<lumor::Expected<int>>> waits;
    for (int i = 0; i < 8; ++i) {
        // launch::async gives each wait its own thread; deferred calls would run one after another
        // inside get(). The statuses 10 to 17 differ, so a status taken by the wrong waiter, or by
        // whatever reaps the detached children, shows up.
        waits.push_back(std::async(std::launch::async, [i] {
            return proc::run_and_wait({"sh", {"-c", "sleep 0.05; exit " + std::to_string(i + 10)}});
        }));
    }
    for (int i = 0; i < 8; ++i) {
        auto r = waits[i].get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, i + 10);
    }
    for (const auto& f : pid_files) {
        // At most 500 steps of 10 ms, so about five seconds for each file.
        for (int i = 0; i < 500 && !fs::exists(f); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fs::exists(f));
        const std::string pid = read_file(f).substr(0, read_file(f).find('\n'));
        // A zombie keeps its /proc entry; a reaped child has none.
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            gone = !fs::exists("/proc/" + pid);
            if (!gone) std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(gone) << "child " << pid << " was not reaped";
    }
}

TEST(Process, ATimeLimitEndsAChildThatOverstaysAndReapsIt) {
    TempDir dir;
    const fs::path pid_file = dir.path() / "pid";
    // The shell becomes the sleeper, so the pid written is the one that must be ended.
    auto r = proc::run_and_wait({"/bin/sh", {"-c", "echo $$ > " + pid_file.string() + "; exec sleep 600"}},
                                std::chrono::milliseconds(300));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "timed out");
    ASSERT_TRUE(fs::exists(pid_file));
    const std::string pid = read_file(pid_file).substr(0, read_file(pid_file).find('\n'));
    // Looked at once without polling, because run_and_wait must have reaped the child before it
    // reports the time limit.
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << "child " << pid << " still there";

    // Within its limit a child answers its status as without one.
    auto quick = proc::run_and_wait({"/bin/sh", {"-c", "exit 7"}}, std::chrono::seconds(60));
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_EQ(*quick, 7);
}

TEST(Process, AWatchedChildCanBeEndedAndTellsItsEnd) {
    auto child = proc::spawn_watched({"sleep", {"600"}});
    ASSERT_TRUE(child) << child.error();
    EXPECT_TRUE((*child)->running());
    // A wait of zero only asks: false means the child has not ended.
    EXPECT_FALSE((*child)->wait_for(std::chrono::milliseconds(0)));
    (*child)->end();
    // No wait stands between end() and these checks, so end() may return only when the child is
    // gone and its status, 137, is known.
    EXPECT_FALSE((*child)->running());
    EXPECT_EQ((*child)->status(), 128 + SIGKILL);
    (*child)->end();   // ending an ended child is harmless

    auto done = proc::spawn_watched({"/bin/sh", {"-c", "exit 3"}});
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE((*done)->wait_for(std::chrono::seconds(60)));
    EXPECT_EQ((*done)->status(), 3);
    EXPECT_FALSE(proc::spawn_watched({"/nonexistent/program", {}}));
}
