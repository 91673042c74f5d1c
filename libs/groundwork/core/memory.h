#pragma once

#include <cstdint>

// The foundation's heap, shared by every library of the system: a block from
// xAllocMem or xReallocMem goes back through xFreeMem and nothing else.
// Failures answer null, as malloc and realloc do; xReallocMem then leaves the
// old block untouched.
[[nodiscard]] void* xAllocMem(uint32_t size);
[[nodiscard]] void* xReallocMem(void* block, uint32_t size);
void xFreeMem(void* block);
