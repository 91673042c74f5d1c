#pragma once

#include <cstdint>

// Strict readers of the values of downloaded lists: optional leading blanks,
// decimal digits (a '-' first for the signed form), optional trailing blanks,
// nothing else, and in range. False leaves `value` unchanged.
[[nodiscard]] bool ParseListUnsigned(char const* text, uint32_t& value);
[[nodiscard]] bool ParseListSigned(char const* text, int32_t& value);
// ASCII comparison without regard to case; false when either is null.
[[nodiscard]] bool ListWordEquals(char const* text, char const* word);
