#pragma once

#include "common/cards/flushtable.h"
#include "common/cards/highhand.h"
#include "common/cards/pokercalc.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace highhand {

namespace patterns {
    // Of this file alone, so that reading them takes no detour through the
    // library's symbol table.
    static constexpr uint8_t kPlaceOfValue[16] = { 52, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 0, 0, 0 };
    // One card in a suit's 16-bit counter.
    static constexpr uint64_t kSuitCount[4] = { 1, uint64_t { 1 } << 16, uint64_t { 1 } << 32, uint64_t { 1 } << 48 };
} // namespace patterns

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

    // Evaluates N cards not yet checked as Evaluate does with the ace high
    // and loads them into `loaded` as they are given: `sorted` receives
    // pointers into `loaded`. False, with nothing written, for a card
    // outside suits 0 to 3 and values 0 to 12, a card twice, and a hand
    // whose straight (or straight flush) is the wheel unless `aceLow` is 0
    // (`aceLow` is 0 or 13).
    template<int32_t N>
    [[gnu::always_inline]] bool Evaluate(cardarray const* cards, int32_t aceLow, cardarray* loaded, cardarray** sorted, Result& result) const;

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

    // The four places of one value.
    static void CopyPlaces(uint8_t* to, uint8_t const* from)
    {
        for (int32_t suit = 0; suit < 4; ++suit)
            to[suit] = from[suit];
    }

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
inline bool RankPatternTable::Evaluate(
    cardarray const* cards, int32_t aceLow, cardarray* loaded, cardarray** sorted, Result& result) const
{
    constexpr uint64_t kNibbleLow = 0x1111111111111111ull;
#if defined(__SSE2__)
    // Two cards a register, suit and value lanes side by side: checking and
    // loading cost a few steps for all the cards. Flipping the sign bit
    // makes the signed comparison an unsigned one, so that one comparison
    // refuses negative numbers as well.
    constexpr int32_t kPairs = (N + 1) / 2;
    constexpr int32_t kSign = INT32_MIN;
    __m128i const sign = _mm_set1_epi32(kSign);
    __m128i const limits = _mm_setr_epi32(3 ^ kSign, 12 ^ kSign, 3 ^ kSign, 12 ^ kSign);
    __m128i pairs[kPairs];
    __m128i beyond = _mm_setzero_si128();
    for (int32_t k = 0; k < kPairs; ++k) {
        auto const* at = reinterpret_cast<__m128i const*>(cards + 2 * k);
        pairs[k] = 2 * k + 1 < N ? _mm_loadu_si128(at) : _mm_loadl_epi64(at);
        beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(_mm_xor_si128(pairs[k], sign), limits));
    }
    if (_mm_movemask_epi8(beyond) != 0)
        return false;
#else
    bool usual = true;
    for (int32_t i = 0; i < N; ++i)
        usual &= (static_cast<uint32_t>(cards[i].type) <= 3u) & (static_cast<uint32_t>(cards[i].value) <= 12u);
    if (!usual)
        return false;
#endif
    // The card index at each place; only places in the set are read.
    uint8_t index[64];
    uint64_t set = 0;
    // A 16-bit counter per suit from 3 up: bit 3 of one is set by the fifth
    // card of its suit.
    uint64_t inSuit = 0x0003000300030003ull;
    for (int32_t i = 0; i < N; ++i) {
        uint32_t const place = patterns::kPlaceOfValue[cards[i].value] + static_cast<uint32_t>(cards[i].type);
        set |= uint64_t { 1 } << place;
        index[place] = static_cast<uint8_t>(i);
        inSuit += patterns::kSuitCount[cards[i].type];
    }
    uint64_t const halves = (set & 0x5555555555555555ull) + ((set >> 1) & 0x5555555555555555ull);
    uint64_t const copies = (halves & 0x3333333333333333ull) + ((halves >> 2) & 0x3333333333333333ull);
    auto const load = [&] {
#if defined(__SSE2__)
        for (int32_t k = 0; k < kPairs; ++k) {
            auto* at = reinterpret_cast<__m128i*>(loaded + 2 * k);
            if (2 * k + 1 < N)
                _mm_storeu_si128(at, pairs[k]);
            else
                _mm_storel_epi64(at, pairs[k]);
        }
#else
        std::memcpy(loaded, cards, N * sizeof *cards);
#endif
    };
    // One test for both of the rare cases.
    uint64_t const placed = (copies * kNibbleLow) >> 60;
    uint64_t const flush = inSuit & 0x0008000800080008ull;
    if ((placed != N) | (flush != 0)) {
        // Fewer places than cards: a card twice, the evaluator's.
        if (placed != N)
            return false;
        // Five of a suit: only that suit's values decide.
        int32_t const suit = __builtin_ctzll(flush) / 16;
        if (!FlushTable::Get().Evaluate(cards, N, suit, index, aceLow, loaded, sorted, result))
            return false;
        load();
        return true;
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
            uint32_t const held = static_cast<uint32_t>(set >> (value * 4)) & 15u;
            int32_t const place = value * 4 + 31 - __builtin_clz(held);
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
        // Byte by byte: a wider read of bytes just written one at a time
        // would wait for them to reach the cache.
        CopyPlaces(index + 60, index + first);
        CopyPlaces(index + 56, index + second);
    }
    load();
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
