#pragma once

#include "common/table/playerconnection.h"
#include "db/record/c2dbtable.h"
#include "groundwork/core/tick.h"
#include "groundwork/value/gamelink.h"
#include "wirelink/packet/sxpacket.h"

#include <cstdint>
#include <memory>

class CCommNode;
class xmoney;

// The base of every game table, client or server half: the table record,
// one seat record per slot, the six nodes both halves meet on (named after
// the table: "<name>:playerNode_<id>", "<name>_<id>", ...), the table timer
// and the framing of per-player chunks in node documents.
//
// Game modules derive from the two halves and are rebuilt against this
// header: the order of the virtual operations below is part of their
// interface. The table record is the first base; derived tables read its
// fields. Results are 1 for success and 0 for failure, after one line on
// "game.general.tablebase". Everything runs on the table's main-loop thread.
class CTableBase : protected c2dbTable {
public:
    enum EDedEvoe : int32_t {
        DEDEVOE_SERVER = 0,
        DEDEVOE_CLIENT = 1,
    };

    // Makes this the process's table (pTableBase); the last one made wins.
    CTableBase(EDedEvoe mode, bool nodeFlag);
    // Leaves seats and nodes to ExitTable; only forgets pTableBase when it
    // is this table.
    virtual ~CTableBase();
    CTableBase(CTableBase const&) = delete;
    CTableBase& operator=(CTableBase const&) = delete;

    // ---- virtual operations, in slot order ----

    virtual int32_t Init(int32_t argument) = 0;
    virtual int32_t Exit() = 0;
    // The number of seats, asked by InitTable for the seat records and by
    // each half for its per-seat arrays: it must not change afterwards.
    virtual int32_t GetSlotCount() = 0;
    // The stem of every node name: both halves of a game must return the same
    // text, or their nodes never meet.
    virtual char const* GetTableName() = 0;
    // "Server" or "Client".
    virtual char const* GetTableSubType() = 0;
    virtual int32_t CreatePlayer(int32_t slot, int32_t user) = 0;
    virtual void DeletePlayer(int32_t slot) = 0;
    // The game module's own seat set-up and clean-up. CreateGamePlayer's 0
    // refuses the seat: AllocateSlot then frees it again.
    virtual int32_t CreateGamePlayer(int32_t slot, int32_t user) = 0;
    virtual void DeleteGamePlayer(int32_t slot) = 0;
    virtual CNODETYPES GetNodeType() = 0;
    // DeletePlayer, then frees the seat record; nothing for a slot without one.
    virtual void DeallocateSlot(int32_t slot);
    // Called at the start of every round, on the server before betting and
    // on the client after "NewRound". Neither base sets a seat's playing flag
    // (CPlayerConnection::m_playing): the module sets it here on both halves
    // for every seat that plays the round. Without it the client sends no bet
    // (IsAllowedToBet), and the server waits out the bet time and treats the
    // seat as out of the round.
    virtual void InitNewRound() = 0;
    // The time-out minus the milliseconds since StartTimer; negative once up.
    virtual int32_t TimeLeft();
    virtual int32_t SetRestoreMode(int32_t mode);

    // ---- set-up ----

    // Stores the link, makes one seat record per slot and the six nodes, then
    // calls Init(argument). On failure what was made stays for ExitTable.
    int32_t InitTable(CGameLink link, int32_t argument, int32_t unused);
    // Frees seats, then nodes (only what exists), and returns Exit().
    int32_t ExitTable();
    [[nodiscard]] CGameLink const& GetTable() const { return m_gameLink; }

    // ---- seats ----

    // 0 refused, 1 seated, 2 seated on a seat reserved for this user.
    int32_t AllocateSlot(int32_t slot, int32_t user);
    // DeallocateSlot for every seat, then frees the records and the array.
    void DestroyPlayers();
    void ZeroPlayerBetFlags();
    // The seat record of `slot`, or null outside the table or before InitTable.
    // Inline: a server table's pass asks for every seat several times.
    [[nodiscard]] CPlayerConnection* GetPlayerConnection(int32_t slot) const
    {
        if (!m_pPlayerConnections || slot < 0 || slot >= m_seatCount)
            return nullptr;
        return m_pPlayerConnections[slot].get();
    }

