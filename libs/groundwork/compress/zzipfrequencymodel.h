#pragma once

#include <cstdint>
#include <vector>

namespace zzip {

// An adaptive frequency model of the classic kind: entries stay ordered by
// falling frequency, the most frequent first, and cumulative counts fall with
// the position. All symbols start at frequency 1 in index order.
//
// Only the frequencies are kept: the entries a coder looks for are mostly
// the first few, so summing down to them costs less than keeping every
// cumulative count up to date.
class FrequencyModel {
public:
    // `symbols` entries; each coded symbol gains `increment` (1 or 2) and all
    // frequencies are halved, rounding up, once the total reaches `limit`.
    FrequencyModel(uint32_t symbols, uint32_t increment, uint32_t limit);

    [[nodiscard]] uint32_t Size() const { return m_size; }
    [[nodiscard]] uint32_t Total() const { return m_total; }
    // Interval [low, high) of the entry at `position` (1-based).
    void Interval(uint32_t position, uint32_t& low, uint32_t& high) const
    {
        high = m_total;
        for (uint32_t p = 1; p < position; ++p)
            high -= m_frequency[p];
        low = high - m_frequency[position];
    }
    [[nodiscard]] uint32_t PositionOf(uint32_t symbol) const { return m_position[symbol]; }
    [[nodiscard]] uint32_t SymbolAt(uint32_t position) const { return m_symbol[position]; }
    // The position whose interval [low, high) holds `target`, a cumulative
    // count; 0 when none does (target >= total).
    [[nodiscard]] uint32_t Find(uint32_t target, uint32_t& low, uint32_t& high) const
    {
        if (target >= m_total)
            return 0;
        uint32_t const* frequency = m_frequency.data();
        uint32_t position = 1;
        high = m_total;
        for (;;) {
            low = high - frequency[position];
            if (target >= low)
                return position;
            high = low;
            ++position;
        }
    }

    // Counts the entry at `position` once more.
    void Update(uint32_t position);

private:
    // Raises the entry at `position` by one, moving it ahead of the entries
    // of equal frequency; returns its new position.
    uint32_t Raise(uint32_t position);

    uint32_t m_size;
    uint32_t m_increment;
    uint32_t m_limit;
    uint32_t m_total;
    // Indexed by position 0..size; position 0 is a sentinel of frequency 0.
    std::vector<uint32_t> m_frequency;
    std::vector<uint32_t> m_symbol;
    // Indexed by symbol.
    std::vector<uint32_t> m_position;
};

} // namespace zzip
