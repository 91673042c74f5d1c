/*
 * Keeps a fixed-length list of symbols, newest first, in one vector. Creation fills it, and later
 * changes either shift it by one place or overwrite its front, after checking the input against
 * the symbol count.
 */
#include "common/table/historyled.h"

#include "groundwork/log/log.h"

#include <algorithm>

static ox::log::Log const log("game.general.historyled");

int CHistoryLed::Create(uint32_t length, uint32_t symbols)
{
    if (length == 0 || symbols == 0) {
        log.Error("CHistoryLed::Create: A history of %u entries of %u symbols holds nothing", unsigned(length),
            unsigned(symbols));
        return 0;
    }
    m_entries.assign(length, symbols - 1);
    m_length = length;
    m_symbols = symbols;
    return 1;
}

void CHistoryLed::Destroy()
{
    m_entries.clear();
    m_length = 0;
    m_symbols = 0;
}

int CHistoryLed::UpdateWinHistory(uint32_t symbol)
{
    if (symbol >= m_symbols || m_entries.empty())
        return 0;
    // The ranges overlap, so the copy runs from the back; a forward copy would spread the first
    // entry over the list. With 5, 2, 7 and symbol 9 this gives 5, 5, 2, then 9, 5, 2.
    std::copy_backward(m_entries.begin(), m_entries.end() - 1, m_entries.end());
    m_entries[0] = symbol;
    return 1;
}

bool CHistoryLed::ReplaceEntries(uint32_t const* entries, uint32_t count)
{
    count = std::min(count, m_length);
    if (std::any_of(entries, entries + count, [this](uint32_t entry) { return entry >= m_symbols; }))
        return false;
    std::copy(entries, entries + count, m_entries.begin());
    return true;
}
