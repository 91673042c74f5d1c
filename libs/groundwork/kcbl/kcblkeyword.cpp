/*
 * Sizes, lays out and frees the single block that holds an item, and counts array elements.
 * Allocate takes its size from BlockSize and passes the new block to Place, which stores in
 * inArena whether Release may free it.
 */
#include "groundwork/kcbl/kcblkeyword.h"

#include "groundwork/core/memory.h"

#include <cstring>

int32_t TKCBLKeyword::CountElements(int32_t n) const
{
    if (n < 0 || n >= numValues || GetKind(n) != KindArray)
        return 0;
    // Every element ends with a NUL and one more NUL closes the array.
    char const* end = ValueEnd(n);
    int32_t nuls = 0;
    for (char const* p = values[n]; p < end; ++p) {
        p = static_cast<char const*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (!p)
            break;
        ++nuls;
    }
    // The elements "a" and "b" are stored as a, NUL, b, NUL, NUL: three NULs, so 2. An empty array
    // has just the closing NUL and gives 0.
    return nuls > 0 ? nuls - 1 : 0;
}

size_t TKCBLKeyword::BlockSize(int32_t numValues, int32_t textSize)
{
    if (numValues < 0 || textSize < 0)
        return 0;
    uint64_t const size
        = sizeof(TKCBLKeyword) + static_cast<uint64_t>(numValues) * sizeof(char*) + static_cast<uint64_t>(textSize);
    // The 64-bit sum cannot wrap before this test, and the cap leaves room for rounding up to 8.
    if (size > 0x7FFFFFF0u)
        return 0;
    return static_cast<size_t>((size + 7) & ~uint64_t(7));
}

TKCBLKeyword* TKCBLKeyword::Place(void* block, int32_t numValues, int32_t textSize, bool inArena)
{
    auto* item = static_cast<TKCBLKeyword*>(block);
    item->values = reinterpret_cast<char**>(item + 1);
    item->keyword = reinterpret_cast<char*>(item->values + numValues);
    item->numValues = numValues;
    item->textSize = textSize;
    item->subChunk = nullptr;
    // FromNode gets back to the item through this last pointer.
    item->node = { nullptr, nullptr, item };
    item->inArena = inArena;
    return item;
}

TKCBLKeyword* TKCBLKeyword::Allocate(int32_t numValues, int32_t textSize)
{
    size_t const size = BlockSize(numValues, textSize);
    void* block = size ? xAllocMem(static_cast<uint32_t>(size)) : nullptr;
    return block ? Place(block, numValues, textSize, false) : nullptr;
}

void TKCBLKeyword::Release(TKCBLKeyword* item)
{
    if (item && !item->inArena)
        xFreeMem(item);
}
