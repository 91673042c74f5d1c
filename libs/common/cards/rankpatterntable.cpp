#include "common/cards/rankpatterntable.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>
#include <utility>

static ox::log::Log const log("game.general.pokercalc");

namespace highhand {

namespace {

    constexpr int32_t kSuits = 4;
    constexpr int32_t kValues = 13; // two (1) to ace (13)

    // Copies of each value, index 1 to 13.
    using Pattern = std::array<int32_t, kValues + 1>;

    // Every way to hold `left` more cards in values `value` and above.
    template<typename Visit> void EachPattern(Pattern& pattern, int32_t value, int32_t left, Visit const& visit)
    {
        if (value > kValues) {
            if (left == 0)
                visit(pattern);
            return;
        }
        for (int32_t copies = 0; copies <= std::min(left, kSuits); ++copies) {
            pattern[static_cast<size_t>(value)] = copies;
            EachPattern(pattern, value + 1, left - copies, visit);
        }
        pattern[static_cast<size_t>(value)] = 0;
    }

    // A hand of the pattern without a flush: each value's copies go to the
    // suits holding the fewest cards so far, which keeps every suit at two
    // or fewer of seven.
    int32_t Deal(Pattern const& pattern, cardarray* cards)
    {
        int32_t held[kSuits] {};
        int32_t n = 0;
        for (int32_t value = 1; value <= kValues; ++value) {
            bool used[kSuits] {};
            for (int32_t copy = 0; copy < pattern[static_cast<size_t>(value)]; ++copy) {
                int32_t suit = -1;
                for (int32_t s = 0; s < kSuits; ++s)
                    if (!used[s] && (suit < 0 || held[s] < held[suit]))
                        suit = s;
                used[suit] = true;
                ++held[suit];
                cards[n++] = { suit, value };
            }
        }
        return n;
    }

    // The key the hand's tally gives.
    uint64_t CopiesWord(Pattern const& pattern)
    {
        uint64_t word = 0;
        for (int32_t value = 1; value <= kValues; ++value)
            word += static_cast<uint64_t>(pattern[static_cast<size_t>(value)]) * patterns::CopyOf(value);
        return word >> patterns::kCopiesShift;
    }

    // Numbers keys as they come, from `first` up to `end`, the same key
    // the same number; `end` once every number is taken.
    class Numbering {
    public:
        Numbering(uint32_t first, uint32_t end)
            : m_next(first)
            , m_end(end)
        {
        }

        // The key's number, and whether it was given now.
        std::pair<uint32_t, bool> Number(uint64_t key)
        {
            auto const known = m_numbers.find(key);
            if (known != m_numbers.end())
                return { known->second, false };
            if (m_next == m_end)
                return { m_end, false };
            m_numbers.emplace(key, m_next);
            return { m_next++, true };
        }
        [[nodiscard]] uint32_t End() const { return m_end; }

