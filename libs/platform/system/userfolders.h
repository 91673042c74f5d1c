#pragma once

// Where the running user's own folders lie (home, data, settings).
//
// The environment says where they are ($HOME, $XDG_DATA_HOME,
// $XDG_CONFIG_HOME), as a user may move them. Not for a tool that may run as
// root on a user's behalf (the updater, the install tool): such a run often
// keeps the invoking user's environment (sudo -E, a sudoers rule with
// env_keep+=HOME), and a folder that user names would choose where root
// reads, writes, moves and deletes. Such a tool asks, once at its start, that
// its folders as root be root's own: one the environment names only where
// nobody but root can have chosen or changed it (root's own environment, a
// session or a test of root's), else the one of the password database.

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// From now on, while the process runs as root, an environment variable names
// its folder only where OnlyRootLeadsTo the folder, and the password database
// names the rest. For the tools that may run as root; `on` false restores the
// default (tests).
void SetAccountFoldersWhenRoot(bool on);

// Whether the environment may name any folder of the process's own: always,
// except as root after SetAccountFoldersWhenRoot.
[[nodiscard]] bool EnvironmentChoosesFolders();

// The home folder: $HOME where the environment may name it, the password
// database's entry of the effective user otherwise (as root). Empty when the
// one asked gives no absolute path.
[[nodiscard]] std::string HomeFolder();

// A base folder of the user's: the absolute path in the environment variable
// `variable` ("XDG_DATA_HOME", "XDG_CONFIG_HOME") where the environment may
// name it and it holds one, else `below` (".local/share", ".config") in
// HomeFolder(). Empty without a home folder.
[[nodiscard]] std::string UserBaseFolder(char const* variable, char const* below);

// The effective user's home folder in the password database; empty when it
// names none or no absolute path. Inline, so that the install tool, which
// links nothing of the system's, asks the same.
[[nodiscard]] inline std::string AccountHomeFolder()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

// Root's and writable by nobody else.
[[nodiscard]] inline bool RootsAlone(struct stat const& folder)
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder on the way that nobody but root can lead elsewhere: root's alone,
// or root's and sticky (such as /tmp), where nobody else may rename or remove
// root's entries.
[[nodiscard]] inline bool RootsOnTheWay(struct stat const& folder)
{
    return RootsAlone(folder) || (S_ISDIR(folder.st_mode) && folder.st_uid == 0 && (folder.st_mode & S_ISVTX) != 0);
}

// Whether nobody but root can have chosen or changed what the absolute
// `path` leads to: every folder on it that exists is reached without a
// link, is root's, and is writable by nobody else, or (on the way, such as
// /tmp) is root's and sticky, where nobody else may rename or remove the
// root's entry that comes next; the last one that exists is root's alone.
[[nodiscard]] inline bool OnlyRootLeadsTo(std::string const& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    std::vector<std::string> names;
    for (size_t begin = 1; begin <= path.size();) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(begin, end - begin);
        begin = end + 1;
        if (name == "..")
            return false;
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
    }
    int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool leads = false;
    for (size_t i = 0; folder >= 0; ++i) {
        struct stat info { };
        if (fstat(folder, &info) != 0)
            break;
        bool const alone = RootsAlone(info);
        bool const last = i == names.size();
        if (last ? !alone : !RootsOnTheWay(info))
            break;
        if (last) {
            leads = true;
            break;
        }
        int const next = openat(folder, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder that is not there yet only root can make in one of root's alone.
        if (next < 0) {
            leads = errno == ENOENT && alone;
            break;
        }
        close(folder);
        folder = next;
    }
    if (folder >= 0)
        close(folder);
    return leads;
}

} // namespace platform
