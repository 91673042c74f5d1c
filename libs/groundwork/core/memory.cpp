/*
 * Forwards the shared heap to the C library's malloc, realloc and free.
 */
#include "groundwork/core/memory.h"

#include <cstdlib>

void* xAllocMem(uint32_t size) { return std::malloc(size); }

void* xReallocMem(void* block, uint32_t size) { return std::realloc(block, size); }

void xFreeMem(void* block) { std::free(block); }
