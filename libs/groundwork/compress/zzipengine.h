#pragma once

#include "groundwork/compress/zzipformat.h"

#include <cstdint>

namespace zzip {

// Compresses the `length` bytes at `buffer` into one block written over
// them; the buffer has room for length + kExtraBytes bytes, which always
// suffices. The block length, or -1 with `error` set (kNoMemory, kTooLarge,
// kTooDeep). All working memory belongs to the call.
int32_t CompressBlock(uint8_t* buffer, uint32_t length, Error& error);

// Writes the `length` bytes at `buffer` as a stored block over them (same
// room as CompressBlock; length at most kMaxBlockSize); the block length.
int32_t StoreBlock(uint8_t* buffer, uint32_t length);

// Expands the block of `length` bytes at `buffer` (of `capacity` bytes) in
// place. The expanded length, or -1 with `error` set: kDamaged for a block
// that contradicts itself or fails its checksum, kTooLarge for sizes beyond
// the format's limits, the header's work size or the capacity, kNoMemory.
// Nothing is written to the buffer unless the call succeeds.
int32_t ExpandBlock(uint8_t* buffer, uint32_t length, uint32_t capacity, Error& error);

} // namespace zzip
