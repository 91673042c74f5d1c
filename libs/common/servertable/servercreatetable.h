#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CCommNode;
class CServerTableBase;
struct c2dbTable;

// Reads the record of a table that a player has just created or reserved,
// once, and hands it to the registered parse functions in order. In the
// local mode (0) it deletes the record from the database after reading it.
// Lines go to "game.general.servercreatetable".
class CServerCreateTable {
public:
    // Non-zero for success.
    using ParseFunction = int32_t (*)(void* context, c2dbTable* record);

    // `table` owns this creator and outlives it.
    explicit CServerCreateTable(CServerTableBase* table);
    ~CServerCreateTable();
    CServerCreateTable(CServerCreateTable const&) = delete;
    CServerCreateTable& operator=(CServerCreateTable const&) = delete;

    // `node` (the table's slot allocation node) is not owned.
    int32_t Init(CCommNode* node);
    int32_t SetParseFunction(void* context, ParseFunction function);
    // One call does all the work: `finished` is always 1. 0 when the record
    // could not be read or deleted, or a parse function failed (those after
    // it are not called).
    int32_t Handler(int32_t& finished);
    int32_t Exit();

private:
    CCommNode* m_node { nullptr };
    std::unique_ptr<uint8_t[]> m_buffer; // nothing sets it; kept for derived layouts
    CServerTableBase* m_table;
    std::vector<std::pair<void*, ParseFunction>> m_parseFunctions;
};
