#pragma once

#include "groundwork/compress/zzipformat.h"

#include <cstdint>

namespace zzip {

// Two suffixes sharing this many leading bytes make the block unsortable
// for the format; the archive writer then packs the entry another way.
constexpr uint32_t kSortDepthLimit = 100001;

// Burrows-Wheeler transform over the suffixes of the data, ordered as byte
// strings ending in a symbol above every byte (of two suffixes where one is
// a prefix of the other, the longer comes first). `out` receives one byte per
// sorted suffix: the byte before it, or the last byte for the suffix at 0,
// whose row goes to `primary`. kOk, kNoMemory or kTooDeep.
Error BlockSort(uint8_t const* data, uint32_t length, uint8_t* out, uint32_t& primary);

// Restores the data from the transformed bytes and the primary row
// (primary < length). kOk or kNoMemory.
Error UndoBlockSort(uint8_t const* in, uint32_t length, uint32_t primary, uint8_t* out);

} // namespace zzip
