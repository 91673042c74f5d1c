#pragma once

#include "common/table/historyled.h"

class CCommNode;
class CServerTableBase;

// The server table's win history: sent to the players with each new symbol
// and kept across a server restart in the table's var store.
class CServerHistoryLed : public CHistoryLed {
public:
    // Adds the symbol and puts the history into the node's outgoing document.
    // A symbol not below the symbol count adds and sends nothing, and still
    // gives 1.
    int AddSymbolToHistory(uint32_t symbol, CCommNode* node);
    // Adds "WinHistoryArray" (the entries, newest first) to the document the
    // caller opened on the node; neither opens nor sends it. 0, logged,
    // without a node or when the item cannot be added.
    int SendHistory(CCommNode* node);
    // Appends the entries, newest first, to the table's var store.
    void StoreHistory(CServerTableBase* table);
    // Reads back what StoreHistory wrote, into a list created with the same
    // length. 0, logged and the history unchanged, when a value read is not
    // a symbol of the list (a store of another game or a damaged one).
    int RestoreHistory(CServerTableBase* table);
};
