#include "groundwork/compress/zzipmovetofront.h"

#include <array>
#include <cstring>
#include <numeric>

namespace zzip {
namespace {

    std::array<uint8_t, 256> Identity()
    {
        std::array<uint8_t, 256> list;
        std::iota(list.begin(), list.end(), uint8_t { 0 });
        return list;
    }

    // Applies the moves for `byte` found at `position`.
    inline void Move(std::array<uint8_t, 256>& list, uint32_t position, uint32_t previous, uint8_t byte)
    {
        if (position > 1 && position < 7) {
            // Most moves stay within the first word: shift its bytes 1 up to
            // the position one place up, in a register instead of a call.
            uint64_t word;
            std::memcpy(&word, list.data(), 8);
            uint64_t const moved = ((uint64_t { 1 } << (8 * (position + 1))) - 1) & ~uint64_t { 0xFFFF };
            word = (word & ~moved & ~uint64_t { 0xFF00 }) | ((word << 8) & moved) | (uint64_t { byte } << 8);
            std::memcpy(list.data(), &word, 8);
        } else if (position > 1) {
            std::memmove(&list[2], &list[1], position - 1);
            list[1] = byte;
        } else if (position == 1 && previous != 0) {
            list[1] = list[0];
            list[0] = byte;
        }
    }

} // namespace

void MoveToFront(uint8_t* data, uint32_t length)
{
    auto list = Identity();
    uint32_t previous = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t const byte = data[i];
        uint32_t position = 0;
        while (list[position] != byte)
            ++position;
        Move(list, position, previous, byte);
        data[i] = static_cast<uint8_t>(position);
        previous = position;
    }
}

void UndoMoveToFront(uint8_t* data, uint32_t length)
{
    auto list = Identity();
    uint32_t previous = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t const position = data[i];
        uint8_t const byte = list[position];
        Move(list, position, previous, byte);
        data[i] = byte;
        previous = position;
    }
}

} // namespace zzip
