// Unpacks arbitrary bytes with every usable symbol width.
#include "groundwork/compress/rle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    CRle rle;
    // The remainder keeps the width within 0 to 32, so a first byte of 40 gives 7.
    rle.Init(data[0] % 33, 0);
    std::vector<uint8_t> out(4096);
    // A one-byte input arrives here as an empty payload of length zero.
    rle.Unpack(data + 1, out.data(), static_cast<int32_t>(size - 1), static_cast<uint32_t>(out.size()));
    std::vector<double> values(64);
    rle.UnpackDoubles(values.data(), data + 1, static_cast<int32_t>(size - 1), static_cast<int32_t>(values.size()));
    return 0;
}
