#pragma once

#include <cstdint>
#include <functional>

class CKCBL;

// Walks a table message for its per-player chunks ("PlayerData" and
// "PrivatePlayerData", at any depth) and removes those `remove` picks. The
// callback gets the chunk's keyword value and its player id; the id is null
// when it does not read (such chunks are for nobody and usually go).
// Returns how many chunks went.
int32_t RemovePlayerDataChunks(
    CKCBL& document, std::function<bool(char const* kind, uint32_t const* playerId)> const& remove);

enum class PacketFilterResult {
    Unchanged, // nothing was for another user
    Filtered, // rewritten in place, the rest zero-filled
    Drop, // nothing left, unreadable where a private chunk may be, or the rewrite would not fit
};

// Strips every "PrivatePlayerData" chunk that is not `user`'s from the KCBL
// text in `data` (at most `length` bytes). A rewrite never grows the text:
// one that would not fit the old length drops the packet instead. A text
// whose letters nowhere spell the chunk's kind is not read: it is Unchanged,
// readable or not.
PacketFilterResult FilterPrivatePlayerData(char* data, uint32_t length, uint32_t user);
