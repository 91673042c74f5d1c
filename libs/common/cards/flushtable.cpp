#include "common/cards/flushtable.h"

namespace highhand {

namespace {

    constexpr int32_t kMasks = 1 << 13;

    // The value of a card with the ace high, 1 to 13.
    int32_t HighValue(cardarray const& card) { return card.value == 0 ? CPokerCalc::kAceHigh : card.value; }

} // namespace

FlushTable const& FlushTable::Get()
{
    static FlushTable const table;
    return table;
}

FlushTable::FlushTable()
    : m_entries(kMasks, Entry {})
{
    for (uint32_t mask = 0; mask < kMasks; ++mask) {
        int32_t const n = __builtin_popcount(mask);
        if (n < 5 || n > CPokerCalc::kMaxHighCards)
            continue;
        cardarray hand[CPokerCalc::kMaxHighCards];
        cardarray* in[CPokerCalc::kMaxHighCards];
        int32_t k = 0;
        for (int32_t value = 1; value <= CPokerCalc::kAceHigh; ++value) {
            if (mask & (1u << (value - 1))) {
                hand[k] = { 0, value };
                in[k] = &hand[k];
                ++k;
            }
        }
        cardarray* out[CPokerCalc::kMaxHighCards];
        Result const high = highhand::Evaluate(in, n, CPokerCalc::kAceHigh, out);
        Result const low = highhand::Evaluate(in, n, 0, out);
        Entry& entry = m_entries[mask];
        entry.main = low.main;
        entry.category = static_cast<uint8_t>(low.category);
        entry.wheel = high.main != low.main || high.category != low.category;
        for (int32_t i = 0; i < 5; ++i)
            entry.hand = static_cast<uint16_t>(entry.hand | 1u << (out[i]->value - 1));
    }
}

bool FlushTable::Evaluate(cardarray const* cards, int32_t n, int32_t suit, uint8_t const* index, int32_t aceLow,
    cardarray* loaded, cardarray** sorted, Result& result) const
{
    uint32_t mask = 0;
    for (int32_t i = 0; i < n; ++i)
        if (cards[i].type == suit)
            mask |= 1u << (HighValue(cards[i]) - 1);
    Entry const& entry = m_entries[mask];
    if (entry.wheel && aceLow != 0)
        return false;
    // The hand by value, the wheel's ace last; the rest by suit, then value.
    uint32_t hand = entry.hand;
    bool const wheel = hand == 0x100Fu;
    if (wheel)
        hand &= 0xFFFu;
    int32_t k = 0;
    while (hand) {
        int32_t const value = 32 - __builtin_clz(hand);
        hand &= ~(1u << (value - 1));
        sorted[k++] = loaded + index[4 * value + suit];
    }
    if (wheel)
        sorted[k++] = loaded + index[4 * CPokerCalc::kAceHigh + suit];
    int32_t const first = k;
    for (int32_t i = 0; i < n; ++i) {
        cardarray const& card = cards[i];
        if (card.type == suit && (entry.hand & (1u << (HighValue(card) - 1))))
            continue;
        int32_t const key = card.type * 16 + HighValue(card);
        int32_t j = k++;
        // The cards are not loaded yet: compare them where they come from.
        for (; j > first; --j) {
            cardarray const& before = cards[sorted[j - 1] - loaded];
            if (before.type * 16 + HighValue(before) >= key)
                break;
            sorted[j] = sorted[j - 1];
        }
        sorted[j] = loaded + i;
    }
    result.category = entry.category;
    result.main = entry.main;
    result.kicker = 0;
    return true;
}

} // namespace highhand
