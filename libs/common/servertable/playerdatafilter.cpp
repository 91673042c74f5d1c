#include "common/servertable/playerdatafilter.h"

#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

namespace {
ox::log::Log const log("game.general.servertablebase");

// Deeper nesting than any table message has is left as it is.
constexpr int kMaxDepth = 64;

// Whether the letters of the text, every other byte left out and case
// ignored, hold "privateplayerdata" in a row. However the reader comes to a
// chunk's kind (quotes, escapes, blanks, continued lines), the kind's letters
// stand in the text in that order with only such bytes between them, so a
// text without it holds no private chunk and need not be read at all.
bool MayHoldPrivateChunk(char const* data, uint32_t length)
{
    static constexpr char kWord[] = "privateplayerdata";
    constexpr size_t kSize = sizeof kWord - 1;
    // For each matched prefix, the longest proper prefix that is also its
    // suffix: where a mismatch goes on from.
    static constexpr auto kFallback = [] {
        std::array<size_t, kSize> fallback {};
        for (size_t at = 1, matched = 0; at < kSize; ++at) {
            while (matched > 0 && kWord[at] != kWord[matched])
                matched = fallback[matched - 1];
            if (kWord[at] == kWord[matched])
                ++matched;
            fallback[at] = matched;
        }
        return fallback;
    }();
    size_t matched = 0;
    for (uint32_t at = 0; at < length; ++at) {
        // ASCII letters in lower case, whatever the locale.
        char const letter = static_cast<char>(static_cast<unsigned char>(data[at]) | 0x20);
        if (letter < 'a' || letter > 'z')
            continue;
        while (matched > 0 && letter != kWord[matched])
            matched = kFallback[matched - 1];
        if (letter == kWord[matched] && ++matched == kSize)
            return true;
    }
    return false;
}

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
    // Most table messages hold no private chunk: they pass without a read.
    if (!MayHoldPrivateChunk(data, length))
        return PacketFilterResult::Unchanged;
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
