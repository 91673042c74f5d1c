// Node packet payloads, as a user process forwards them, through the filter
// that strips other players' private chunks: the first four bytes pick the
// user, the rest is the payload, rewritten in place. A payload let through
// unchanged must hold no other player's private chunk where it reads.
#include "common/servertable/playerdatafilter.h"
#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"

#include <cstdint>
#include <cstring>
#include <strings.h>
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
    CKCBL document;
    if (result == PacketFilterResult::Unchanged && document.Import(payload.data(), static_cast<int32_t>(length))) {
        RemovePlayerDataChunks(document, [&](char const* kind, uint32_t const* id) {
            if (strcasecmp(kind, tableprotocol::kPrivatePlayerData) == 0 && (!id || *id != user))
                __builtin_trap();
            return false;
        });
    }
    return 0;
}