    // ---- timer ----

    // `second` is kept unless it is -1.
    void SetTimeoutTime(int32_t timeout, int32_t second);
    void StartTimer() { m_timerStart.Update(); }

    // ---- modes of the table record ----

    [[nodiscard]] int IsPlayingForPractice() const { return m_tableMode == 3 || m_tableMode == 4 ? 1 : 0; }
    [[nodiscard]] int IsPlayingTournament() const { return m_tableMode == 5 ? 1 : 0; }

    // ---- per-player chunks in a node's documents ----
    //
    // A chunk "{ = PlayerData, <name>, <b>, <a>" (public) or "PrivatePlayerData"
    // (for the user b) in the node's send document; items written afterwards
    // go inside it until SendExitPlayerData.
    static int32_t SendEnterPlayerData(CCommNode* node, int32_t a, int32_t b, char const* name);
    static int32_t SendEnterPrivatePlayerData(CCommNode* node, int32_t a, int32_t b, char const* name);
    static int32_t SendExitPlayerData(CCommNode* node);
    static int32_t SendExitPrivatePlayerData(CCommNode* node) { return SendExitPlayerData(node); }
    // Sets a to -1 and looks for the chunk `name` in the node's receive
    // document. Absent: 1, a stays -1, b unchanged, nothing entered. Present:
    // reads b and a and enters the chunk; 0 when a number does not read.
    static int32_t RecvEnterPlayerData(CCommNode* node, int32_t& a, int32_t& b, char const* name);
    static int32_t RecvEnterPrivatePlayerData(CCommNode* node, int32_t& a, int32_t& b, char const* name);
    static int32_t RecvExitPlayerData(CCommNode* node);
    static int32_t RecvExitPrivatePlayerData(CCommNode* node) { return RecvExitPlayerData(node); }

    // Ready-made private chunks on the table node. The senders neither start
    // nor send the message (SendInit before, SendKCBLPacket after). The
    // receivers read a message already taken into the table node's receive
    // document; a chunk whose numbers do not read gives 1 with the value
    // untouched.
    int32_t Server_SendEnableButton(int32_t a, int32_t b, int32_t value);
    int32_t Server_SendAccountSum(int32_t a, int32_t b, xmoney const& amount);
    int32_t Client_RecvEnableButton(int32_t& a, int32_t& b, int32_t& value);
    int32_t Client_RecvAccountSum(int32_t& a, int32_t& b, xmoney& amount);

    // The process's table: the last one constructed, null once it is gone.
    static CTableBase* pTableBase;

protected:
    EDedEvoe m_appMode;
    std::unique_ptr<CCommNode> m_pPlayerNode;
    std::unique_ptr<CCommNode> m_pTableNode;
    std::unique_ptr<CCommNode> m_pSlotStatusNode;
    std::unique_ptr<CCommNode> m_pSlotAllocNode;
    // Made by each half for its own reconnect handling.
    std::unique_ptr<CCommNode> m_pReconnectNode;
    std::unique_ptr<CCommNode> m_pPlayerHistoryRequestNode;
    std::unique_ptr<CCommNode> m_pJackpotUpdateNode;
    // One record per slot; null until InitTable (an empty array for 0 slots).
    std::unique_ptr<std::unique_ptr<CPlayerConnection>[]> m_pPlayerConnections;
    int32_t m_timeout { 0 }; // ms
    int32_t m_secondTime { 0 };
    Tick m_timerStart { true };
    int32_t m_restoreMode { 0 }; // nonzero while a server restores after a crash
    int32_t m_restoreHold { 0 };
    bool m_nodeFlag; // every node of the table takes part in ordered delivery
    uint32_t m_roundId { 0 }; // sent as "RoundID"

private:
    // Makes, names and registers one node; false after its log line.
    bool MakeNode(std::unique_ptr<CCommNode>& node, char const* suffix, char const* noMemory, char const* initFailed);

    int32_t m_seatCount { 0 }; // the size of m_pPlayerConnections
};
