#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The number texts of KCBL values, the same in every process locale.
namespace kcbl_number {

// Bytes a buffer of FormatDouble needs.
inline constexpr size_t kDoubleTextSize = 352;

// As the C library's %ld and %lu scans: leading white space, an optional
// sign, at least one digit; the text after the number is not looked at. A
// value outside the 32-bit range fails; "-1" as unsigned gives 4294967295, as
// it did where long had 32 bits.
bool ScanLong(char const* text, int32_t* value);
// The same over a text that ends at its size or at a NUL, whichever comes
// first, as if it were copied and terminated.
bool ScanLongView(std::string_view text, int32_t* value);
bool ScanULong(char const* text, uint32_t* value);
// As %lf and %f: leading white space, a sign, decimal or "inf"/"nan" text.
bool ScanDouble(char const* text, double* value);
bool ScanFloat(char const* text, float* value);

// Writes the text and returns its length (no NUL is written).
size_t FormatLong(int32_t value, char* buffer);
size_t FormatULong(uint32_t value, char* buffer);
// Fixed notation with `digits` fraction digits (negative: 6), then the
// trailing zeros trimmed. `buffer` holds kDoubleTextSize bytes.
size_t FormatDouble(double value, int32_t digits, char* buffer);
// Removes the trailing '0' and '.' characters after a '.', the '.' included
// when only zeros follow it; a text without '.' is left alone.
size_t TrimZeros(char const* text, size_t length);

// ASCII case-insensitive equality; other bytes must match exactly.
bool EqualsNoCase(char const* a, char const* b);

} // namespace kcbl_number
