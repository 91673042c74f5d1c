#pragma once

#include "common/cards/highhand.h"
#include "common/cards/pokercalc.h"

#include <cstddef>
#include <cstdint>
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

    // Evaluates `n` cards already checked (values 0 to 12 with the ace 0,
    // suits 0 to 3, no card twice) of which five or more are of `suit`, as
    // Evaluate does with the ace high: `sorted` receives pointers into
    // `loaded`, where the caller keeps the same cards in the same order;
    // `index` gives the card at each place 4 * value + suit (the ace at
    // value 13). False, with nothing written, for a straight flush that is
    // the wheel unless `aceLow` is 0.
    bool Evaluate(cardarray const* cards, int32_t n, int32_t suit, uint8_t const* index, int32_t aceLow,
        cardarray* loaded, cardarray** sorted, Result& result) const;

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

    std::vector<Entry> m_entries;
};

} // namespace highhand
