#include "common/servertable/playerdatafilter.h"

#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {
ox::log::Log const log("game.general.servertablebase");

// Deeper nesting than any table message has is left as it is.
constexpr int kMaxDepth = 64;

void WalkChunk(
    CKCBL& document, std::function<bool(char const*, uint32_t const*)> const& remove, int depth, int32_t& removed)
{
    document.FirstItem();
    while (document.ItemExists()) {
        if (document.ItemType() == 2) {
            char const* kind = document.GetString(0);
            bool const playerData = kind
                && (strcasecmp(kind, tableprotocol::kPrivatePlayerData) == 0
                    || strcasecmp(kind, tableprotocol::kPlayerData) == 0);
            if (playerData) {
                uint32_t id = 0;
                bool const readable = document.GetULong(2, &id) != 0;
                if (remove(kind, readable ? &id : nullptr)) {
                    document.KillItem();
                    ++removed;
                    continue;
                }
            }
            if (depth < kMaxDepth && document.EnterChunk()) {
                WalkChunk(document, remove, depth + 1, removed);
                document.ExitChunk();
            }
        }
        if (!document.NextItem(0))
            break;
    }
}
} // namespace

int32_t RemovePlayerDataChunks(
    CKCBL& document, std::function<bool(char const* kind, uint32_t const* playerId)> const& remove)
{
    int32_t removed = 0;
    document.MainChunk();
    WalkChunk(document, remove, 0, removed);
    document.MainChunk();
    document.FirstItem();
    return removed;
}

PacketFilterResult FilterPrivatePlayerData(char* data, uint32_t length, uint32_t user)
{
    if (!data || length > static_cast<uint32_t>(INT32_MAX))
        return PacketFilterResult::Drop;
    CKCBL document;
    if (!document.Import(data, static_cast<int32_t>(length))) {
        log.Error(
            "FilterPacket: could not parse KCBL:\n%.*s", static_cast<int>(std::min<uint32_t>(length, 4096)), data);
        return PacketFilterResult::Drop;
    }
    int32_t const removed = RemovePlayerDataChunks(document, [&](char const* kind, uint32_t const* id) {
        if (strcasecmp(kind, tableprotocol::kPrivatePlayerData) != 0)
            return false;
        if (!id) {
            log.Error("FilterPacket: invalid %s chunk:\n%.*s", kind, static_cast<int>(std::min<uint32_t>(length, 4096)),
                data);
            return true;
        }
        return *id != user;
    });
    if (removed == 0)
        return PacketFilterResult::Unchanged;
    document.MainChunk();
    if (!document.FirstItem() && !document.ItemExists())
        return PacketFilterResult::Drop;
    int32_t written = 0;
    // The writer's layout may be longer than the sender's: what does not fit goes.
    if (!document.Export(data, static_cast<int32_t>(length), &written, 0)) {
        log.Error("FilterPacket: failed to re-export filtered packet");
        return PacketFilterResult::Drop;
    }
    std::memset(data + written, 0, length - static_cast<uint32_t>(written));
    return PacketFilterResult::Filtered;
}
