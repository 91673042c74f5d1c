// Packed money arrays come from peers: decoding arbitrary bytes must stay
// within the data and the output array, and what the packer writes must
// decode to what it was given.
#include "groundwork/money/moneypacker.h"
#include "groundwork/value/bitstream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 4096)
        return 0;
    int32_t const maxCount = size > 0 ? data[0] : 0;
    std::vector<xmoney> values(static_cast<size_t>(maxCount));
    int32_t const count = UnpackMoney(data, static_cast<int32_t>(size), values.data(), maxCount);
    if (count > maxCount)
        std::abort();

    CBitStream in;
    in.InitStream(data, static_cast<uint32_t>(size));
    for (size_t i = 0; i < size && !in.Failed(); ++i)
        (void)in.ReadBits(data[i] % 40);

    // Whatever decoded (non-negative, fitting 31 bits) must survive a round trip.
    if (count > 0) {
        std::vector<uint8_t> packed(static_cast<size_t>(count) * 8 + 16);
        CMoneyPacker packer(packed.data(), static_cast<int32_t>(packed.size()), 4, 2);
        if (packer.Pack(values.data(), count) == 1) {
            int32_t const length = packer.Terminate();
            if (length > 0) {
                std::vector<xmoney> back(static_cast<size_t>(count));
                if (UnpackMoney(packed.data(), length, back.data(), count) != count)
                    std::abort();
                for (int32_t i = 0; i < count; ++i) {
                    xmoney scaled = values[static_cast<size_t>(i)] * 4;
                    scaled.Truncate(0, xmoney::ROUND_TRUNCATE);
                    if (back[static_cast<size_t>(i)] * 4 != scaled)
                        std::abort();
                }
            }
        }
    }
    return 0;
}
