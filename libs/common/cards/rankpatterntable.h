#pragma once

#include "common/cards/flushtable.h"
#include "common/cards/highhand.h"
#include "common/cards/pokercalc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace highhand {

// Without a flush, what a hand is worth depends only on how many copies of
// each value it holds. This table holds, for every such pattern of N cards
// (5 to 7), the result of the evaluator on one hand of that pattern and
// where its cards go in the hand order, so that the usual hand costs one
// look-up instead of an evaluation. A perfect hash (hash and displace) of
// the copies word finds the pattern's entry without comparing keys. Flushes
// go to the FlushTable.
//
// Built once, on first use of each size (thread-safe), and read-only after:
// the values are the evaluator's own by construction.
class RankPatternTable {
public:
    // The table of N-card patterns.
    template<int32_t N> static RankPatternTable const& For()
    {
        static_assert(N >= 5 && N <= CPokerCalc::kMaxHighCards);
        static RankPatternTable const table(N);
        return table;
    }

    RankPatternTable(RankPatternTable const&) = delete;
    RankPatternTable& operator=(RankPatternTable const&) = delete;

    // Evaluates N cards already checked (values 0 to 12 with the ace 0,
    // suits 0 to 3) as Evaluate does with the ace high: `sorted` receives
    // pointers into `loaded`, where the caller keeps the same N cards in
    // the same order. False, with nothing written, for a card twice and a
    // hand whose straight (or straight flush) is the wheel unless `aceLow`
    // is 0 (`aceLow` is 0 or 13).
    template<int32_t N>
    bool Evaluate(cardarray const* cards, int32_t aceLow, cardarray* loaded, cardarray** sorted, Result& result) const;

    // The memory the table holds, in bytes.
    [[nodiscard]] size_t Bytes() const
    {
        return m_entries.size() * sizeof(Entry) + m_displacements.size() * sizeof(uint16_t);
    }
    // The number of patterns.
    [[nodiscard]] size_t Patterns() const { return m_patterns; }

private:
    struct Entry {
        uint32_t main;
        uint16_t kicker;
        uint8_t shape; // category and the flags below
        uint8_t ranks; // leading value, second value << 4; a straight's top
    };
    static constexpr uint8_t kCategoryMask = 0x0F;
    static constexpr uint8_t kSecondThree = 0x10; // the second value's lowest suit stays out
    static constexpr uint8_t kStraight = 0x20;
    static constexpr uint8_t kWheel = 0x40; // the straight only counts with the ace low
    static constexpr uint8_t kRefer = 0x80; // left to the evaluator
    static constexpr uint8_t kPlaceOfValue[16] = { 52, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 0, 0, 0 };

    explicit RankPatternTable(int32_t cards);
    bool Place(std::vector<uint64_t> const& keys, std::vector<Entry> const& entries, uint64_t multiplier);
    [[nodiscard]] Entry const& Find(uint64_t copies) const
    {
        uint64_t const hash = copies * m_multiplier;
        uint32_t const slot
            = (static_cast<uint32_t>(hash >> 32) ^ m_displacements[hash >> m_bucketShift]) & m_slotMask;
        return m_entries[slot];
    }

    uint64_t m_multiplier { 0 };
    int32_t m_bucketShift { 0 };
    uint32_t m_slotMask { 0 };
    size_t m_patterns { 0 };
    std::vector<uint16_t> m_displacements;
    std::vector<Entry> m_entries;
};

// Places in the card set are 4 * value + suit with the ace at value 13, as
// the quick evaluator has them; the free places from 56 take the cards moved
// above all others, so that the set's bit order is the hand order.
template<int32_t N>
bool RankPatternTable::Evaluate(
    cardarray const* cards, int32_t aceLow, cardarray* loaded, cardarray** sorted, Result& result) const
{
    constexpr uint64_t kNibbleLow = 0x1111111111111111ull;
    // The card index at each place; only places in the set are read.
    uint8_t index[64];
    uint64_t set = 0;
    for (int32_t i = 0; i < N; ++i) {
        uint32_t const place = kPlaceOfValue[static_cast<uint32_t>(cards[i].value) & 15u]
            + static_cast<uint32_t>(cards[i].type);
        set |= uint64_t { 1 } << place;
        index[place] = static_cast<uint8_t>(i);
    }
    uint64_t const halves = (set & 0x5555555555555555ull) + ((set >> 1) & 0x5555555555555555ull);
    uint64_t const copies = (halves & 0x3333333333333333ull) + ((halves >> 2) & 0x3333333333333333ull);
    auto const suitCount = [set](int32_t suit) { return (((set >> suit) & kNibbleLow) * kNibbleLow) >> 60; };
    // Fewer places than cards: a card twice.
    if (((copies * kNibbleLow) >> 60) != N)
        return false;
    uint64_t const inSuit[4] = { suitCount(0), suitCount(1), suitCount(2), suitCount(3) };
    // Five of a suit (adding 3 sets bit 3): a flush, which only that suit's
    // values decide.
    if (((inSuit[0] + 3) | (inSuit[1] + 3) | (inSuit[2] + 3) | (inSuit[3] + 3)) & 8) {
        int32_t const suit = (inSuit[1] >= 5) + 2 * (inSuit[2] >= 5) + 3 * (inSuit[3] >= 5);
        return FlushTable::Get().Evaluate(cards, N, suit, index, aceLow, loaded, sorted, result);
    }
    Entry const entry = Find(copies);
    if (entry.shape & (kRefer | (aceLow != 0 ? kWheel : 0)))
        return false;

    uint64_t rest = set;
    uint64_t moved = 0;
    if (entry.shape & kStraight) {
        // The highest suit of each value, from the top down, the wheel's
        // ace last.
        int32_t const top = entry.ranks;
        for (int32_t k = 0; k < 5; ++k) {
            int32_t const value = top - k == 0 ? CPokerCalc::kAceHigh : top - k;
            uint32_t const suits = static_cast<uint32_t>(set >> (value * 4)) & 15u;
            int32_t const place = value * 4 + 31 - __builtin_clz(suits);
            rest &= ~(uint64_t { 1 } << place);
            index[63 - k] = index[place];
        }
        moved = uint64_t { 0x1F } << 59;
    } else {
        // No pattern has a second value without cards, so value 0 (no
        // second) moves nothing.
        int32_t const first = (entry.ranks & 15) * 4;
        int32_t const second = (entry.ranks >> 4) * 4;
        uint64_t const firstCards = (set >> first) & 15u;
        uint64_t secondCards = (set >> second) & 15u;
        if (entry.shape & kSecondThree)
            secondCards &= secondCards - 1;
        rest &= ~(firstCards << first) & ~(secondCards << second);
        moved = firstCards << 60 | secondCards << 56;
        std::memcpy(index + 60, index + first, 4);
        std::memcpy(index + 56, index + second, 4);
    }
    uint64_t ordered = rest | moved;
    for (int32_t i = N - 1; i >= 0; --i) {
        sorted[i] = loaded + index[static_cast<uint32_t>(__builtin_ctzll(ordered))];
        ordered &= ordered - 1;
    }
    result.category = entry.shape & kCategoryMask;
    result.main = entry.main;
    result.kicker = entry.kicker;
    return true;
}

} // namespace highhand
