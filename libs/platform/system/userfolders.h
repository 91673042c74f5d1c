#pragma once

// Where the running user's own folders lie (home, data, settings).
//
// The environment says where they are ($HOME, $XDG_DATA_HOME,
// $XDG_CONFIG_HOME), as a user may move them. Not for a tool that may run as
// root on a user's behalf (the updater, the install tool): such a run often
// keeps the invoking user's environment (sudo -E, a sudoers rule with
// env_keep+=HOME), and a folder that user names would choose where root
// reads, writes, moves and deletes. Such a tool asks, once at its start, that
// its folders as root be root's own, from the password database.

#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

// From now on, while the process runs as root, its folders come from the
// password database and no environment variable chooses them. For the tools
// that may run as root; `on` false restores the default (tests).
void SetAccountFoldersWhenRoot(bool on);

// Whether the environment may choose the process's own folders: always,
// except as root after SetAccountFoldersWhenRoot.
[[nodiscard]] bool EnvironmentChoosesFolders();

// The home folder: $HOME where the environment chooses, the password
// database's entry of the effective user otherwise. Empty when the one asked
// gives no absolute path.
[[nodiscard]] std::string HomeFolder();

// A base folder of the user's: the absolute path in the environment variable
// `variable` ("XDG_DATA_HOME", "XDG_CONFIG_HOME") where the environment
// chooses and it holds one, else `below` (".local/share", ".config") in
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

} // namespace platform
