// Walks arbitrary bytes as an AVI file and reads every indexed frame: lengths
// past the end, backwards seeks and cut headers must all fail cleanly.
#include "groundwork/video/avistream.h"
#include "platform/file/relocation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static std::string const path = [] {
        platform::SetRelocationEnabledForTesting(false);
        return "/tmp/fuzz-avistream-" + std::to_string(getpid()) + ".avi";
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    AviStream avi;
    if (avi.LoadAVI(path.c_str())) {
        std::vector<uint8_t> buffer(avi.SuggestedBufSize() > (1u << 20) ? 1u << 20 : avi.SuggestedBufSize());
        for (uint32_t frame = 0; frame < avi.NumberOfFrames() && frame < 4096; ++frame) {
            uint32_t const got = avi.ReadFrame(frame, buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (got > buffer.size())
                std::abort();
        }
        static_cast<void>(avi.GetFps());
        static_cast<void>(avi.VideoFCC());
    }
    std::remove(path.c_str());
    return 0;
}
