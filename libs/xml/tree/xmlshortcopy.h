#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ox::xml {

// Most pieces of XML text are short (a name, a number, a line break, a
// reference): a piece of at most 16 bytes is copied with two overlapping
// fixed-size moves rather than through a call.
[[gnu::always_inline]] inline void CopyShort(char* to, char const* from, size_t size)
{
    auto const move = [&]<class Word>(Word) {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
    };
    if (size >= 8) {
        move(uint64_t {});
    } else if (size >= 4) {
        move(uint32_t {});
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

} // namespace ox::xml
