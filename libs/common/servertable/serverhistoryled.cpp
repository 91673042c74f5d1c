/*
 * Writes the win history out as an item of an outgoing document or as a run of plain values in the
 * table's store, and reads the latter back. The store holds no count, so the writing and the
 * reading list must have the same length.
 */
#include "common/servertable/serverhistoryled.h"

#include "common/servertable/servertablebase.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <vector>

static ox::log::Log const log("game.general.serverhistoryled");

int CServerHistoryLed::AddSymbolToHistory(uint32_t symbol, CCommNode* node)
{
    if (!UpdateWinHistory(symbol))
        return 1;
    return SendHistory(node);
}

int CServerHistoryLed::SendHistory(CCommNode* node)
{
    if (!node
        || !node->sendKCBL.NewItem(
            "WinHistoryArray", KULONGARRAY, static_cast<int32_t>(m_entries.size()), m_entries.data(), KEND)) {
        log.Error("CServerHistoryLed::SendHistory: Can't add symbols to packet");
        return 0;
    }
    return 1;
}

void CServerHistoryLed::StoreHistory(CServerTableBase* table)
{
    for (uint32_t entry : m_entries)
        table->SSAddLong(entry);
}

int CServerHistoryLed::RestoreHistory(CServerTableBase* table)
{
    // The values go to a list of their own first, so a refused history leaves the current entries
    // alone, though the store has been read past all m_length values.
    std::vector<uint32_t> entries(m_length);
    for (uint32_t& entry : entries)
        entry = table->SSGetLong();
    if (!ReplaceEntries(entries.data(), m_length)) {
        log.Error(
            "CServerHistoryLed::RestoreHistory: The stored history holds a symbol not below %u", unsigned(m_symbols));
        return 0;
    }
    return 1;
}
