#include "platform/process/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace lumor::process {
namespace {

// posix_spawn's attribute and file-action objects, released with their scope.
class SpawnSetup {
public:
    SpawnSetup() {
        attr_ok_ = posix_spawnattr_init(&attr_) == 0;
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
        if (attr_ok_) posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(Output output) {
        if (!attr_ok_ || !actions_ok_) return ENOMEM;
        // The child starts with no blocked signals and default dispositions, whatever the
        // calling thread or the shell's libraries changed (SIGPIPE ignored, for one).
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
        if (int rc = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) return rc;
        if (output == Output::Null) {
            if (int rc = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)) return rc;
            if (int rc = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO)) return rc;
        }
        return 0;
    }

    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attr_ok_ = false, actions_ok_ = false;
};

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Starts the program; the child's pid, or the error number.
Expected<pid_t, int> start(const Command& cmd) {
    // An embedded NUL would silently cut an argument short: refuse instead.
    if (has_nul(cmd.program)) return unexpected(EINVAL);
    for (const auto& a : cmd.args) {
        if (has_nul(a)) return unexpected(EINVAL);
    }
    if (cmd.program.empty()) return unexpected(ENOENT);
    std::string path = cmd.program;
    if (path.find('/') == std::string::npos) {
        path = find_in_path(cmd.program);
        if (path.empty()) return unexpected(ENOENT);
    }

    std::vector<char*> argv;
    argv.reserve(cmd.args.size() + 2);
    argv.push_back(const_cast<char*>(cmd.program.c_str()));
    for (const auto& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (int rc = setup.prepare(cmd.output)) return unexpected(rc);
    pid_t pid = -1;
    if (int rc = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), argv.data(), environ)) {
        return unexpected(rc);
    }
    return pid;
}

// Waits for this one child only (never "any child"), so that other waiters keep theirs.
Expected<int, int> reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) break;
        if (errno != EINTR) return unexpected(errno);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

}  // namespace

bool Child::running() const {
    std::lock_guard lock(mutex_);
    return !ended_;
}

bool Child::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return ended_; });
}

void Child::end() const {
    std::unique_lock lock(mutex_);
    if (!ended_) ::kill(pid_, SIGKILL);
    changed_.wait(lock, [this] { return ended_; });
}

int Child::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Child::watch() {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) break;
        if (errno != EINTR) break;
    }
    {
        std::lock_guard lock(mutex_);
        const auto status = reap(pid_);
        ended_ = true;
        status_ = status ? *status : 0;
    }
    changed_.notify_all();
}

std::string os_error_text(int err) {
    char buffer[256];
    // GNU strerror_r: answers a pointer to the text, which may or may not be `buffer`.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::string find_in_path(const std::string& name) {
    if (name.empty() || has_nul(name)) return {};
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string search = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = search.find(':', begin);
        std::string dir = search.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (dir.empty()) dir = ".";   // an empty entry is the current directory
        std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string::npos) return {};
        begin = end + 1;
    }
}

Expected<void> spawn_detached(const Command& cmd) {
    auto pid = start(cmd);
    if (!pid) return unexpected(os_error_text(pid.error()));
    // One small reaper per child: it waits for that pid only, so run_and_wait's waits are untouched.
    try {
        std::thread([p = *pid] { (void)reap(p); }).detach();
    } catch (const std::system_error&) {
        // Without a reaper the child stays a zombie until we exit; it has been started all the same.
    }
    return {};
}

Expected<std::shared_ptr<Child>> spawn_watched(const Command& cmd) {
    auto pid = start(cmd);
    if (!pid) return unexpected(os_error_text(pid.error()));
    auto child = std::make_shared<Child>(*pid);
    try {
        std::thread(&Child::watch, child).detach();
    } catch (const std::system_error&) {
        // Without a reaper nobody could ever tell its end: end it now, as if it had failed.
        ::kill(*pid, SIGKILL);
        child->watch();
    }
    return child;
}

Expected<int> run_and_wait(const Command& cmd, std::chrono::milliseconds limit) {
    auto child = spawn_watched(cmd);
    if (!child) return unexpected(child.error());
    if (!(*child)->wait_for(limit)) {
        (*child)->end();
        return unexpected(std::string("timed out"));
    }
    return (*child)->status();
}

Expected<int> run_and_wait(const Command& cmd) {
    auto pid = start(cmd);
    if (!pid) return unexpected(os_error_text(pid.error()));
    auto status = reap(*pid);
    if (!status) return unexpected(os_error_text(status.error()));
    return *status;
}

}  // namespace lumor::process
