#include "tools/raiseguard/childstart.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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

    // The environment of the started program: the caller's, with the user's
    // own identity in place of root's.
    std::vector<std::string> ChildEnvironment(DropTarget const* drop)
    {
        std::vector<std::string> result;
        for (char** entry = environ; entry && *entry; ++entry) {
            if (drop
                && (std::strncmp(*entry, "HOME=", 5) == 0 || std::strncmp(*entry, "USER=", 5) == 0
                    || std::strncmp(*entry, "LOGNAME=", 8) == 0 || std::strncmp(*entry, "SHELL=", 6) == 0))
                continue;
            result.emplace_back(*entry);
        }
        if (drop) {
            result.push_back("HOME=" + drop->home);
            result.push_back("USER=" + drop->name);
            result.push_back("LOGNAME=" + drop->name);
            result.push_back("SHELL=" + drop->shell);
        }
        return result;
    }

    std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (auto& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    [[noreturn]] void FailChild(int pipe)
    {
        int const error = errno;
        [[maybe_unused]] ssize_t const written = write(pipe, &error, sizeof error);
        _exit(127);
    }

} // namespace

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
    std::vector<std::string> argv { program };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<std::string> environment = ChildEnvironment(drop);
    std::vector<char*> environmentPointers = Pointers(environment);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t const middle = fork();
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
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            FailChild(report[1]);
        execve(program.c_str(), argvPointers.data(), environmentPointers.data());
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

} // namespace raiseguard
