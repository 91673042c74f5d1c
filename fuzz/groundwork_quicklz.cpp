// Feeds a sequence of framed blocks to one expanding stream, as a compressed
// socket does with what its peer sends.
#include "groundwork/compress/quicklz.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<char> scratch(quicklz::kScratchSize, 0);
    std::vector<uint8_t> output(1 << 18);
    while (size >= quicklz::kShortHeaderSize) {
        size_t const header = (data[0] & 2) ? quicklz::kLongHeaderSize : quicklz::kShortHeaderSize;
        if (size < header)
            break;
        size_t const framed = (data[0] & 2) ? (data[1] | data[2] << 8 | data[3] << 16 | static_cast<size_t>(data[4]) << 24)
                                            : data[1];
        size_t const take = framed < header || framed > size ? size : framed;
        if (quicklz::Decompress(data, take, output.data(), output.size(), scratch.data()) == 0)
            break;
        data += take;
        size -= take;
    }
    return 0;
}
