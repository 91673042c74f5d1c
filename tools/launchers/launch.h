#pragma once

// What the two launchers share: how they start a program, and where the
// uninstaller's launcher finds the real uninstaller.
// Header-only, so that the launchers link nothing but the C runtime.

#include "tools/programnames.h"

#include <string>
#include <string_view>

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace launchers {

// The folder of `path`, without the last '/'; empty when it has none.
inline std::string FolderOf(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Starts the program at the absolute `path` with no arguments and with its own
// folder as working folder (the installation's programs read their data
// relative to it, wherever the launcher was started from), and does not wait
// for it. True when it could be executed.
inline bool Launch(std::string const& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    bool started = posix_spawn_file_actions_addchdir_np(&actions, FolderOf(path).c_str()) == 0;
    char* const argv[] = { const_cast<char*>(path.c_str()), nullptr };
    pid_t pid = 0;
    started = started && posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// The real uninstaller beside removalgate: the first "uninstall" in the file
// name becomes "uninstall-orig"; the folders on the way stay as they are.
// Empty when the file name holds no "uninstall".
inline std::string OriginalUninstaller(std::string const& ownPath)
{
    constexpr std::string_view kName = tools::kUninstallProgram;
    size_t const name = ownPath.rfind('/') + 1;
    size_t const at = ownPath.find(kName, name);
    if (at == std::string::npos)
        return {};
    std::string path = ownPath;
    path.replace(at, kName.size(), tools::kUninstallOriginalProgram);
    return path;
}

} // namespace launchers
