/*
 * Prepares the chunk's built-in sentinel item, and empties the list by unlinking its nodes when
 * the chunk is destroyed.
 */
#include "groundwork/kcbl/kcblchunk.h"

#include <cstring>

TKCBLChunk::TKCBLChunk()
    : sentinel {}
{
    // Fifteen characters and the closing NUL.
    std::memcpy(sentinelText, "; I don't exist", 16);
    sentinel.keyword = sentinelText;
    sentinel.values = nullptr;
    sentinel.numValues = 0;
    sentinel.textSize = 16;
    sentinel.subChunk = nullptr;
    sentinel.node = { nullptr, nullptr, &sentinel };
}

TKCBLChunk::~TKCBLChunk() { Forget(); }

void TKCBLChunk::Forget()
{
    First();
    while (Exists())
        Delete(0);
    parent = nullptr;
}
