#pragma once

#include <cstddef>
#include <cstdint>

// Memory copies and cache warming that use SSE where the processor has it.
class CFastMem {
public:
    // memcpySSE when the processor has SSE, the standard memcpy otherwise.
    // Usable at any time, even before the library finished initialising.
    static void* (*memcpy)(void* destination, void const* source, size_t count);

    // Copies through the cache without polluting it: each 4 KiB chunk is read
    // in first, then written with non-temporal stores. Same bytes as a plain
    // copy; the areas must not overlap.
    static void* memcpySSE(void* destination, void const* source, size_t count);

    // Bring every whole 64-byte line of the area into the cache (a shorter
    // tail is ignored): with prefetches, with plain reads, or with whichever
    // the processor supports.
    static void PrecacheSSE(void const* data, uint32_t count);
    static void PrecacheMMX(void const* data, uint32_t count);
    static void Precache(void const* data, uint32_t count);
};
