#include "platform/system/soundmemory.h"

#include <cstdlib>

namespace platform {

// Plain heap blocks from malloc, so that handing one to delete[] (or a runtime
// block to AIL_mem_free_lock) shows up as a mismatch under AddressSanitizer.
void* AIL_mem_alloc_lock(uint32_t size) { return std::malloc(size == 0 ? 1 : size); }

void AIL_mem_free_lock(void* block) { std::free(block); }

} // namespace platform
