// A reconnect log as the database hands it back: the returning player's
// filter keeps what is his (and "Hello"), the other filter removes what is
// his. Whatever stays must read, and the kept log must hold no chunk of the
// kinds filtered that names another player (or none).
//
// Input: [user byte][flags byte], then packets of [length byte][that many
// bytes of KCBL text].
#include "common/servertable/playerdatafilter.h"
#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "support/servertablegame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    Host();
    int32_t const user = data[0] % 8;
    int const publicData = data[1] & 1;
    int const privateData = (data[1] >> 1) & 1;
    std::vector<std::string> packets;
    for (size_t at = 2; at < size;) {
        size_t const length = std::min<size_t>(data[at], size - at - 1);
        packets.emplace_back(reinterpret_cast<char const*>(data + at + 1), length);
        at += 1 + length;
    }

    FuzzServerGame table;
    table.PacketLog() = packets;
    table.ErasePacketsExceptForPlayer(user, publicData, privateData);
    for (std::string const& packet : table.StoredPackets()) {
        CKCBL document;
        if (!document.Import(packet.data(), static_cast<int32_t>(packet.size())))
            __builtin_trap();
        RemovePlayerDataChunks(document, [&](char const* kind, uint32_t const* id) {
            bool const isPrivate = strcasecmp(kind, tableprotocol::kPrivatePlayerData) == 0;
            if ((isPrivate ? privateData : publicData) && (!id || *id != static_cast<uint32_t>(user)))
                __builtin_trap();
            return false;
        });
    }

    table.PacketLog() = std::move(packets);
    table.ErasePacketsForPlayer(user, publicData, privateData);
    for (std::string const& packet : table.StoredPackets()) {
        CKCBL document;
        if (!document.Import(packet.data(), static_cast<int32_t>(packet.size())))
            __builtin_trap();
    }
    return 0;
}
