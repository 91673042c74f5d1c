// Opens arbitrary bytes as an archive: the search table, every entry by name
// in both kinds of memory, the walk without a table and the extraction into a
// folder must fail cleanly, and nothing may be written outside that folder.
#include "groundwork/archive/archive.h"
#include "platform/file/relocation.h"
#include "platform/system/soundmemory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fuzzer's folders, removed again when it ends.
struct Scratch {
    fs::path root;
    std::string archive;
    std::string folder;

    Scratch()
    {
        platform::SetRelocationEnabledForTesting(false);
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/fuzz-archive-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        root = name;
        archive = (root / "input.kpk").string();
        // Two levels deep, so that an entry that climbs out is still seen: "../x" lands in jail
        // and "../../x" in the root, both of which the check walks.
        folder = (root / "jail" / "in").string();
    }
    ~Scratch()
    {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(root, ignored);
    }
    // A copy would remove the same folders a second time.
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;
};

Scratch const& Folders()
{
    static Scratch const scratch;
    return scratch;
}

// The entry names as a reader sees them, for lookups by name.
std::vector<std::string> Names(uint8_t const* data, size_t size)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at + SChunkHdr::kSize <= size && names.size() < 64) {
        uint8_t bytes[SChunkHdr::kSize];
        std::memcpy(bytes, data + at, sizeof bytes);
        SChunkHdr const header = SChunkHdr::Decode(bytes);
        at += SChunkHdr::kSize;
        // at never exceeds size, so the subtraction cannot wrap, whereas adding an arbitrary
        // length to at could.
        if (size - at < header.nameLength)
            break;
        names.emplace_back(reinterpret_cast<char const*>(data + at), header.nameLength);
        at += header.nameLength;
        if (size - at < header.storedSize)
            break;
        at += header.storedSize;
    }
    return names;
}

// Allows the archive, the two folders and what lies below the inner one. The added slash matters:
// without it a sibling such as "jail/inner" would pass as part of "jail/in".
void CheckNothingOutside(Scratch const& scratch)
{
    std::error_code error;
    for (auto const& entry : fs::recursive_directory_iterator(scratch.root, error)) {
        std::string const path = entry.path().string();
        if (path == scratch.archive || path == (scratch.root / "jail").string() || path == scratch.folder
            || path.rfind(scratch.folder + "/", 0) == 0)
            continue;
        std::fprintf(stderr, "written outside the folder: %s\n", path.c_str());
        std::abort();
    }
}

} // namespace

// Saves the input as an archive file, then tries it in three ways, each with its own CArchive:
// lookups through the search table, lookups without it, and extraction. The names come from the
// input itself, so lookups can match real entries.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Scratch const& scratch = Folders();
    FILE* out = std::fopen(scratch.archive.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    // Closing flushes the data, which has to be on disk before the archive is opened by path.
    std::fclose(out);

    std::vector<std::string> const names = Names(data, size);
    {
        CArchive archive;
        if (archive.CreateSearchTable(scratch.archive.c_str())) {
            for (auto const& name : names) {
                for (bool milesMemory : { false, true }) {
                    uint8_t* file = nullptr;
                    int32_t length = 0;
                    if (!archive.GetFile(name.c_str(), file, length, milesMemory))
                        continue;
                    // A successful read must report a length that is not negative.
                    if (length < 0)
                        std::abort();
                    // The buffer has to be released by the counterpart of the memory it came from,
                    // chosen by the same flag.
                    if (milesMemory)
                        platform::AIL_mem_free_lock(file);
                    else
                        delete[] file;
                }
            }
        }
    }
    {
        CArchive archive;
        if (archive.Open(scratch.archive.c_str()))
            for (size_t i = 0; i < names.size() && i < 4; ++i)
                archive.FileExists(names[i].c_str());
    }
    std::error_code error;
    fs::create_directories(scratch.folder, error);
    CArchive archive;
    // The input's first byte also supplies the last flag; the size test keeps an empty input from
    // being read.
    archive.ExtractArchive(scratch.archive.c_str(), scratch.folder.c_str(), 0, 1, size > 0 && (data[0] & 1));
    CheckNothingOutside(scratch);
    // Removed after each run, so that files from one input are not there for the next.
    fs::remove_all(scratch.root / "jail", error);
    return 0;
}
