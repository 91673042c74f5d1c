#include "tools/raiseguard/childstart.h"

#include "libs/platform/system/invokedrun.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace raiseguard {

namespace {

    bool StartsWith(char const* entry, std::string_view prefix)
    {
        return std::strncmp(entry, prefix.data(), prefix.size()) == 0;
    }

    // The user's own runtime folder, which the user's session made; never one
    // that another user (or a link) could have put there.
    std::string RuntimeFolder(uid_t uid)
    {
        std::string const folder = "/run/user/" + std::to_string(uid);
        struct stat info { };
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
            return {};
        return folder;
    }

    // The password database's entry of `uid` (its ids, name, home and shell)
    // into `account`, which keeps what it held where there is none.
    bool LookUpAccount(uid_t uid, DropTarget& account)
    {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return false;
        account.uid = found->pw_uid;
        account.gid = found->pw_gid;
        account.name = found->pw_name;
        account.home = found->pw_dir ? found->pw_dir : "/";
        account.shell = found->pw_shell ? found->pw_shell : "/bin/sh";
        return true;
    }

    // HOME, USER, LOGNAME and SHELL of `account`, as its login sets them.
    void AddLoginVariables(DropTarget const& account, std::vector<std::string>& environment)
    {
        environment.push_back("HOME=" + account.home);
        if (!account.name.empty()) {
            environment.push_back("USER=" + account.name);
            environment.push_back("LOGNAME=" + account.name);
        }
        environment.push_back("SHELL=" + account.shell);
    }

    // Marks every descriptor from 3 up close-on-exec, so that the program gets
    // none of the caller's while a failed exec can still be reported through
    // the (close-on-exec) report pipe. Only system calls: this runs after fork.
    bool CloseDescriptorsOnExec(int limit)
    {
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
            return true;
        for (int fd = 3; fd < limit; ++fd) {
            int const flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
                return false;
        }
        return true;
    }

    std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (auto& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    // What the caller ignored or blocked is no business of the program's (a
    // shell in the background ignores SIGINT and SIGQUIT, for one): it starts
    // as from a fresh login. Only system calls: this runs after fork.
    void ResetSignals()
    {
        struct sigaction fallback { };
        fallback.sa_handler = SIG_DFL;
        for (int number = 1; number < NSIG; ++number)
            sigaction(number, &fallback, nullptr); // fails for SIGKILL, SIGSTOP and the C library's own
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
    }

    // A program started for another user gets nothing of the caller's
    // terminal: its own session (so no controlling terminal to push input
    // into, and no signals from the caller's), and `null` as its standard
    // descriptors instead of the caller's (a terminal, a log). Only system
    // calls: this runs after fork.
    bool LeaveTerminal(int null)
    {
        if (setsid() < 0)
            return false;
        for (int fd = 0; fd <= 2; ++fd) {
            // dup2 onto itself would keep close-on-exec.
            if (fd == null ? fcntl(fd, F_SETFD, 0) != 0 : dup2(null, fd) != fd)
                return false;
        }
        return true;
    }

    // What the started child tells the caller through the report pipe: its
    // process id as it begins, and the error number when it fails before exec.
    struct Report {
        enum Kind : int { Started = 1, Failed = 2 };
        int kind { 0 };
        int value { 0 };
    };

    void Tell(int pipe, Report::Kind kind, int value)
    {
        Report const report { kind, value };
        [[maybe_unused]] ssize_t const written = write(pipe, &report, sizeof report);
    }

    [[noreturn]] void FailChild(int pipe)
    {
        Tell(pipe, Report::Failed, errno);
        _exit(127);
    }

    // A program started for another user gets a session keyring of its own,
    // as after a login: the one it came with is the caller's (root's), with
    // the credentials kept there (Kerberos, network file systems). Where the
    // kernel has no keys, or a filter refuses every key call, there is
    // nothing to reach. Only system calls: this runs after fork.
    bool LeaveKeyring()
    {
        if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0)
            return true;
        return errno == ENOSYS || errno == EPERM;
    }

