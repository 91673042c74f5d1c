/*
 * Keeps symbols sorted by falling frequency while they are counted, with m_symbol and m_position
 * as inverse maps. Update first halves the counts if the limit is reached, then raises the entry
 * in single steps.
 */
#include "groundwork/compress/zzipfrequencymodel.h"

namespace zzip {

FrequencyModel::FrequencyModel(uint32_t symbols, uint32_t increment, uint32_t limit)
    : m_size(symbols)
    , m_increment(increment)
    , m_limit(limit)
    , m_total(symbols)
    , m_frequency(symbols + 1, 1)
    , m_symbol(symbols + 1)
    , m_position(symbols)
{
    m_frequency[0] = 0;
    for (uint32_t s = 0; s < symbols; ++s) {
        m_position[s] = s + 1;
        m_symbol[s + 1] = s;
    }
}

void FrequencyModel::Update(uint32_t position)
{
    if (m_total >= m_limit) {
        m_total = 0;
        for (uint32_t i = 1; i <= m_size; ++i) {
            // Rounding up keeps every frequency at least 1, so no interval becomes empty; 5, 3, 1
            // become 3, 2, 1, still in order.
            m_frequency[i] = (m_frequency[i] + 1) / 2;
            m_total += m_frequency[i];
        }
    }
    // A step of two passes first the equal entries and then those exactly
    // one ahead, which keeps the order by frequency.
    for (uint32_t step = 0; step < m_increment; ++step)
        position = Raise(position);
}

uint32_t FrequencyModel::Raise(uint32_t position)
{
    uint32_t target = position;
    // The zero sentinel ends this scan at position 1. Raising the last of 3, 2, 2, 2 swaps it to
    // position 2, giving 3, 3, 2, 2.
    while (m_frequency[target] == m_frequency[target - 1])
        --target;
    if (target < position) {
        uint32_t const moving = m_symbol[position];
        uint32_t const displaced = m_symbol[target];
        m_symbol[target] = moving;
        m_symbol[position] = displaced;
        m_position[moving] = target;
        m_position[displaced] = position;
    }
    ++m_frequency[target];
    ++m_total;
    return target;
}

} // namespace zzip
