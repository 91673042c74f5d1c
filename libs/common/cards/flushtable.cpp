/*
 * Fills the flush table: for each mask of five to seven values it makes up a hand of suit 0, ranks
 * it twice through highhand::Evaluate and keeps the result with the mask of the five values that
 * count. Masks with fewer or more values keep their zeroed entry.
 */
#include "common/cards/flushtable.h"

namespace highhand {

namespace {

    constexpr int32_t kMasks = 1 << 13;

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
        // The results differ just where the ace must count low: with A-2-3-4-5, 0x100F, the first
        // is a flush, the second a straight flush.
        entry.wheel = high.main != low.main || high.category != low.category;
        for (int32_t i = 0; i < 5; ++i)
            entry.hand = static_cast<uint16_t>(entry.hand | 1u << (out[i]->value - 1));
    }
}

} // namespace highhand