    std::atomic<int> s_startDeadline { 20000 };
    std::atomic<bool> s_stopBeforeExec { false };

    int64_t SteadyMilliseconds()
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // Reads one report, waiting at most until `deadline` (SteadyMilliseconds);
    // 1 for a report, 0 at the end of the pipe (the child executed or ended),
    // -1 when the deadline passed.
    int ReadReport(int pipe, Report& report, int64_t deadline)
    {
        for (;;) {
            // At the deadline itself the pipe is looked at once more.
            int64_t const left = std::max<int64_t>(0, deadline - SteadyMilliseconds());
            pollfd ready { pipe, POLLIN, 0 };
            int const polled = poll(&ready, 1, static_cast<int>(left));
            if (polled < 0 && errno != EINTR)
                return 0;
            if (polled == 0 && left == 0)
                return -1;
            if (polled <= 0)
                continue;
            ssize_t const got = read(pipe, &report, sizeof report);
            if (got < 0 && errno == EINTR)
                continue;
            return got == static_cast<ssize_t>(sizeof report) ? 1 : 0;
        }
    }

    // Where the child goes and what it executes.
    struct ChildTarget {
        char const* program { nullptr };
        int flags { 0 }; // of execveat
        char const* folder { nullptr }; // entered when folderFd is -1 and it is not empty
        int folderFd { -1 };
    };

