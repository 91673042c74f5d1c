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
    // The cards by suit, then value: place 16 * suit + value (the ace at
    // 13), whose bit order is the order of the cards after the hand.
    uint64_t bySuit = 0;
    uint8_t card[64];
    for (int32_t i = 0; i < n; ++i) {
        uint32_t const place = static_cast<uint32_t>(cards[i].type * 16 + HighValue(cards[i])) & 63u;
        bySuit |= uint64_t { 1 } << place;
        card[place] = static_cast<uint8_t>(i);
    }
    int32_t const base = suit * 16 + 1;
    uint32_t const mask = static_cast<uint32_t>(bySuit >> base) & (kMasks - 1);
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
    uint64_t rest = bySuit & ~(uint64_t { entry.hand } << base);
    while (rest) {
        int32_t const place = 63 - __builtin_clzll(rest);
        rest &= ~(uint64_t { 1 } << place);
        sorted[k++] = loaded + card[place];
    }
    result.category = entry.category;
    result.main = entry.main;
    result.kicker = 0;
    return true;
}

} // namespace highhand
