// Expands whatever a peer or a downloaded ".zpk" holds, bounded by its length.
#include "groundwork/compress/lzss.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto coder = std::make_unique<LZSS>();
    std::vector<uint8_t> out(1 << 16);
    uint32_t length = static_cast<uint32_t>(out.size());
    coder->ExpandBuffer(data, static_cast<uint32_t>(size), out.data(), length, true);
    length = 0;
    coder->ExpandBuffer(data, static_cast<uint32_t>(size), nullptr, length, false);
    return 0;
}
