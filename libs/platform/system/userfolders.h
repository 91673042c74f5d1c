#pragma once

// Where the running user's own folders lie (home, data, settings, runtime,
// temporary files).
//
// The environment says where they are ($HOME, $XDG_*, $TMPDIR), as a user
// may move them. Not for a process that runs as root: such a run often keeps
// the invoking user's environment (sudo -E, a sudoers rule with
// env_keep+=HOME), and a folder that user names would choose where root
// reads, writes, moves and deletes. As root, a folder the environment names
// counts only where nobody but root can have chosen or changed it (root's own
// environment, a session or a test of root's), and the password database
// names the rest. This holds for every program that links the platform
// library, without a call of its own: as the library loads, a root process's
// folder variables that name anything else are put right (see
// KeepRootToItsOwnFolders), so that the libraries below (the display, the
// sound server's client, the font configuration) and the programs a root
// process starts follow the same rule.

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Whether the environment may name any folder of the process's own: always,
// except as root.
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

// The user's runtime folder, $XDG_RUNTIME_DIR where the environment may name
// it; empty otherwise (the caller then has a fallback of its own).
[[nodiscard]] std::string UserRuntimeFolder();

// The folder for temporary files: $TMPDIR where the environment may name it,
// "/tmp" otherwise.
[[nodiscard]] std::string TemporaryFolder();

// As root, puts the process's folder variables right: $HOME becomes the
// account's home folder and every other folder variable ($XDG_*_HOME,
// $XDG_RUNTIME_DIR, $TMPDIR, and the entries of $XDG_DATA_DIRS and
// $XDG_CONFIG_DIRS) that names a folder OnlyRootLeadsTo refuses goes. Does
// nothing for any other user. Runs once as the platform library loads, before
// any thread; it changes the environment, so call it again only where no
// other thread may read it.
void KeepRootToItsOwnFolders();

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

// Whether the open folder `folder` is root's alone: only root can have
// placed what it holds.
[[nodiscard]] inline bool HeldFolderIsRootsAlone(int folder)
{
    struct stat info { };
    return fstat(folder, &info) == 0 && RootsAlone(info);
}

// The effective account's or root's, and writable by nobody else: only the
// process's own account and root can have placed what it holds. For root,
// RootsAlone.
[[nodiscard]] inline bool OwnOrRootsAlone(struct stat const& folder)
{
    return S_ISDIR(folder.st_mode) && (folder.st_uid == geteuid() || folder.st_uid == 0)
        && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the open folder `folder` is the process's account's or root's alone.
[[nodiscard]] inline bool HeldFolderIsOwnOrRootsAlone(int folder)
{
    struct stat info { };
    return fstat(folder, &info) == 0 && OwnOrRootsAlone(info);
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