    private:
        std::unordered_map<uint64_t, uint32_t> m_numbers;
        uint32_t m_next;
        uint32_t m_end;
    };

} // namespace

RankPatternTable::RankPatternTable(int32_t cards)
{
    // Orders and values are numbered as they come, the usual orders from 0
    // up and those of the wheel from kFirstWheelOrder up.
    Numbering usualOrders(0, kFirstWheelOrder);
    Numbering wheelOrders(kFirstWheelOrder, kReferOrder);
    auto const orderNumber = [&](std::array<uint8_t, 8> const& order, bool wheel) {
        static_assert(CPokerCalc::kMaxHighCards < 8);
        uint64_t key = 0;
        for (size_t i = 0; i < CPokerCalc::kMaxHighCards; ++i)
            key |= uint64_t { order[i] } << (8 * i);
        Numbering& numbering = wheel ? wheelOrders : usualOrders;
        auto const [number, added] = numbering.Number(key);
        if (number == numbering.End())
            return kReferOrder;
        if (added)
            m_orders[number] = order;
        return number;
    };
    Numbering values(0, kValueNumbers);
    auto const valueNumber = [&](Result const& result) {
        auto const [number, added]
            = values.Number(uint64_t { result.main } << 32 | static_cast<uint32_t>(result.category));
        if (added && number != kValueNumbers)
            m_values[number] = { result.main, result.category };
        return number;
    };
    std::vector<uint64_t> keys;
    std::vector<Entry> entries;
    Pattern pattern {};
    EachPattern(pattern, 1, cards, [&](Pattern const& each) {
        cardarray hand[CPokerCalc::kMaxHighCards];
        int32_t const n = Deal(each, hand);
        cardarray* in[CPokerCalc::kMaxHighCards] {};
        for (int32_t i = 0; i < n; ++i)
            in[i] = &hand[i];
        // Where each card of the hand order stands among the cards sorted
        // by place (value, then suit, highest first): behind as many cards
        // as have higher places.
        auto const orderOf = [&](cardarray* const* sorted) {
            auto const place = [&](cardarray const& card) { return card.value * 4 + card.type; };
            std::array<uint8_t, 8> order {};
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j)
                    order[static_cast<size_t>(i)] += place(hand[j]) > place(*sorted[i]) ? 1 : 0;
            return order;
        };
        cardarray* out[CPokerCalc::kMaxHighCards];
        Result const low = highhand::Evaluate(in, n, 0, out);
        std::array<uint8_t, 8> const order = orderOf(out);
        Result const high = highhand::Evaluate(in, n, CPokerCalc::kAceHigh, out);
        // Whatever differs with the ace high counts only with the ace low.
        bool const wheel = low.main != high.main || low.kicker != high.kicker || low.category != high.category
            || orderOf(out) != order;
        uint32_t const value = valueNumber(low);
        uint32_t const orderAt = orderNumber(order, wheel);
        Entry entry = low.kicker >> 1 | value << kValueShift | orderAt << kOrderShift;
        // Whatever the entry cannot give exactly goes to the evaluator.
        if ((low.kicker & 1u) != 0 || (low.kicker >> 1) > kKickerMask || value == kValueNumbers
            || orderAt == kReferOrder) {
            entry = kReferOrder << kOrderShift;
            ++m_referred;
        }
        keys.push_back(CopiesWord(each));
        entries.push_back(entry);
    });
    m_patterns = keys.size();
    if (!Place(keys, entries, cards)) {
        // Never seen: the fixed multiplier places every size, which the
        // tests check. Every hand then goes to the evaluator.
        m_referred = m_patterns;
        log.Error("RankPatternTable::RankPatternTable: No hash places the %d-card patterns", cards);
        m_displacements.assign(size_t { 1 } << (SlotBits(cards) - kBucketSlotBits), 0);
        m_entries.assign(size_t { 1 } << SlotBits(cards), kReferOrder << kOrderShift);
    }
}

// Hash and displace: the patterns fall into buckets by the hash's top bits;
// the fullest buckets first, each gets the first displacement that sends all
// of its patterns to free slots. False when two patterns of one bucket share
// their slot bits, which no displacement separates.
bool RankPatternTable::Place(std::vector<uint64_t> const& keys, std::vector<Entry> const& entries, int32_t cards)
{
    uint64_t const multiplier = MultiplierFor(cards);
    int32_t const slotBits = SlotBits(cards);
    // Eight slots a bucket keep the displacements (16 KiB for seven cards)
    // in the first-level cache beside the entries they lead to; the look-up
    // waits on both. With sixteen, no displacement places some bucket of
    // the five-card patterns.
    int32_t const bucketBits = slotBits - kBucketSlotBits;
    uint32_t const slotMask = (1u << slotBits) - 1;
    std::vector<std::vector<size_t>> buckets(size_t { 1 } << bucketBits);
    for (size_t k = 0; k < keys.size(); ++k)
        buckets[(keys[k] * multiplier) >> (64 - bucketBits)].push_back(k);
    std::vector<size_t> order(buckets.size());
    std::iota(order.begin(), order.end(), size_t { 0 });
    std::stable_sort(
        order.begin(), order.end(), [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });

    std::vector<uint16_t> displacements(buckets.size(), 0);
    std::vector<Entry> slots(size_t { slotMask } + 1, kReferOrder << kOrderShift);
    std::vector<bool> taken(slots.size(), false);
    std::vector<uint32_t> low;
    for (size_t b : order) {
        if (buckets[b].empty())
            break;
        low.clear();
        for (size_t k : buckets[b])
            low.push_back(static_cast<uint32_t>((keys[k] * multiplier) >> 32) & slotMask);
        std::vector<uint32_t> sorted = low;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return false;
        uint32_t d = 0;
        for (; d <= slotMask; ++d)
            if (std::none_of(low.begin(), low.end(), [&](uint32_t slot) { return taken[slot ^ d]; }))
                break;
        if (d > slotMask)
            return false;
        displacements[b] = static_cast<uint16_t>(d);
        for (size_t i = 0; i < low.size(); ++i) {
            taken[low[i] ^ d] = true;
            slots[low[i] ^ d] = entries[buckets[b][i]];
        }
    }
    m_displacements = std::move(displacements);
    m_entries = std::move(slots);
    return true;
}

} // namespace highhand
