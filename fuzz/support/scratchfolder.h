// Every fuzz target that reads or writes files works in a folder of its own,
// made once per process, with relative names meaning that folder.
#pragma once

#include "platform/file/relocation.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

// The scratch folders of the process, removed with their contents when it
// ends by returning or exit() (as libFuzzer ends a run); a crash leaves its
// folder for a look. The process stays in its folder to the end: a static
// that writes relative names while it goes finds the folder gone, not
// another one.
class ScratchFolders {
public:
    ScratchFolders() = default;
    ~ScratchFolders()
    {
        for (auto const& folder : m_folders) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    ScratchFolders(ScratchFolders const&) = delete;
    ScratchFolders& operator=(ScratchFolders const&) = delete;

    void Add(std::string const& folder) { m_folders.push_back(folder); }

private:
    std::vector<std::string> m_folders;
};

// Makes <base>/fuzz-<name>-XXXXXX, enters it and turns relocation off, so the
// file layer writes where the target reads; aborts when that fails, since no
// run could mean anything then. Returns the folder, which goes when the
// process ends. Targets that write files for every input pass a
// memory-backed base such as /dev/shm, where the flushes that make a write
// safe cost nothing.
inline std::string EnterScratchFolder(char const* name, char const* base = "/tmp")
{
    // Made before the first folder, so that it goes after every static made
    // later, which may still hold files of the folder open.
    static ScratchFolders folders;
    std::string pattern = std::string(base) + "/fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
        std::abort();
    folders.Add(pattern);
    platform::SetRelocationEnabledForTesting(false);
    return pattern;
}

} // namespace fuzzsupport
