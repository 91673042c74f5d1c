#pragma once

#include "common/cards/flushtable.h"
#include "common/cards/highhand.h"
#include "common/cards/pokercalc.h"

#include <array>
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
    // library's symbol table. Cards go by 4 * value + suit as given (the ace
    // at 0); their places in the card set have the ace at 13.
    static constexpr std::array<uint8_t, 52> kPlaceOfCard = [] {
        std::array<uint8_t, 52> places {};
        for (size_t card = 0; card < places.size(); ++card)
            places[card] = static_cast<uint8_t>(card < 4 ? card + 52 : card);
        return places;
    }();
    // The tally of a hand, one word added up card by card: a 4-bit counter
    // per suit in the low 16 bits, from 3 up, so that the fifth card of a
    // suit sets the counter's top bit; above them the copies of each value
    // (two 1 to ace 13) in 3 bits each, which seven cards never overflow.
    // The copies alone are the key of the hand's pattern.
    static constexpr int32_t kCopiesShift = 16;
    static constexpr uint64_t kSuitsStart = 0x3333;
    static constexpr uint64_t kFifthOfSuit = 0x8888;
    constexpr uint64_t CopyOf(int32_t value) { return uint64_t { 1 } << (kCopiesShift + 3 * (value - 1)); }
    // A card's share of the tally.
    static constexpr std::array<uint64_t, 52> kTallyOfCard = [] {
        std::array<uint64_t, 52> tally {};
        for (int32_t card = 0; card < 52; ++card)
            tally[static_cast<size_t>(card)] = CopyOf(card < 4 ? 13 : card / 4) | uint64_t { 1 } << (4 * (card % 4));
        return tally;
    }();
} // namespace patterns

// Without a flush, what a hand is worth depends only on how many copies of
// each value it holds. This table holds, for every such pattern of N cards
// (5 to 7), the result of the evaluator on one hand of that pattern and
// where its cards go in the hand order, so that the usual hand costs one
// look-up instead of an evaluation. Where the cards go depends only on the
// pattern too: sorted by place, highest first, the cards of one pattern
// always stand in the same places, from which the hand order takes them in
// an order of the pattern. A perfect hash (hash and displace) of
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
    // pointers into `loaded`. False for a card outside suits 0 to 3 and
    // values 0 to 12 and a hand whose straight (or straight flush) is the
    // wheel unless `aceLow` is 0 (`aceLow` is 0 or 13), with nothing
    // written; false as well for a card given twice, perhaps after writing
    // `loaded`, which the caller then loads and evaluates again.
    template<int32_t N>
    [[gnu::always_inline]] bool Evaluate(
        cardarray const* cards, int32_t aceLow, cardarray* loaded, cardarray** sorted, Result& result) const;

    // The memory the table holds, in bytes.
    [[nodiscard]] size_t Bytes() const
    {
        return m_entries.size() * sizeof(Entry) + m_displacements.size() * sizeof(uint16_t) + sizeof(m_orders)
            + sizeof(m_values);
    }
    // The number of patterns.
    [[nodiscard]] size_t Patterns() const { return m_patterns; }
    // The number of patterns left to the evaluator.
    [[nodiscard]] size_t Referred() const { return m_referred; }

