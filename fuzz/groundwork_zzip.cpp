// Expands whatever a downloaded ".kpk" archive entry or packed module holds.
// The first byte picks the caller's expectation (none, or a small size), so
// both ways of sizing the buffer are exercised.
#include "groundwork/compress/zzip.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    uint32_t const expectedSize = data[0] & 1 ? uint32_t { data[0] } << 8 : 0;
    ++data;
    --size;
    uint32_t length = static_cast<uint32_t>(size);
    auto* buffer = new uint8_t[size + 1];
    std::memcpy(buffer, data, size);
    CZZip zzip;
    zzip.ExpandBuffer(&buffer, length, expectedSize);
    delete[] buffer;
    return 0;
}
