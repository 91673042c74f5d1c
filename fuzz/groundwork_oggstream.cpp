// Loads arbitrary bytes as an Ogg/Theora clip and decodes every picture into
// a small bitmap, then rewinds and decodes again: all must fail cleanly.
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/video/oggstream.h"
#include "platform/file/relocation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string const& InputPath()
{
    static std::string const path = [] {
        platform::SetRelocationEnabledForTesting(false);
        return "/tmp/fuzz-oggstream-" + std::to_string(getpid()) + ".ogv";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const& path = InputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    OggStream stream;
    if (stream.LoadMediaStream(path.c_str())) {
        Bitmap* bitmap = BitmapManager::Instance().Create(64, 64);
        for (int pass = 0; pass < 2; ++pass) {
            for (int frame = 0; frame < 64 && stream.DecodeNextFrame(bitmap); ++frame) { }
            stream.Rewind();
        }
        BitmapManager::Instance().Destroy(bitmap);
    }
    std::remove(path.c_str());
    return 0;
}