private:
    // An entry in 32 bits, so that the table stays small enough for the
    // caches: the kicker value without its bit 0 (which no kicker holds),
    // the number of the pattern's main value and category, and the number
    // of its order.
    using Entry = uint32_t;
    static constexpr int32_t kValueShift = 13;
    static constexpr int32_t kOrderShift = 25;
    static constexpr Entry kKickerMask = 0x1FFF;
    static constexpr uint32_t kValueNumbers = 1024;
    static constexpr uint32_t kOrders = 128;
    // The last numbers: the orders of straights that count only with the
    // ace low (the wheel), and last of all, a pattern left to the evaluator.
    static constexpr uint32_t kReferOrder = kOrders - 1;
    static constexpr uint32_t kFirstWheelOrder = kOrders - 32;
    struct Value {
        uint32_t main;
        int32_t category;
    };

    // The highest place of a set that is not empty. GCC turns 63 - clz into
    // a bit scan, a flip and a subtraction; its scan built-in is the one
    // instruction.
    // Wide, so that indexing with it takes no extension first.
    static uint64_t TopPlace(uint64_t set)
    {
#if defined(__x86_64__) && !defined(__clang__)
        return static_cast<uint64_t>(__builtin_ia32_bsrdi(static_cast<long long>(set)));
#else
        return static_cast<uint64_t>(63 - __builtin_clzll(set));
#endif
    }

    // The lowest place of a set that is not empty, wide as TopPlace. The
    // scan built-in gives an int, which GCC widens with one more
    // instruction; "rep bsf" is the scan on any x86-64 and runs as the
    // faster count of trailing zeros where there is one.
    static uint64_t LowPlace(uint64_t set)
    {
#if defined(__x86_64__) && !defined(__clang__)
        uint64_t place;
        asm("rep bsf %1, %0" : "=r"(place) : "r"(set) : "cc");
        return place;
#else
        return static_cast<uint64_t>(__builtin_ctzll(set));
#endif
    }

    // The table's shape and hash for N cards are constants of the code, so
    // that the look-up loads nothing before the displacement.
    static constexpr int32_t kBucketSlotBits = 3; // eight slots a bucket
    static constexpr int32_t PatternCount(int32_t cards)
    {
        // Ways to give 0 to 4 copies to each of 13 values, `cards` in all.
        std::array<int32_t, CPokerCalc::kMaxHighCards + 1> ways {};
        ways[0] = 1;
        for (int32_t value = 0; value < 13; ++value) {
            std::array<int32_t, CPokerCalc::kMaxHighCards + 1> next {};
            for (int32_t held = 0; held <= CPokerCalc::kMaxHighCards; ++held)
                for (int32_t copies = 0; copies <= 4 && held + copies <= CPokerCalc::kMaxHighCards; ++copies)
                    next[static_cast<size_t>(held + copies)] += ways[static_cast<size_t>(held)];
            ways = next;
        }
        return ways[static_cast<size_t>(cards)];
    }
    // A fifth of the slots stays free.
    static constexpr int32_t SlotBits(int32_t cards)
    {
        int32_t bits = 1;
        while ((int64_t { 1 } << bits) * 4 < int64_t { PatternCount(cards) } * 5)
            ++bits;
        return bits;
    }
    static constexpr uint64_t Multiplier(uint64_t seed)
    {
        uint64_t z = 0x9E3779B97F4A7C15ull * (seed + 1);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return (z ^ (z >> 31)) | 1u;
    }
    // The first seed that places every size (seeds 0 to 9 leave some size's
    // buckets unplaced); the tests see that it still does.
    static constexpr uint64_t MultiplierFor(int32_t /*cards*/) { return Multiplier(10); }

    explicit RankPatternTable(int32_t cards);
    bool Place(std::vector<uint64_t> const& keys, std::vector<Entry> const& entries, int32_t cards);
    template<int32_t N> [[nodiscard]] Entry Find(uint64_t copies) const
    {
        constexpr int32_t kSlotBits = SlotBits(N);
        constexpr uint32_t kSlotMask = (uint32_t { 1 } << kSlotBits) - 1;
        uint64_t const hash = copies * MultiplierFor(N);
        uint32_t const slot
            = (static_cast<uint32_t>(hash >> 32) ^ m_displacements[hash >> (64 - kSlotBits + kBucketSlotBits)])
            & kSlotMask;
        return m_entries[slot];
    }

    size_t m_patterns { 0 };
    size_t m_referred { 0 };
    std::vector<uint16_t> m_displacements;
    std::vector<Entry> m_entries;
    // For each order number, the place rank of the card at each position of
    // the hand order. In the object, so that reaching it takes no pointer.
    std::array<std::array<uint8_t, 8>, kOrders> m_orders {};
    std::array<Value, kValueNumbers> m_values {};
};

// Places in the card set are 4 * value + suit with the ace at value 13, as
// the quick evaluator has them; the free places from 56 take the cards moved
// above all others, so that the set's bit order is the hand order.
template<int32_t N>
inline bool RankPatternTable::Evaluate(
    cardarray const* cards, int32_t aceLow, cardarray* loaded, cardarray** sorted, Result& result) const
{
#if defined(__SSE2__)
    // Two cards a register, suit and value lanes side by side: checking and
    // loading cost a few steps for all the cards. Packed to 16 bits with
    // saturation, a number outside 0-32767 stays outside; as unsigned,
    // negative numbers are above every limit.
    constexpr int32_t kPairs = (N + 1) / 2;
    __m128i const limits = _mm_setr_epi16(3, 12, 3, 12, 3, 12, 3, 12);
    __m128i pairs[kPairs];
    for (int32_t k = 0; k < kPairs; ++k) {
        auto const* at = reinterpret_cast<__m128i const*>(cards + 2 * k);
        pairs[k] = 2 * k + 1 < N ? _mm_loadu_si128(at) : _mm_loadl_epi64(at);
    }
    __m128i const low = _mm_packs_epi32(pairs[0], pairs[1]);
    __m128i const high = _mm_packs_epi32(pairs[2], pairs[kPairs - 1]);
    __m128i const beyond = _mm_or_si128(_mm_subs_epu16(low, limits), _mm_subs_epu16(high, limits));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF)
        return false;
