// Every fuzz target that reads or writes files works in a folder of its own,
// made once per process, with relative names meaning that folder.
#pragma once

#include "platform/relocation.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// Makes <base>/fuzz-<name>-XXXXXX, enters it and turns relocation off, so the
// file layer writes where the target reads; aborts when that fails, since no
// run could mean anything then. Returns the folder. Targets that write files
// for every input pass a memory-backed base such as /dev/shm, where the
// flushes that make a write safe cost nothing.
inline std::string EnterScratchFolder(char const* name, char const* base = "/tmp")
{
    std::string pattern = std::string(base) + "/fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
        std::abort();
    platform::SetRelocationEnabledForTesting(false);
    return pattern;
}

} // namespace fuzzsupport
