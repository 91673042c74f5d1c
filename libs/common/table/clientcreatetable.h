#pragma once

#include <cstdint>

class CCommNode;
class CClientTableBase;

// The client side of the table-creation exchange: which table, on which
// node, for which client table. Holds nothing it owns.
class CClientCreateTable {
public:
    CClientCreateTable() = default;
    CClientCreateTable(CClientCreateTable const&) = default;
    CClientCreateTable& operator=(CClientCreateTable const&) = default;

    int32_t Init(int32_t number, CCommNode* node, CClientTableBase* table);
    int32_t Exit() { return 1; }

    int32_t m_number { 0 };
    CCommNode* m_node { nullptr }; // not owned
    uint32_t m_reserved { 0 };
    CClientTableBase* m_table { nullptr }; // not owned
};
