// Walks every chunk of an arbitrary XIFF file: enter, search, step and leave
// must fail cleanly on any bytes.
#include "groundwork/file/xiff.h"
#include "platform/file/relocation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The input's file, removed again when the fuzzer ends.
struct Scratch {
    std::string path;

    Scratch()
    {
        platform::SetRelocationEnabledForTesting(false);
        char name[] = "/tmp/fuzz-xiff-XXXXXX";
        int const fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        // Only the name is kept, because each run reopens the file by path.
        close(fd);
        path = name;
    }
    ~Scratch() { unlink(path.c_str()); }
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;
};

std::string const& ScratchFile()
{
    // Built on the first call and destroyed at normal exit, so all runs overwrite one file.
    static Scratch const scratch;
    return scratch.path;
}

// The budget is shared by reference through the recursion, so it bounds the rounds of the whole
// tree, not of one level; depth stops at 20.
void Walk(CXIFF& file, int depth, int& budget)
{
    for (int index = 0; budget-- > 0; ++index) {
        if (!file.FirstChunk())
            return;
        // Each round starts again from the first chunk, so index 2 steps twice to the third,
        // wherever the search and read below left the position.
        for (int i = 0; i < index; ++i)
            if (!file.NextChunk())
                return;
        if (!file.EnterChunk())
            return;
        if (depth < 20)
            Walk(file, depth + 1, budget);
        int32_t length = 0;
        file.FindChunk("A", &length, 0);
        unsigned char probe[8];
        if (file.FirstChunk())
            file.Read(probe, sizeof probe);
        // Matches the EnterChunk above, so the caller's level is current again before the next
        // round.
        if (!file.ExitChunk())
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const& path = ScratchFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    // Closing flushes the bytes before the file is opened for reading.
    std::fclose(out);

    for (int32_t order : { XFILE_LITTLEENDIAN, XFILE_BIGENDIAN }) {
        CXIFF file;
        if (!file.Open(path.c_str(), XFILE_READ | order))
            continue;
        // Walk uses the budget up, so each byte order gets its own.
        int budget = 200;
        Walk(file, 0, budget);
    }
    return 0;
}
