// Every fuzz target that reads or writes files works in a folder of its own,
// made once per process, with relative names meaning that folder.
#pragma once

#include "platform/relocation.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// Makes /tmp/fuzz-<name>-XXXXXX, enters it and turns relocation off, so the
// file layer writes where the target reads; aborts when that fails, since no
// run could mean anything then. Returns the folder.
inline std::string EnterScratchFolder(char const* name)
{
    std::string pattern = std::string("/tmp/fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
        std::abort();
    platform::SetRelocationEnabledForTesting(false);
    return pattern;
}

} // namespace fuzzsupport
