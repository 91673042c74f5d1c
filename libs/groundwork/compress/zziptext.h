#pragma once

#include "groundwork/compress/zzipformat.h"

#include <cstdint>
#include <vector>

namespace zzip {

// Text mapping: a fixed byte permutation that brings letters of similar use
// together, capitals written as an escape byte and their small letter, and an
// extra marker after a line break that starts a line in small letters or a
// space. The last byte is mapped without the capital escape.
void MapText(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out);
// Undoes MapText; the result is never longer than the mapped data.
void UnmapText(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out);

// Word replacement on mapped text: "the", "you", "and", "for", "hav", then
// "wa" and "is" become single bytes 123 to 129, which mapped text without
// plain bytes of 249 and above never holds. The last three bytes stay.
void ReplaceWords(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out);
// Undoes ReplaceWords; kTooLarge when the result would pass `limit` bytes.
Error RestoreWords(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out, uint32_t limit);

} // namespace zzip
