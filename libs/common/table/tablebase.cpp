/*
 * Sets up and tears down what both halves of a table share: the seat records, the nodes and the
 * link to the table. InitTable builds the seats, then the nodes, and calls the derived Init last;
 * ExitTable releases them in the same order and ends with Exit. In between, AllocateSlot and
 * DeallocateSlot keep each seat record in step with the derived class's player through
 * CreatePlayer and DeletePlayer. The seat count changes together with the record array, so loops
 * over the seats do nothing when there is no array.
 */
#include "common/table/tablebase.h"

#include "common/table/tableprotocol.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <new>

namespace {
ox::log::Log const log("game.general.tablebase");
}

CTableBase* CTableBase::pTableBase = nullptr;

CTableBase::CTableBase(EDedEvoe mode, bool nodeFlag)
    : m_appMode(mode)
    , m_nodeFlag(nodeFlag)
{
    m_timerStart.Update();
    pTableBase = this;
}

CTableBase::~CTableBase()
{
    // A table constructed later has already replaced the pointer, and destroying the older one
    // must not clear it.
    if (pTableBase == this)
        pTableBase = nullptr;
}

bool CTableBase::MakeNode(
    std::unique_ptr<CCommNode>& node, char const* suffix, char const* noMemory, char const* initFailed)
{
    // The id comes from the stored link, so InitTable has to set m_gameLink before it makes a
    // node.
    uint32_t const tableId = static_cast<uint32_t>(m_gameLink.tableId());
    if (suffix)
        node.reset(new (std::nothrow) CCommNode(m_nodeFlag, GetTableName(), suffix, tableId, 0, 0));
    else
        node.reset(new (std::nothrow) CCommNode(m_nodeFlag, GetTableName(), tableId, 0, 0));
    if (!node)
        return log.Error("%s", noMemory);
    node->SetId(0);
    node->SetObjName(GetTableName(), GetTableSubType());
    if (!node->InitCommNode(GetNodeType()))
        return log.Error("%s", initFailed);
    node->recvKCBL.RestartMode(0);
    return true;
}

int32_t CTableBase::InitTable(CGameLink link, int32_t argument, int32_t)
{
    m_gameLink = link;

    int32_t const count = GetSlotCount();
    // A negative count takes the same failure path as exhausted memory. A count of 0 still yields
    // a non-null array and passes.
    m_pPlayerConnections.reset(count >= 0 ? new (std::nothrow) std::unique_ptr<CPlayerConnection>[count] : nullptr);
    if (!m_pPlayerConnections) {
        log.Error("CTableBase::InitTable: No memory for playerConnections");
        return 0;
    }
    // The count is set before the records exist so that DestroyPlayers can reach those already
    // made if a later one fails; the remaining entries are null and are skipped.
    m_seatCount = count;
    for (int32_t slot = 0; slot < count; ++slot) {
        m_pPlayerConnections[slot].reset(new (std::nothrow) CPlayerConnection(slot));
        if (!m_pPlayerConnections[slot]) {
            // Exit runs here although Init has not, and ExitTable may call it once more, so a
            // derived Exit has to cope with both.
            DestroyPlayers();
            Exit();
            log.Error("CTableBase::InitTable: No memory for playerConnection");
            return 0;
        }
    }

    m_pPlayerNode.reset();
    m_pTableNode.reset();
    m_pSlotStatusNode.reset();
    m_pSlotAllocNode.reset();
    using namespace tableprotocol;
    // The chain stops at the first failure, so one failed node logs one line and the later ones
    // are not attempted.
    bool const made = MakeNode(m_pPlayerNode, kPlayerNodeSuffix, "CTableBase::InitTable: No memory for playerNode",
                          "CTableBase::InitTable: playerNode init failed")
        && MakeNode(m_pTableNode, nullptr, "CTableBase::InitTable: No memory for tableNode",
            "CTableBase::InitTable: tableNode init failed")
        && MakeNode(m_pSlotStatusNode, kSlotStatusNodeSuffix, "CTableBase::InitTable: No memory for slotStatusNode",
            "CTableBase::InitTable: slotStatusNode init failed")
        && MakeNode(m_pSlotAllocNode, kSlotAllocNodeSuffix, "CTableBase::InitTable: No memory for slotAllocNode",
            "CTableBase::InitTable: slotAllocNode init failed")
        && MakeNode(m_pJackpotUpdateNode, kJackpotUpdateNodeSuffix,
            "CTableBase::InitTable: No memory for jackpotUpdateNode",
            "CTableBase::InitTable: jackpotUpdateNode init failed")
        && MakeNode(m_pPlayerHistoryRequestNode, kPlayerHistoryRequestNodeSuffix,
            "CTableBase::InitTable: Unable to allocate memory for ",
            "CTableBase::InitTable: m_pPlayerHistoryRequestNode->InitCommNode failed.");
    if (!made)
        return 0;

    // Init comes last because the derived class may already use the seats and nodes in it.
    if (Init(argument) == 0) {
        log.Error("CTableBase::InitTable: Init failed");
        return 0;
    }
    return 1;
}

