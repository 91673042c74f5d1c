#pragma once

#include "groundwork/money/xmoney.h"

#include <cstddef>
#include <cstdint>

// Little-endian fields of the practice database files. Readers take exactly
// the bytes of the field and never trust what they find.
namespace db::field {

[[nodiscard]] uint32_t GetU32(uint8_t const* at);
void PutU32(uint8_t* at, uint32_t value);
[[nodiscard]] inline int32_t GetI32(uint8_t const* at) { return static_cast<int32_t>(GetU32(at)); }
inline void PutI32(uint8_t* at, int32_t value) { PutU32(at, static_cast<uint32_t>(value)); }
[[nodiscard]] double GetDouble(uint8_t const* at);

// The 22-byte stored money form. Bytes that are no money value (a digit
// above 9, an unknown sign or flag) read as zero marked invalid.
[[nodiscard]] xmoney GetMoney(uint8_t const* at);
void PutMoney(uint8_t* at, xmoney const& value);

// Copies a stored text of `width` bytes into `out` of `outWidth` bytes; the
// result always ends with a NUL, and bytes after the first NUL are dropped.
void GetText(uint8_t const* at, size_t width, char* out, size_t outWidth);
// Writes `text` (at most width - 1 characters) and zero-fills the rest.
void PutText(uint8_t* at, size_t width, char const* text, size_t textWidth);

} // namespace db::field
