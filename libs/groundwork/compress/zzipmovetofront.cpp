#include "groundwork/compress/zzipmovetofront.h"

#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zzip {
namespace {

    // The list of byte values in recency order. Nearly every byte is found
    // among the first eight entries, so those live in one register word: the
    // search there is a handful of word operations instead of a loop whose
    // exit no predictor guesses, and a move never waits for a store to land.
    class RecencyList {
    public:
        RecencyList()
        {
            std::iota(m_entries.begin(), m_entries.begin() + 256, uint8_t { 0 });
            std::memcpy(&m_front, m_entries.data(), sizeof m_front);
        }

        [[nodiscard]] uint32_t PositionOf(uint8_t byte) const
        {
            // The lowest zero byte of front ^ byte is the first match; the
            // borrow of the test only ever marks bytes above a true zero.
            uint64_t const difference = m_front ^ (kOnes * byte);
            uint64_t const zero = (difference - kOnes) & ~difference & (kOnes << 7);
            if (zero != 0)
                return static_cast<uint32_t>(std::countr_zero(zero)) >> 3;
            // Sixteen entries at a time; the byte is always there, so the
            // padding behind the last entry is never reached.
            for (uint32_t at = kFront;; at += 16) {
                uint32_t const found = Matches(&m_entries[at], byte);
                if (found != 0)
                    return at + static_cast<uint32_t>(std::countr_zero(found));
            }
        }

        // Applies the moves for `byte` found at `position`: from two on it
        // goes to the second place, from the second to the first only when
        // the previous byte was not found in front.
        void Move(uint32_t position, uint32_t previous, uint8_t byte)
        {
            if (position > 1) {
                // The entries from the second up to the position move one up.
                uint64_t moved = ~uint64_t { 0xFFFF };
                if (position < kFront) {
                    moved &= ~uint64_t { 0 } >> (56 - 8 * position);
                } else {
                    std::memmove(&m_entries[kFront + 1], &m_entries[kFront], position - kFront);
                    m_entries[kFront] = static_cast<uint8_t>(m_front >> 56);
                }
                m_front = (m_front & ~moved & ~uint64_t { 0xFF00 }) | ((m_front << 8) & moved) | (uint64_t { byte } << 8);
            } else if (position == 1 && previous != 0) {
                m_front = (m_front & ~uint64_t { 0xFFFF }) | ((m_front & 0xFF) << 8) | ((m_front >> 8) & 0xFF);
            }
        }

    private:
        static constexpr uint32_t kFront = 8;

        // One bit per byte of the 16 at `entries` equal to `byte`.
        static uint32_t Matches(uint8_t const* entries, uint8_t byte)
        {
#if defined(__SSE2__)
            __m128i const block = _mm_loadu_si128(reinterpret_cast<__m128i const*>(entries));
            return static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(byte)))));
#else
            uint32_t found = 0;
            for (uint32_t i = 0; i < 16; ++i)
                found |= static_cast<uint32_t>(entries[i] == byte) << i;
            return found;
#endif
        }

        static constexpr uint64_t kOnes = 0x0101010101010101u;

        uint64_t m_front; // entries 0 to 7, entry 0 in the low byte
        // Entries from kFront on at their index, padded to whole blocks of 16.
        std::array<uint8_t, 256 + kFront> m_entries {};
    };

    // Undoing needs no search, and there the plain list, its first word
    // shifted in a register, takes fewer instructions than the split one.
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
    RecencyList list;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t const byte = data[i];
        uint32_t const position = list.PositionOf(byte);
        list.Move(position, previous, byte);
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