int32_t CTableBase::ExitTable()
{
    // Seats go first so that DeletePlayer still finds the nodes. Exit runs after the nodes
    // released here are gone and cannot use them.
    DestroyPlayers();
    m_pPlayerNode.reset();
    m_pTableNode.reset();
    m_pSlotAllocNode.reset();
    m_pSlotStatusNode.reset();
    m_pPlayerHistoryRequestNode.reset();
    m_pJackpotUpdateNode.reset();
    return Exit();
}

int32_t CTableBase::AllocateSlot(int32_t slot, int32_t user)
{
    CPlayerConnection* const seat = GetPlayerConnection(slot);
    if (!seat) {
        log.Error("CTableBase::AllocateSlot: No seat %d", slot);
        return 0;
    }
    bool secondary = false;
    // This scan must precede AllocateConnection, which writes the user into the seat and would
    // make it count itself. Reserved seats are left out, so a user taking up the reservation on
    // his own seat is not marked by it. If user 57 holds seat 2 unreserved and takes seat 4, seat
    // 4 becomes secondary.
    for (int32_t other = 0; other < m_seatCount; ++other) {
        CPlayerConnection const* const record = m_pPlayerConnections[other].get();
        if (record && record->m_user == user && record->m_reservedFor == 0)
            secondary = true;
    }
    int32_t const result = seat->AllocateConnection(user);
    if (result == 0) {
        log.Error("CTableBase::AllocateSlot: AllocateConnection failed");
        return 0;
    }
    // CreatePlayer sees the seat already holding the user. When it refuses, only the record is
    // undone; DeletePlayer is not called, so CreatePlayer has to clean up after itself.
    if (CreatePlayer(slot, user) == 0) {
        seat->DeallocateConnection();
        log.Error("CTableBase::AllocateSlot: CreatePlayer failed");
        return 0;
    }
    // Set last because AllocateConnection zeroes the flag; during CreatePlayer it still reads 0.
    seat->m_secondarySeat = secondary ? 1 : 0;
    return result;
}

void CTableBase::DeallocateSlot(int32_t slot)
{
    CPlayerConnection* const seat = GetPlayerConnection(slot);
    if (!seat)
        return;
    // The record is cleared second so that DeletePlayer can still read who sat there.
    DeletePlayer(slot);
    seat->DeallocateConnection();
}

void CTableBase::DestroyPlayers()
{
    if (!m_pPlayerConnections)
        return;
    for (int32_t slot = 0; slot < m_seatCount; ++slot) {
        // Free seats are included, so DeletePlayer must accept a slot whose occupant is 0.
        if (m_pPlayerConnections[slot])
            DeallocateSlot(slot);
    }
    m_pPlayerConnections.reset();
    m_seatCount = 0;
}

void CTableBase::ZeroPlayerBetFlags()
{
    for (int32_t slot = 0; slot < m_seatCount; ++slot) {
        if (m_pPlayerConnections[slot])
            m_pPlayerConnections[slot]->m_betFlag = 0;
    }
}

void CTableBase::SetTimeoutTime(int32_t timeout, int32_t second)
{
    m_timeout = timeout;
    if (second != -1)
        m_secondTime = second;
}

// The cast keeps the subtraction signed: with a time-out of 15000, 4000 ms elapsed gives 11000 and
// 16000 ms gives -1000.
int32_t CTableBase::TimeLeft() { return m_timeout - static_cast<int32_t>(m_timerStart.Elapsed()); }

int32_t CTableBase::SetRestoreMode(int32_t mode)
{
    m_restoreMode = mode;
    return 1;
}
