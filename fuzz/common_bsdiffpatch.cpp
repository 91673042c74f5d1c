// Delta patches arrive by download: any old file and any patch bytes must
// apply or fail cleanly, and a failed patch leaves no output behind.
#include "common/clientupdate/bsdiffpatch.h"
#include "platform/file/relocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static fs::path const folder = [] {
        fs::path const path = fs::temp_directory_path() / ("fuzz_bsdiffpatch_" + std::to_string(getpid()));
        fs::create_directories(path);
        platform::SetRelocationEnabledForTesting(false);
        return path;
    }();
    // The first byte splits the input into the old file and the patch.
    size_t const oldSize = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
    std::string const oldPath = (folder / "old.bin").string();
    std::string const newPath = (folder / "new.bin").string();
    std::string const patchPath = (folder / "patch.bsd").string();
    std::ofstream(oldPath, std::ios::binary)
        .write(reinterpret_cast<char const*>(data + (size > 0)), static_cast<std::streamsize>(oldSize));
    size_t const patchStart = size > 0 ? 1 + oldSize : 0;
    std::ofstream(patchPath, std::ios::binary)
        .write(reinterpret_cast<char const*>(data + patchStart), static_cast<std::streamsize>(size - patchStart));
    fs::remove(newPath);
    int32_t const result = ApplyBsdiffPatch(oldPath.c_str(), newPath.c_str(), patchPath.c_str());
    if (!result && fs::exists(newPath))
        std::abort();
    // Nothing but the three files may stay in the folder.
    size_t entries = 0;
    for (auto const& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    if (entries != (result ? 3u : 2u))
        std::abort();
    return 0;
}
