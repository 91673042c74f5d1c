// Image files from disk and archives: every decoder's number over the same
// bytes. Numbers that lead to a decoder already run on these bytes (a
// signature wins over the number) are only read, not decoded again.
#include "platform/image/image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    bool decoded[16] = {};
    for (int format : { 1, 2, 3, 4, 5, 6, 7, 8, 14 }) {
        platform::ImageFormat found {};
        platform::ImageSize claimed;
        if (platform::ReadImageSize(data, size, format, found, claimed) == platform::ImageStatus::Ok) {
            if (decoded[int(found)])
                continue;
            decoded[int(found)] = true;
        }
        std::unique_ptr<uint32_t[]> pixels;
        size_t count = 0;
        platform::ImageSize decoded;
        std::string reason;
        platform::ImageStatus const status = platform::DecodeImage(data, size, format,
            [&](int width, int height) -> void* {
                count = size_t(width) * size_t(height);
                pixels.reset(new uint32_t[count]);
                return pixels.get();
            },
            decoded, reason);
        if (status == platform::ImageStatus::Ok) {
            // Every decoded pixel was written: read them all.
            uint32_t sum = 0;
            for (size_t i = 0; i < count; ++i)
                sum += pixels[i];
            if (size_t(decoded.width) * size_t(decoded.height) != count || decoded.width > platform::kMaxImageSide)
                __builtin_trap();
            (void)sum;
        }
    }
    return 0;
}
