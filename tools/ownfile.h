#pragma once

// Where a tool stands: the one place the tools ask the system for their own
// file. Header-only, so that the launchers link nothing but the C runtime.

#include <climits>
#include <string>

#include <unistd.h>

namespace tools {

// The running tool's own file (links resolved); empty when unknown.
inline std::string OwnFile()
{
    char path[PATH_MAX];
    ssize_t const length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

} // namespace tools
