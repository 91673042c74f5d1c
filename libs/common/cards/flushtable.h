#pragma once

#include "common/cards/highhand.h"
#include "common/cards/pokercalc.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace highhand {

// What a flush is worth depends only on the values of its suit, five to
// seven of them: a table by the 13-bit mask of those values (two at bit 0,
// ace at bit 12) holds the evaluator's result on one hand of each mask and
// the values that make the hand. Built once on first use (thread-safe),
// read-only after.
class FlushTable {
public:
    static FlushTable const& Get();

    FlushTable(FlushTable const&) = delete;
    FlushTable& operator=(FlushTable const&) = delete;

    // Evaluates the N cards at the places of `set` (4 * value + suit, the
    // ace at value 13, no place twice) of which five or more are of `suit`:
    // `sorted` receives pointers into `loaded`, where `index` finds the card
    // at each place. Places 0 to 3 of `index` are the caller's scratch: one
    // of them may be written. False, with nothing else written, for a
    // straight flush that is the wheel unless `aceLow` is 0.
    template<int32_t N>
    [[gnu::always_inline]] bool Evaluate(uint64_t set, int32_t suit, uint8_t* index, int32_t aceLow, cardarray* loaded,
        cardarray** sorted, Result& result) const;

    // The memory the table holds, in bytes.
    [[nodiscard]] size_t Bytes() const { return m_entries.size() * sizeof(Entry); }

private:
    struct Entry {
        uint32_t main;
        uint16_t hand; // values of the hand, as the index
        uint8_t category;
        uint8_t wheel; // a straight flush that only counts with the ace low
    };

    FlushTable();

    // The values held in `suit`, two at bit 0 to the ace at bit 12: every
    // fourth place gathered four at a time within each 16-bit quarter, then
    // the quarters side by side.
    static uint32_t ValuesOfSuit(uint64_t set, int32_t suit)
    {
        uint64_t spread = (set >> suit) & 0x0011111111111110ull;
        spread |= spread >> 3;
        spread |= spread >> 6;
        uint64_t gathered = spread & 0x000F000F000F000Full;
        gathered |= gathered >> 12;
        gathered |= gathered >> 24;
        return static_cast<uint32_t>(gathered >> 1) & 0x1FFFu;
    }

    std::vector<Entry> m_entries;
};

template<int32_t N>
inline bool FlushTable::Evaluate(uint64_t set, int32_t suit, uint8_t* index, int32_t aceLow, cardarray* loaded,
    cardarray** sorted, Result& result) const
{
    static_assert(N >= 5 && N <= 7);
    Entry const& entry = m_entries[ValuesOfSuit(set, suit)];
    if (entry.wheel && aceLow != 0)
        return false;
    // The hand by value from the top down. The wheel's ace goes last, as
    // value 0: its card is found at place `suit` as well.
    bool const wheel = entry.hand == 0x100Fu;
    index[suit] = index[4 * CPokerCalc::kAceHigh + suit];
    uint32_t values = wheel ? (entry.hand & 0xFFFu) << 1 | 1u : uint32_t { entry.hand } << 1;
    uint64_t handPlaces = uint64_t { wheel } << (4 * CPokerCalc::kAceHigh + suit);
    for (int32_t k = 0; k < 5; ++k) {
        uint32_t const value = 31u - static_cast<uint32_t>(__builtin_clz(values));
        values ^= 1u << value;
        uint32_t const place = 4 * value + static_cast<uint32_t>(suit);
        handPlaces |= uint64_t { 1 } << place;
        sorted[k] = loaded + index[place];
    }
    // The rest, one or two cards, by suit, then value.
    uint64_t const rest = set & ~handPlaces;
    if constexpr (N > 5) {
        uint32_t high = 63u - static_cast<uint32_t>(__builtin_clzll(rest));
        if constexpr (N > 6) {
            uint32_t low = static_cast<uint32_t>(__builtin_ctzll(rest));
            auto const bySuit = [](uint32_t place) { return (place & 3u) << 4 | place >> 2; };
            if (bySuit(low) > bySuit(high))
                std::swap(low, high);
            sorted[6] = loaded + index[low];
        }
        sorted[5] = loaded + index[high];
    }
    result.category = entry.category;
    result.main = entry.main;
    result.kicker = 0;
    return true;
}

} // namespace highhand
