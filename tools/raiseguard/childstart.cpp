#include "tools/raiseguard/childstart.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace raiseguard {

namespace {

    bool ParseUid(char const* text, uid_t& uid)
    {
        if (!text || !*text)
            return false;
        char* end = nullptr;
        errno = 0;
        uint64_t const value = std::strtoull(text, &end, 10);
        if (errno != 0 || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFEull)
            return false;
        uid = static_cast<uid_t>(value);
        return true;
    }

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

    // The X authority file of the user's session lies wherever the display
    // manager put it (often the runtime folder); one that is not the user's
    // own file is root's or another user's and must not be handed on.
    bool OwnedFile(char const* path, uid_t uid)
    {
        struct stat info { };
        return path[0] == '/' && lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == uid;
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

    [[noreturn]] void FailChild(int pipe)
    {
        int const error = errno;
        [[maybe_unused]] ssize_t const written = write(pipe, &error, sizeof error);
        _exit(127);
    }

    // Where the child goes and what it executes.
    struct ChildTarget {
        char const* program { nullptr };
        int flags { 0 }; // of execveat
        char const* folder { nullptr }; // entered when folderFd is -1 and it is not empty
        int folderFd { -1 };
    };

    bool Detach(ChildTarget const& target, std::string const& program, std::vector<std::string> const& arguments,
        DropTarget const* drop)
    {
        std::vector<std::string> argv { program };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> argvPointers = Pointers(argv);
        std::vector<std::string> environment;
        if (drop) {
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
        int error = 0;
        ssize_t got = 0;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) { }
        close(report[0]);
        if (got > 0) {
            errno = error;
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
            if (!OwnedFile(*entry + std::strlen("XAUTHORITY="), user.uid))
                continue;
        } else if (!StartsWith(*entry, "LANG=") && !StartsWith(*entry, "LC_") && !StartsWith(*entry, "DISPLAY=")
            && !StartsWith(*entry, "WAYLAND_DISPLAY=") && !StartsWith(*entry, "DBUS_SESSION_BUS_ADDRESS=")
            && !StartsWith(*entry, "XDG_SESSION_TYPE=") && !StartsWith(*entry, "XDG_CURRENT_DESKTOP=")) {
            continue;
        }
        result.emplace_back(*entry);
    }
    if (!path)
        result.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin");
    result.push_back("HOME=" + user.home);
    result.push_back("USER=" + user.name);
    result.push_back("LOGNAME=" + user.name);
    result.push_back("SHELL=" + user.shell);
    if (!user.runtimeFolder.empty())
        result.push_back("XDG_RUNTIME_DIR=" + user.runtimeFolder);
    return result;
}

bool FindInvokingUser(DropTarget& target)
{
    uid_t uid = 0;
    if (!ParseUid(std::getenv("SUDO_UID"), uid) && !ParseUid(std::getenv("PKEXEC_UID"), uid))
        return false;
    if (uid == 0)
        return false;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    target.uid = found->pw_uid;
    target.gid = found->pw_gid;
    target.name = found->pw_name;
    target.home = found->pw_dir ? found->pw_dir : "/";
    target.shell = found->pw_shell ? found->pw_shell : "/bin/sh";
    target.runtimeFolder = RuntimeFolder(found->pw_uid);
    int count = 64;
    target.groups.assign(static_cast<size_t>(count), 0);
    if (getgrouplist(found->pw_name, found->pw_gid, target.groups.data(), &count) < 0) {
        target.groups.assign(static_cast<size_t>(count), 0);
        if (getgrouplist(found->pw_name, found->pw_gid, target.groups.data(), &count) < 0)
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
    return Detach(target, program, arguments, drop);
}

bool StartDetachedIn(int folder, std::string const& name, std::string const& program,
    std::vector<std::string> const& arguments, DropTarget const* drop)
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
    return Detach(target, program, arguments, drop);
}

} // namespace raiseguard
