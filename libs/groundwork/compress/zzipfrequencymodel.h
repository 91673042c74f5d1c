#pragma once

#include <cstdint>
#include <vector>

namespace zzip {

// An adaptive frequency model of the classic kind: entries stay ordered by
// falling frequency, the most frequent first, and cumulative counts fall with
// the position. All symbols start at frequency 1 in index order.
class FrequencyModel {
public:
    // `symbols` entries; each coded symbol gains `increment` (1 or 2) and all
    // frequencies are halved, rounding up, once the total reaches `limit`.
    FrequencyModel(uint32_t symbols, uint32_t increment, uint32_t limit);

    [[nodiscard]] uint32_t Size() const { return m_size; }
    [[nodiscard]] uint32_t Total() const { return m_cumulative[0]; }
    // Interval [Low, High) of the entry at `position` (1-based).
    [[nodiscard]] uint32_t Low(uint32_t position) const { return m_cumulative[position]; }
    [[nodiscard]] uint32_t High(uint32_t position) const { return m_cumulative[position - 1]; }
    [[nodiscard]] uint32_t PositionOf(uint32_t symbol) const { return m_position[symbol]; }
    [[nodiscard]] uint32_t SymbolAt(uint32_t position) const { return m_symbol[position]; }
    // The position whose interval holds the target, given `below(bound)`
    // telling whether the target is below a cumulative count; 0 when none does.
    template<typename Below> [[nodiscard]] uint32_t Find(Below below) const
    {
        if (!below(m_cumulative[0]))
            return 0;
        uint32_t position = 1;
        while (below(m_cumulative[position]))
            ++position;
        return position;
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
    // Indexed by position 0..size; position 0 is a sentinel of frequency 0.
    std::vector<uint32_t> m_frequency;
    std::vector<uint32_t> m_cumulative;
    std::vector<uint32_t> m_symbol;
    // Indexed by symbol.
    std::vector<uint32_t> m_position;
};

} // namespace zzip