    bool Detach(ChildTarget const& target, std::string const& program, std::vector<std::string> const& arguments,
        DropTarget const* drop, std::vector<std::string> const* chosen)
    {
        std::vector<std::string> argv { program };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> argvPointers = Pointers(argv);
        std::vector<std::string> environment;
        if (chosen) {
            environment = *chosen;
        } else if (drop) {
            environment = UserEnvironment(*drop, environ);
        } else {
            for (char** entry = environ; entry && *entry; ++entry)
                environment.emplace_back(*entry);
        }
        std::vector<char*> environmentPointers = Pointers(environment);
        rlimit files {};
        int const descriptorLimit = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
            ? static_cast<int>(files.rlim_cur)
            : 65536;

        int const null = drop ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
        if (drop && null < 0)
            return false;
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            if (null >= 0)
                close(null);
            return false;
        }
        pid_t const middle = fork();
        if (null >= 0 && middle != 0)
            close(null);
        if (middle < 0) {
            close(report[0]);
            close(report[1]);
            return false;
        }
        if (middle == 0) {
            // Only system calls from here on: the caller may have other threads.
            close(report[0]);
            pid_t const child = fork();
            if (child < 0)
                FailChild(report[1]);
            if (child > 0)
                _exit(0);
            Tell(report[1], Report::Started, getpid());
            if (drop && !LeaveTerminal(null))
                FailChild(report[1]);
            if (drop) {
                if (setgroups(drop->groups.size(), drop->groups.data()) != 0 || setgid(drop->gid) != 0
                    || setuid(drop->uid) != 0)
                    FailChild(report[1]);
                // Dropping must be for good: a way back to root would defeat it.
                if (setuid(0) == 0) {
                    errno = EPERM;
                    FailChild(report[1]);
                }
                if (!LeaveKeyring())
                    FailChild(report[1]);
                if (s_stopBeforeExec.load(std::memory_order_relaxed))
                    kill(getpid(), SIGSTOP);
            }
            if (target.folderFd >= 0 ? fchdir(target.folderFd) != 0
                                     : target.folder[0] != '\0' && chdir(target.folder) != 0)
                FailChild(report[1]);
            if (!CloseDescriptorsOnExec(descriptorLimit))
                FailChild(report[1]);
            ResetSignals();
            execveat(AT_FDCWD, target.program, argvPointers.data(), environmentPointers.data(), target.flags);
            FailChild(report[1]);
        }
        close(report[1]);
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
        // The child belongs to the user it became before it executes, who may
        // stop it: the wait for its word has an end. A child that passed it
        // is ended, so that it cannot start the program later, unseen.
        int64_t const deadline = SteadyMilliseconds() + s_startDeadline.load(std::memory_order_relaxed);
        pid_t started = -1;
        Report said;
        int got = 0;
        while ((got = ReadReport(report[0], said, deadline)) == 1 && said.kind == Report::Started)
            started = said.value;
        close(report[0]);
        if (got < 0) {
            if (started > 0)
                kill(started, SIGKILL);
            errno = ETIMEDOUT;
            return false;
        }
        if (got > 0) {
            errno = said.value;
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

} // namespace

std::vector<std::string> UserEnvironment(DropTarget const& user, char const* const* environment)
{
    std::vector<std::string> result;
    bool path = false;
    for (char const* const* entry = environment; entry && *entry; ++entry) {
        if (StartsWith(*entry, "PATH=")) {
            if (path)
                continue;
            path = true;
        } else if (StartsWith(*entry, "XAUTHORITY=")) {
            // Wherever the display manager put it (often the runtime folder),
            // but the user's own file: root's or another user's must not be
            // handed on.
            if (!platform::OwnXAuthorityFile(*entry + std::strlen("XAUTHORITY="), user.uid))
                continue;
        } else if (!StartsWith(*entry, "LANG=") && !StartsWith(*entry, "LC_") && !StartsWith(*entry, "DISPLAY=")
            && !StartsWith(*entry, "WAYLAND_DISPLAY=") && !StartsWith(*entry, "XDG_SESSION_TYPE=")
            && !StartsWith(*entry, "XDG_CURRENT_DESKTOP=")) {
            continue;
        }
        result.emplace_back(*entry);
    }
    if (!path)
        result.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin");
    AddLoginVariables(user, result);
    if (!user.runtimeFolder.empty())
        result.push_back("XDG_RUNTIME_DIR=" + user.runtimeFolder);
    return result;
}

void SetStartDeadlineForTesting(int milliseconds, bool stopBeforeExec)
{
    s_startDeadline.store(milliseconds > 0 ? milliseconds : 20000, std::memory_order_relaxed);
    s_stopBeforeExec.store(stopBeforeExec, std::memory_order_relaxed);
}

bool FindInvokingUser(DropTarget& target)
{
    uid_t uid = 0;
    if (!platform::InvokedByAnotherUser(uid) || !LookUpAccount(uid, target))
        return false;
    target.runtimeFolder = RuntimeFolder(target.uid);
    int count = 64;
    target.groups.assign(static_cast<size_t>(count), 0);
    if (getgrouplist(target.name.c_str(), target.gid, target.groups.data(), &count) < 0) {
        target.groups.assign(static_cast<size_t>(count), 0);
        if (getgrouplist(target.name.c_str(), target.gid, target.groups.data(), &count) < 0)
            return false;
    }
    target.groups.resize(static_cast<size_t>(count));
    return true;
}

bool StartDetached(std::string const& program, std::vector<std::string> const& arguments, std::string const& folder,
    DropTarget const* drop)
{
    ChildTarget target;
    target.program = program.c_str();
    target.folder = folder.c_str();
    return Detach(target, program, arguments, drop, nullptr);
}

bool StartDetachedIn(int folder, std::string const& name, std::string const& program,
    std::vector<std::string> const& arguments, DropTarget const* drop, std::vector<std::string> const* environment)
{
    if (folder < 0 || name.empty() || name.find('/') != std::string::npos)
        return false;
    // Relative to the folder entered, so that a script's interpreter, which
    // opens the script by this name again, finds it there too.
    std::string const entry = "./" + name;
    ChildTarget target;
    target.program = entry.c_str();
    target.flags = AT_SYMLINK_NOFOLLOW;
    target.folderFd = folder;
    return Detach(target, program, arguments, drop, environment);
}

} // namespace raiseguard
