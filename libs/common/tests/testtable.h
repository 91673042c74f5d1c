/*
 * Gives the tests a concrete table to put under the real CTableBase code. The overrides answer
 * from public fields that a test may change beforehand, and some write down the calls they get, so
 * a test drives the base and then reads the record. The using declarations lift members of the
 * base into public view.
 */
#pragma once

#include "common/table/tablebase.h"
#include "wirelink/node/commnode.h"

#include <cstdint>
#include <vector>

// A table as a game module derives it: three slots named "Roulette" unless
// told otherwise; it records what the base calls and opens its fields to
// the tests.
class TestTable : public CTableBase {
public:
    // Types other than CNODE_SERVER make a client table. The name is kept as a pointer, so its
    // string must outlive the table.
    explicit TestTable(CNODETYPES type = CNODE_SERVER, int32_t slots = 3, char const* name = "Roulette")
        : CTableBase(type == CNODE_SERVER ? DEDEVOE_SERVER : DEDEVOE_CLIENT, false)
        , m_type(type)
        , m_slots(slots)
        , m_name(name)
    {
    }

    int32_t Init(int32_t argument) override
    {
        m_initArgument = argument;
        return m_initResult;
    }
    int32_t Exit() override
    {
        ++m_exits;
        return 1;
    }
    int32_t GetSlotCount() override { return m_slots; }
    char const* GetTableName() override { return m_name; }
    char const* GetTableSubType() override { return m_type == CNODE_SERVER ? "Server" : "Client"; }
    // The call is recorded whatever m_createResult says, so a refused creation shows up in
    // m_created too.
    int32_t CreatePlayer(int32_t slot, int32_t user) override
    {
        m_created.push_back({ slot, user });
        return m_createResult;
    }
    void DeletePlayer(int32_t slot) override { m_deleted.push_back(slot); }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    CNODETYPES GetNodeType() override { return m_type; }
    void InitNewRound() override { }

    using CTableBase::m_pJackpotUpdateNode;
    using CTableBase::m_pPlayerConnections;
    using CTableBase::m_pPlayerHistoryRequestNode;
    using CTableBase::m_pPlayerNode;
    using CTableBase::m_pSlotAllocNode;
    using CTableBase::m_pSlotStatusNode;
    using CTableBase::m_pTableNode;
    using CTableBase::m_secondTime;
    using CTableBase::m_tableMode;
    using CTableBase::m_timeout;

    // The six nodes in the order InitTable makes them.
    std::vector<CCommNode*> Nodes() const
    {
        // Plain pointers for looking at: the smart pointers keep ownership, and a node not made
        // yet is null.
        return { m_pPlayerNode.get(), m_pTableNode.get(), m_pSlotStatusNode.get(), m_pSlotAllocNode.get(),
            m_pJackpotUpdateNode.get(), m_pPlayerHistoryRequestNode.get() };
    }

    CNODETYPES m_type;
    int32_t m_slots;
    char const* m_name;
    int32_t m_initResult { 1 };
    int32_t m_createResult { 1 };
    // Stays -1 until Init runs, so a test can tell "not called" from an argument of 0.
    int32_t m_initArgument { -1 };
    int32_t m_exits { 0 };
    std::vector<std::pair<int32_t, int32_t>> m_created;
    std::vector<int32_t> m_deleted;
};
