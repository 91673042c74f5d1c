// Downloaded files of every kind, under any unpack name: the default unpack
// callback must write nothing outside its target folder.
#include "common/clientupdate/unpackfile.h"
#include "groundwork/log/log.h"
#include "platform/file/relocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// Each run writes the input's tail as a package file in "source", has the callback unpack it into
// "target" under a name the input supplies, then looks for anything that landed elsewhere. The
// folder tree is kept between runs, so the target is emptied at the end and the next input is
// judged on its own files.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Built once per process; the process id in the name keeps fuzzers running side by side out of
    // each other's folders.
    static fs::path const folder = [] {
        fs::path const path = fs::temp_directory_path() / ("fuzz_unpackfile_" + std::to_string(getpid()));
        fs::create_directories(path / "source");
        fs::create_directories(path / "target");
        fs::create_directories(path / "outside");
        // A link inside the target folder that leads out.
        fs::create_directory_symlink(path / "outside", path / "target/out");
        std::ofstream(path / "source/old.bin") << "old file for delta patches";
        platform::SetRelocationEnabledForTesting(false);
        return path;
    }();
    if (size < 2)
        return 0;
    static char const* const kinds[] = { "kpk", "zpk", "rpk", "bsd" };
    std::string const packed = std::string("p.") + kinds[data[0] % 4];
    // Capped to the bytes that are left: with size 10 and a length byte of 200, the name takes all
    // 8 remaining bytes and the package file is empty.
    size_t const nameLength = std::min<size_t>(data[1], size - 2);
    std::string unpackName(reinterpret_cast<char const*>(data + 2), nameLength);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // callback reads it.
    std::ofstream((folder / "source" / packed).string(), std::ios::binary)
        .write(
            reinterpret_cast<char const*>(data + 2 + nameLength), static_cast<std::streamsize>(size - 2 - nameLength));
    (void)Callback_UnpackFile(
        (folder / "source").c_str(), (folder / "target").c_str(), packed.c_str(), unpackName, "old.bin");
    // A write that follows the link target/out ends up here.
    if (!fs::is_empty(folder / "outside"))
        std::abort();
    for (auto const& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "source" && entry.path().filename() != "target"
            && entry.path().filename() != "outside")
            std::abort();
    // Start every input from an empty target (keeping the planted link).
    for (auto const& entry : fs::directory_iterator(folder / "target"))
        if (entry.path().filename() != "out")
            fs::remove_all(entry.path());
    return 0;
}
