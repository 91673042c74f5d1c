#pragma once

#include "groundwork/compress/zzipformat.h"

#include <cstdint>
#include <vector>

namespace zzip {

// Run pre-coding: after eight equal bytes (or seven zeros at the start) the
// further repeats are written as a count, one byte per bit, least significant
// first: the run's byte c for a 0, c + 1 for a 1; a c + 2 ends the count
// where the next byte could be taken for part of it.
void EncodeRuns(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out);

// Undoes EncodeRuns; kTooLarge when the result would pass `limit` bytes.
Error DecodeRuns(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out, uint32_t limit);

} // namespace zzip
