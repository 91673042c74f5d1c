#pragma once

#include <cstdint>

// Strict readers of the values of downloaded lists: optional leading blanks,
// decimal digits (a '-' first for the signed form), optional trailing blanks,
// nothing else, and in range. False leaves `value` unchanged.
[[nodiscard]] bool ParseListUnsigned(char const* text, uint32_t& value);
[[nodiscard]] bool ParseListSigned(char const* text, int32_t& value);
// ASCII comparison without regard to case; false when either is null.
// Inline: a list read compares several words per line.
[[nodiscard]] inline bool ListWordEquals(char const* text, char const* word)
{
    if (!text || !word)
        return false;
    for (; *text && *word; ++text, ++word) {
        char a = *text;
        char b = *word;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return *text == *word;
}
