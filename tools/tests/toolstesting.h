#pragma once

// Helpers of the tools' tests: the built programs beside the test binary,
// small files, and programs run in a chosen folder with their output.

#include "libs/groundwork/testing/ownmounts.h"
#include "libs/groundwork/testing/scratchfolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace toolstesting {

// The folder of the test binary, where the build puts the tools too.
inline std::string BuildFolder()
{
    char path[PATH_MAX];
    ssize_t const length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, length > 0 ? static_cast<size_t>(length) : 0);
    return self.substr(0, self.rfind('/'));
}

inline std::string Built(std::string const& name) { return BuildFolder() + '/' + name; }

inline void WriteFile(std::string const& path, std::string const& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline std::string ReadFile(std::string const& path) { return ScratchFolder::Read(path); }

inline bool Exists(std::string const& path)
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

// Waits until `path` exists (a started program has written it).
inline bool WaitForFile(std::string const& path, int milliseconds = 10000)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (Exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Exists(path);
}

// The lines of the record file `path`, once a started program has written it;
// none when it does not appear in time.
inline std::vector<std::string> RecordLines(std::string const& path)
{
    std::vector<std::string> lines;
    if (!WaitForFile(path))
        return lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A shell script that records its working folder and arguments, one a line,
// into `record` (written whole under a temporary name first).
inline void WriteRecorder(std::string const& path, std::string const& record)
{
    WriteFile(path,
        "#!/bin/sh\n{ pwd; id -u; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record + ".tmp' && mv '"
            + record + ".tmp' '" + record + "'\n",
        0755);
}

struct Result {
    int exitCode { -1 };
    std::string output;
};

// An account a test's child runs as (root's tests only): its ids, and no
// supplementary group.
struct RunAs {
    uid_t uid { 0 };
    gid_t gid { 0 };
};

// Runs `program` with `arguments` in `folder`, with `extra` ("NAME=value")
// added to this process's environment, and waits for it. Standard error joins
// the output when `withErrors` is set. With `mounts`, the program and what it
// starts run with those mounts of their own (the caller checks
// OwnMounts::Possible); with `as`, as that account. A child that cannot enter
// the mounts or become the account ends with 125.
inline Result Run(std::string const& program, std::vector<std::string> const& arguments, std::string const& folder,
    std::vector<std::string> const& extra = {}, bool withErrors = false, OwnMounts const* mounts = nullptr,
    RunAs const* as = nullptr)
{
    std::vector<std::string> argv { program };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An extra value takes the place of this process's own, which an earlier
    // test in the same process may have set.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view const name(*entry, std::strcspn(*entry, "="));
        bool const replaced = std::any_of(extra.begin(), extra.end(), [&](std::string const& value) {
            return value.size() > name.size() && value.compare(0, name.size(), name) == 0 && value[name.size()] == '=';
        });
        if (!replaced)
            environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> argvPointers;
    for (auto& text : argv)
        argvPointers.push_back(text.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> environmentPointers;
    for (auto& text : environment)
        environmentPointers.push_back(text.data());
    environmentPointers.push_back(nullptr);

    Result result;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return result;
    pid_t pid = 0;
    int spawned = 0;
    if (mounts || as) {
        pid = fork();
        if (pid == 0) {
            // The folder is entered through the mounts, so that it is the
            // writable bind and not the read-only one beneath, and as the
            // account, as a run of its would enter it.
            if (dup2(output[1], 1) != 1 || (withErrors && dup2(output[1], 2) != 2) || (mounts && !mounts->Enter())
                || (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0))
                || (!folder.empty() && chdir(folder.c_str()) != 0))
                _exit(125);
            execve(program.c_str(), argvPointers.data(), environmentPointers.data());
            _exit(127);
        }
        spawned = pid > 0 ? 0 : errno;
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        if (withErrors)
            posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        spawned
            = posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    close(output[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(output[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(output[0]);
    return result;
}

// The unprivileged user that root tests drop to.
inline bool NobodyUser(uid_t& uid, gid_t& gid)
{
    passwd const* nobody = getpwnam("nobody");
    if (!nobody)
        return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

// A user id that no account and no other test uses, for a test that stops
// or signals every process of the user it runs as: a second run of the
// suite, or anything of a real account, must not be reached. Distinct for
// each process and each `slot` (0..15).
inline uid_t OwnUserId(unsigned slot = 0)
{
    return static_cast<uid_t>(0x60000000u + (static_cast<unsigned>(getpid()) % 0x400000u) * 16u + slot % 16u);
}

// An account of a test's own, which the machine's password database does not
// hold: OwnMounts binds a copy that holds it over /etc/passwd, for the test's
// children alone.
struct TestAccount {
    std::string name;
    uid_t uid { 0 };
    std::string home;
};

// Writes to `path` the machine's password database with `accounts` added
// (each with a group id equal to its user id, and /bin/sh), for OwnMounts to
// bind over /etc/passwd.
inline void WritePasswordDatabase(std::string const& path, std::vector<TestAccount> const& accounts)
{
    std::string text = ReadFile("/etc/passwd");
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    for (auto const& account : accounts)
        text += account.name + ":x:" + std::to_string(account.uid) + ":" + std::to_string(account.uid)
            + ":casino test:" + account.home + ":/bin/sh\n";
    WriteFile(path, text, 0644);
}

// Runs `body` in a child process that runs as `uid` and `gid` with no
// supplementary group where the test runs as root (as the test's own account
// otherwise); the child's exit code is `body`'s answer, -1 when the child
// could not be set up.
template<typename Body> int InChildAs(uid_t uid, gid_t gid, Body const& body)
{
    pid_t const pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(120);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process that is not root (dropped to "nobody" when
// the test runs as root), as InChildAs.
template<typename Body> int InUnprivilegedChild(Body const& body)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (geteuid() == 0 && !NobodyUser(uid, gid))
        return -1;
    return InChildAs(uid, gid, body);
}

// A scratch folder that other users may enter (the tests' dropped children).
inline void OpenToAll(std::string const& path) { chmod(path.c_str(), 0777); }

// A fresh folder on another file system than `near`, below /dev/shm (a memory
// file system on most machines), removed with its contents when the object
// goes; Path() is empty where none could be made there.
class OtherFileSystemFolder {
public:
    explicit OtherFileSystemFolder(std::string const& near)
    {
        m_folder.emplace("/dev/shm");
        struct stat here { };
        struct stat there { };
        if (stat(near.c_str(), &here) != 0 || stat(m_folder->Path().c_str(), &there) != 0
            || there.st_dev == here.st_dev)
            m_folder.reset();
    }

    std::string const& Path() const { return m_folder ? m_folder->Path() : m_none; }
    std::string operator/(std::string const& name) const { return Path() + '/' + name; }

private:
    std::optional<ScratchFolder> m_folder;
    std::string m_none;
};

} // namespace toolstesting
