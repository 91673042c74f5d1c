#pragma once

#include <cstdint>

namespace platform {

// Memory of the sound library. File loaders hand buffers of this kind to the
// sound code, which keeps or releases them with AIL_mem_free_lock; a block from
// here goes back through AIL_mem_free_lock and nothing else.

// A block of at least `size` bytes (a zero size still gives a block); null
// when memory cannot be had.
[[nodiscard]] void* AIL_mem_alloc_lock(uint32_t size);
// Releases a block of AIL_mem_alloc_lock; null is ignored.
void AIL_mem_free_lock(void* block);

} // namespace platform
