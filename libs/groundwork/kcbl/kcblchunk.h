#pragma once

#include "groundwork/container/llist.h"
#include "groundwork/kcbl/kcblkeyword.h"

// One chunk of a KCBL document: the list of its items, whose first node is
// the sentinel comment "; I don't exist" (kept inside the chunk itself), and
// the chunk it is nested in (null for the main chunk). Items link in through
// the node inside their own block, so the list never allocates; CKCBL alone
// adds and removes them, and the items are deleted by CKCBL::FreeChunkContent,
// not by the chunk.
struct TKCBLChunk : CLList {
    TKCBLChunk();
    ~TKCBLChunk();
    TKCBLChunk(TKCBLChunk const&) = delete;
    TKCBLChunk& operator=(TKCBLChunk const&) = delete;

    // Unlinks every node without freeing it: the nodes live in the items.
    void Forget();
    [[nodiscard]] bool IsSentinel(TKCBLKeyword const* item) const { return item == &sentinel; }

    TKCBLChunk* parent { nullptr };
    TKCBLKeyword sentinel;
    char sentinelText[16];
};