#else
    bool usual = true;
    for (int32_t i = 0; i < N; ++i)
        usual &= (static_cast<uint32_t>(cards[i].type) <= 3u) & (static_cast<uint32_t>(cards[i].value) <= 12u);
    if (!usual)
        return false;
#endif
    // The card index at each place; only places in the set and the free
    // places cleared below are read.
    uint8_t index[64];
    uint64_t set = 0;
    // Copies and suits counted per card rather than from the set: the
    // look-up need not wait for the set.
    uint64_t tally = patterns::kSuitsStart;
    for (int32_t i = 0; i < N; ++i) {
        auto const card = static_cast<uint32_t>(cards[i].value * 4 + cards[i].type);
        uint32_t const place = patterns::kPlaceOfCard[card];
        set |= uint64_t { 1 } << place;
        index[place] = static_cast<uint8_t>(i);
        tally += patterns::kTallyOfCard[card];
    }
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
    // Looked up before the flush test, which most hands pass, so that the
    // look-up starts as early as it can.
    Entry const entry = Find<N>(tally >> patterns::kCopiesShift);
    // The cards by place, highest first, while the look-up is under way:
    // once the entry is there, the hand order only takes them in the
    // pattern's order. What waits for the entry is most of the time an
    // evaluation takes, so as little as can waits for it. Walked from both
    // ends at once, the upper half with bit scans down and the lower with
    // scans up, so that the steps make two short chains rather than one long
    // one; a step is one bit scan and one bit clear. Places 0 to 3 and 61 to
    // 63, which no card has, make a floor under the walk down and a ceiling
    // over the walk up, as many places as either walk takes, so that neither
    // scans an empty word however few places the cards hold; the free places
    // read as card 0. A card given twice leaves places missing: then the
    // lowest place reached going down is not above the highest reached going
    // up.
    std::memset(index, 0, 4);
    std::memset(index + 56, 0, 8);
    constexpr int32_t kDown = (N + 1) / 2;
    constexpr uint64_t kFloor = 15;
    constexpr uint64_t kCeiling = uint64_t { 7 } << 61;
    static_assert(kDown <= 4 && N - kDown <= 3);
    cardarray* byPlace[N];
    uint64_t down = set | kFloor;
    uint64_t up = set | kCeiling;
    uint64_t lowestDown = 0;
    uint64_t highestUp = 0;
    for (int32_t i = 0; i < kDown; ++i) {
        lowestDown = TopPlace(down);
        byPlace[i] = loaded + index[lowestDown];
        down ^= uint64_t { 1 } << lowestDown;
    }
    for (int32_t i = N - 1; i >= kDown; --i) {
        highestUp = LowPlace(up);
        byPlace[i] = loaded + index[highestUp];
        up &= up - 1;
    }
    uint64_t const flush = tally & patterns::kFifthOfSuit;
    if (flush != 0) {
        // Counted per card, a card given twice counts twice: the walk finds
        // fewer places than cards, and the evaluator takes the hand.
        if (lowestDown <= highestUp)
            return false;
        // Five of a suit: only that suit's values decide.
        int32_t const suit = __builtin_ctzll(flush) / 4;
        if (!FlushTable::Get().template Evaluate<N>(set, suit, index, aceLow, loaded, sorted, result))
            return false;
        load();
        return true;
    }
    // One test for both rare kinds: a pattern left to the evaluator, and a
    // wheel without the ace low.
    uint32_t const order = entry >> kOrderShift;
    if (order >= kFirstWheelOrder && (order == kReferOrder || aceLow != 0))
        return false;
    load();
    if (lowestDown <= highestUp)
        return false;
    uint8_t const* const rank = m_orders[order].data();
    for (int32_t i = 0; i < N; ++i)
        sorted[i] = byPlace[rank[i]];
    Value const& value = m_values[(entry >> kValueShift) & (kValueNumbers - 1)];
    result.category = value.category;
    result.main = value.main;
    result.kicker = (entry & kKickerMask) << 1;
    return true;
}

} // namespace highhand
