// Node packet payloads, as a user process forwards them, through the filter
// that strips other players' private chunks: the first four bytes pick the
// user, the rest is the payload, rewritten in place.
#include "common/servertable/playerdatafilter.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    uint32_t user = 0;
    std::memcpy(&user, data, 4);
    std::vector<char> payload(data + 4, data + size);
    uint32_t const length = static_cast<uint32_t>(payload.size());
    PacketFilterResult const result = FilterPrivatePlayerData(payload.data(), length, user);
    if (result == PacketFilterResult::Filtered && payload.size() != length)
        __builtin_trap();
    return 0;
}
