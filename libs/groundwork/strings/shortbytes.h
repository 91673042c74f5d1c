#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether two runs of `size` bytes are equal. Made for short keys and names,
// which most comparisons of the lookup tables see: a word at a time, the last
// word overlapping the one before, and never a call.
[[gnu::always_inline]] inline bool SameShortBytes(char const* a, char const* b, size_t size)
{
    auto const load = [](auto word, char const* at) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (size >= 8) {
        for (; size > 8; a += 8, b += 8, size -= 8)
            if (load(uint64_t {}, a) != load(uint64_t {}, b))
                return false;
        return load(uint64_t {}, a + size - 8) == load(uint64_t {}, b + size - 8);
    }
    if (size >= 4)
        return load(uint32_t {}, a) == load(uint32_t {}, b)
            && load(uint32_t {}, a + size - 4) == load(uint32_t {}, b + size - 4);
    return size == 0 || (a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1]);
}
