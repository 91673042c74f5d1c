#pragma once

// What the two launchers share: where they stand and how they start a program.
// Header-only, so that the launchers link nothing but the C runtime.

#include <climits>
#include <string>

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace launchers {

// The launcher's own file (links resolved); empty when unknown.
inline std::string OwnFile()
{
    char path[PATH_MAX];
    ssize_t const length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Starts the program at the absolute `path` with no arguments in the current
// folder, and does not wait for it. True when it could be executed.
inline bool Launch(std::string const& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    char* const argv[] = { const_cast<char*>(path.c_str()), nullptr };
    pid_t pid = 0;
    return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0;
}

// The real uninstaller beside removalgate: the first "uninstall" in the path
// becomes "uninstall-orig". Empty when the path holds no "uninstall".
inline std::string OriginalUninstaller(std::string const& ownPath)
{
    constexpr char kName[] = "uninstall";
    size_t const at = ownPath.find(kName);
    if (at == std::string::npos)
        return {};
    std::string path = ownPath;
    path.replace(at, sizeof kName - 1, "uninstall-orig");
    return path;
}

} // namespace launchers
