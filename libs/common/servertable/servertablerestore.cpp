// What a crash leaves for the user's return: the var store, the reconnect
// log of the round's table packets, the pending cash; and their way back.
#include "common/servertable/servertablebase.h"

#include "common/servertable/playerdatafilter.h"
#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {
// Puts a running round into the database for a user who drops out, and reads it back on his
// return. When saving, StoreServer fills the var store in one fixed order, SaveVarStore writes
// that buffer out, and separate records take the packet log, the pending cash and the table id.
// When restoring, RestoreServerPlayerConnections loads the buffer and reads it up to and including
// the game part; RestoreServer must follow it, since it reads the tail from the same cursor.
// LoadAndFilterReconnectLog fetches the packets and strips other players' data from them.
// DeleteRestore removes the saved records under the same types and keys.
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

// Log packet number n, counted from 0, is stored under key 6 + n. Saving, loading and deleting
// each derive their keys from this constant, so changing it would orphan logs already stored.
constexpr uint32_t kFirstLogIndex = 6;
constexpr uint32_t kCashBalanceIndex = 100000;

// A reconnect log larger than this is not a log this table wrote.
constexpr uint32_t kMaxLogPackets = 100000;
} // namespace

// ---- packet store ----

namespace {
// Runs `remove` over every stored packet; packets that cannot be read or
// keep no item go. `caller` names the operation in the lines.
void FilterStoredPackets(std::vector<std::string>& packets, char const* caller, bool keepHello,
    std::function<bool(char const*, uint32_t const*)> const& remove)
{
    // The index moves on only when a packet stays. After an erase the next packet has slid into
    // the same position, so stepping there would skip it.
    for (size_t at = 0; at < packets.size();) {
        std::string& packet = packets[at];
        CKCBL document;
        // The size test must come first: Import takes a signed 32-bit length, and a larger size
        // would not survive the cast.
        if (packet.size() > static_cast<size_t>(INT32_MAX)
            || !document.Import(packet.data(), static_cast<int32_t>(packet.size()))) {
            log.Error("CServerTableBase::%s: Failed to import to KCBL. Removing packet.", caller);
            packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        document.RestartMode(0);
        // Each search goes on from where the last kill left the document, so one rewind to the
        // first item is enough to remove repeated hello items too.
        if (!keepHello) {
            document.MainChunk();
            document.FirstItem();
            while (document.FindItem(tp::kHello))
                document.KillItem();
        }
        // A null id means the chunk's player id could not be read. The decision is still left to
        // `remove`, which both callers answer with true if that kind of chunk is being filtered.
        RemovePlayerDataChunks(document, [&](char const* kind, uint32_t const* id) {
            if (!id)
                log.Info("CServerTableBase::%s: Unable to get %splayer ID, removing item.\n", caller,
                    strcasecmp(kind, tp::kPrivatePlayerData) == 0 ? "private " : "");
            return remove(kind, id);
        });
        // Back to the top level before testing for emptiness, because the chunk removal may have
        // left the cursor elsewhere.
        document.MainChunk();
        if (!document.FirstItem() && !document.ItemExists()) {
            packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        // Stores the document in its filtered form, replacing the bytes it was imported from.
        packet = document.ExportString();
        ++at;
    }
}
} // namespace

// Cuts one player's own chunks out of the log, and the hello items with them. The two flags choose
// whether his public chunks, his private chunks or both are affected; a chunk of a chosen kind
// with an unreadable id goes as well.
void CServerTableBase::ErasePacketsForPlayer(int32_t user, int publicData, int privateData)
{
    log.Info("CServerTableBase::ErasePacketsForPlayer: Starting packetlog filtering (playerID: %d).\n", user);
    FilterStoredPackets(m_packetLog, "ErasePacketsForPlayer", false, [&](char const* kind, uint32_t const* id) {
        bool const isPrivate = strcasecmp(kind, tp::kPrivatePlayerData) == 0;
        if (!(isPrivate ? privateData : publicData))
            return false;
        // `!id` is tested first, so the pointer is not dereferenced when the id is missing.
        return !id || *id == static_cast<uint32_t>(user);
    });
}

// The reverse of ErasePacketsForPlayer: chunks of the chosen kinds stay only if they are this
// player's, and hello items are kept. With user 7, publicData 0 and privateData 1, a private chunk
// of player 9 goes, a public chunk of player 9 stays, and both kinds of player 7 stay.
void CServerTableBase::ErasePacketsExceptForPlayer(int32_t user, int publicData, int privateData)
{
    log.Info("CServerTableBase::ErasePacketsExceptForPlayer: Starting packetlog filtering (playerID: %d).\n", user);
    FilterStoredPackets(m_packetLog, "ErasePacketsExceptForPlayer", true, [&](char const* kind, uint32_t const* id) {
        bool const isPrivate = strcasecmp(kind, tp::kPrivatePlayerData) == 0;
        if (!(isPrivate ? privateData : publicData))
            return false;
        return !id || *id != static_cast<uint32_t>(user);
    });
}

// Filters the node data of one packet for `user` and tells whether the packet may still be sent. A
// null packet, another packet type or unreadable sizes give false, the same result as a packet the
// filter drops.
bool CServerTableBase::FilterPacket(SXPacketCNode* packet, uint32_t user)
{
    uint8_t type = 0;
    if (!packet || !packet->GetPacketType(type) || type != PACKET_TYPE_CNODE)
        return false;
    uint32_t size = 0;
    uint32_t header = 0;
    void* data = nullptr;
    // `header > size` has to be ruled out before the subtraction below: the values are unsigned,
    // so size 10 with header 12 would give a length of 4294967294 instead of a negative one.
    if (!packet->GetPacketSize(size) || !packet->GetFullNodeHeaderSize(header) || header > size
        || !packet->GetNodeDataPtr(data))
        return false;
    return FilterPrivatePlayerData(static_cast<char*>(data), size - header, user) != PacketFilterResult::Drop;
}

// Writes the packets in log order under consecutive keys. The first failed write ends the save
// with 0, and the rows written before it remain; an empty log writes nothing and returns 1.
int32_t CServerTableBase::SaveReconnectLog(uint32_t user)
{
    log.Info("Save Reconnect Log Entered!\n");
    if (!m_pDB)
        return 0;
    uint32_t index = kFirstLogIndex;
    for (std::string const& packet : m_packetLog) {
        int32_t status = 0;
        if (!m_pDB->WriteRaw(user, static_cast<uint32_t>(GetTable().tableId()), "reconnectLog", index, packet.data(),
                static_cast<uint32_t>(packet.size()), status)
            || !status) {
            DrainDbErrors(*m_pDB, "CServerTableBase::SaveReconnectLog: db call returned error:", log);
            return 0;
        }
        ++index;
    }
    log.Info("Save Reconnect Log Exited!\n");
    return 1;
}

// Appends the stored packets of m_reserveId to m_packetLog in key order, then filters the whole
// log. Only the row count is asked for, so the keys must run without gaps from kFirstLogIndex.
int32_t CServerTableBase::LoadAndFilterReconnectLog()
{
    log.Info("CServerTableBase::LoadAndFilterReconnectLog: Loading reconnect log.\n");
    if (!m_pDB)
        return 0;
    uint32_t const user = static_cast<uint32_t>(m_reserveId);
    uint32_t count = 0;
    int32_t status = 0;
    if (!m_pDB->CountUserRaw(user, "reconnectLog", count, status) || !status) {
        DrainDbErrors(*m_pDB, "CServerTableBase::LoadAndFilterReconnectLog: db call returned error:", log);
        return 0;
    }
    log.Info("CServerTableBase::LoadAndFilterReconnectLog: Reconnect log items: %u.\n", static_cast<unsigned>(count));
    // Refused before the first read. The limit also keeps `count + kFirstLogIndex` in the loop
    // from wrapping around.
    if (count > kMaxLogPackets)
        return log.Error("CServerTableBase::LoadAndFilterReconnectLog: Reconnect log of %u packets refused",
            static_cast<unsigned>(count));
    // With a count of 3 this reads keys 6, 7 and 8.
    for (uint32_t index = kFirstLogIndex; index < count + kFirstLogIndex; ++index) {
        log.Info("CServerTableBase::LoadAndFilterReconnectLog: Reading packet: %u.\n",
            static_cast<unsigned>(index - kFirstLogIndex + 1));
        uint8_t* data = nullptr;
        uint32_t length = 0;
        status = 0;
        if (!m_pDB->ReadRaw(user, "reconnectLog", index, data, length, status) || !status) {
            // A failed read may still have left a buffer behind; deleting the initial null pointer
            // is harmless.
            delete[] data;
            DrainDbErrors(*m_pDB, "CServerTableBase::LoadAndFilterReconnectLog: db call returned error:", log);
            return 0;
        }
        // Ownership is taken before the copy, so the buffer is freed even if emplace_back throws.
        std::unique_ptr<uint8_t[]> owned(data);
        m_packetLog.emplace_back(reinterpret_cast<char const*>(data), length);
    }
    log.Info("CServerTableBase::LoadAndFilterReconnectLog: Read all packets, starting filtering!\n");
    // Other players' private chunks go in either case. Their public chunks go too unless
    // m_exclusive is set, which matches RestoreServerPlayerConnections, where the other players'
    // seats are then kept.
    ErasePacketsExceptForPlayer(m_reserveId, m_exclusive ? 0 : 1, 1);
    return 1;
}

// ---- var store and pending cash ----

int32_t CServerTableBase::SaveVarStore(uint32_t user)
{
    int32_t status = 0;
    // The conditions run left to right, so nothing is written without a database or a filled
    // buffer. WriteRaw reports through both its return value and `status`, and both must be
    // nonzero.
    if (m_pDB && m_varStore.HasBuffer()
        && m_pDB->WriteRaw(user, static_cast<uint32_t>(GetTable().tableId()), "varStore", 0, m_varStore.Data(),
            m_varStore.Count(), status)
        && status) {
        // The buffer is released only after a successful write; on failure it stays in m_varStore.
        m_varStore.Free();
        return 1;
    }
    if (m_pDB)
        DrainDbErrors(*m_pDB, "CServerTableBase::SaveVarStore: db call returned error:", log);
    return 0;
}

// On success m_varStore takes over the array that ReadRaw delivered, so it must not be deleted
// here. On failure nobody has adopted it, and it is deleted before the errors are logged.
int32_t CServerTableBase::LoadVarStore()
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t status = 0;
    if (m_pDB && m_pDB->ReadRaw(static_cast<uint32_t>(m_reserveId), "varStore", 0, data, size, status) && status) {
        m_varStore.Adopt(data, size);
        log.Info("CServerTableBase::LoadVarStore() with size =%u", static_cast<unsigned>(size));
        return 1;
    }
    delete[] data;
    if (m_pDB)
        DrainDbErrors(*m_pDB, "CServerTableBase::LoadVarStore: db call returned error:", log);
    return 0;
}

// Writes three records with different weight: pendingCash and tableId must succeed for a result of
// 1, while a missing or unsaved cash balance is only logged. A failure on pendingCash returns
// before the other two are tried.
int32_t CServerTableBase::SavePendingCashAndTableId(uint32_t user)
{
    if (!m_pDB)
        return 0;
    uint32_t const tableId = static_cast<uint32_t>(GetTable().tableId());
    char text[xmoney::GetMaxStringSize()] = {};
    GetPendingCash(user).ToString(text, -1, -1, xmoney::ROUND_TRUNCATE);
    int32_t status = 0;
    // `sizeof text` writes the whole array, not just the characters used. The array is zeroed
    // first, so the bytes after the amount are zeros and not stack leftovers.
    if (!m_pDB->WriteRaw(user, tableId, "pendingCash", 1, text, sizeof text, status) || !status) {
        DrainDbErrors(*m_pDB, "CServerTableBase::SavePendingCashAndTableId: db call returned error:", log);
        return 0;
    }
    xmoney balance;
    int32_t found = 0;
    if (db_GetUserCash(user, balance, found) && found) {
        char balanceText[xmoney::GetMaxStringSize()] = {};
        balance.ToString(balanceText, -1, -1, xmoney::ROUND_TRUNCATE);
        status = 0;
        if (!m_pDB->WriteRaw(
                user, tableId, "cashBalanceAtReconnect", kCashBalanceIndex, balanceText, sizeof balanceText, status)
            || !status)
            DrainDbErrors(*m_pDB, "CServerTableBase::SavePendingCashAndTableId: db call returned error:", log);
    } else {
        DrainDbErrors(*m_pDB, "CServerTableBase::SavePendingCashAndTableId: db call returned error:", log);
    }
    uint8_t id[4];
    // Lowest byte first, whatever the byte order of the host: table id 0x01020304 is stored as 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i)
        id[i] = static_cast<uint8_t>(tableId >> (8 * i));
    status = 0;
    if (!m_pDB->WriteRaw(user, tableId, "tableId", 2, id, sizeof id, status) || !status) {
        DrainDbErrors(*m_pDB, "CServerTableBase::SavePendingCashAndTableId: db call returned error:", log);
        return 0;
    }
    return 1;
}

// ---- store and restore ----

void CServerTableBase::StoreServer()
{
    // The order of the SSAdd calls from here on is the format of the var store. It carries no
    // field names, so any value added, removed or moved must be changed at the same place in
    // RestoreServerPlayerConnections or RestoreServer.
    log.Info("\n---> Starting variable store for reconnect <---\n");
    int32_t const slots = SlotCount();
    log.Info("PreBurstInfo:\n");
    // One seat takes five longs, the name and two zero longs. A table with two seats thus writes
    // 14 longs and 2 strings before the single zero that follows the loop.
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        SSAddLong(static_cast<uint32_t>(seat->m_playing));
        SSAddLong(static_cast<uint32_t>(seat->m_betFlag));
        SSAddLong(static_cast<uint32_t>(seat->m_timeOuts));
        SSAddLong(static_cast<uint32_t>(seat->m_secondarySeat));
        SSAddLong(static_cast<uint32_t>(seat->m_user));
        SSAddString(seat->UserName().c_str());
        // These zeros, like the later literal ones, hold a place in the format: the restore reads
        // and discards a long at each of these points.
        SSAddLong(0);
        SSAddLong(0);
    }
    SSAddLong(0);
    log.Info("PlayerNode:\n");
    for (int32_t slot = 0; slot < slots; ++slot) {
        SSAddLong(static_cast<uint32_t>(m_pThinkFlags[slot]));
        SSAddLong(static_cast<uint32_t>(m_pPicIndexes[slot]));
        SSAddLong(static_cast<uint32_t>(m_pSlotSex[slot]));
    }
    log.Info("Misc:\n");
    SSAddLong(static_cast<uint32_t>(m_betTime));
    SSAddLong(static_cast<uint32_t>(m_halfTimeMark));
    SSAddLong(static_cast<uint32_t>(m_halfTimeDone));
    SSAddLong(static_cast<uint32_t>(m_sleeping));
    SSAddLong(static_cast<uint32_t>(m_mode));
    SSAddLong(0);
    SSAddLong(static_cast<uint32_t>(m_tableOwner));
    SSAddLong(static_cast<uint32_t>(m_packetStore));
    SSAddLong(static_cast<uint32_t>(m_maxTimeOuts));
    log.Info("GameServer:\n");
    // The game's own values sit between the table's fields and the time-outs. RestoreGame has to
    // read exactly as much as StoreGame wrote, or RestoreServer takes its values from the wrong
    // place.
    StoreGame();
    log.Info("ServerTableBase:\n");
    log.Info("Timeouts:\n");
    SSAddLong(static_cast<uint32_t>(m_timeout));
    SSAddLong(0);
    log.Info("States:\n");
    SSAddLong(static_cast<uint32_t>(m_state));
    SSAddLong(static_cast<uint32_t>(m_gameState));
    log.Info("---> Ending variable store for reconnect <---\n\n");
    DoSaveTournamentPlayerResults(-1);
}

// Loads the var store and reads it in the order StoreServer wrote it, stopping after the game's
// values. The cursor is left at the time-outs, where RestoreServer continues.
void CServerTableBase::RestoreServerPlayerConnections()
{
    log.Info("\n---> Loading variable restore on reconnect <---\n");
    LoadVarStore();
    log.Info("\n---> Starting playerconnections variable restore on reconnect <---\n");
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection* seat = Seat(slot);
        seat->m_playing = static_cast<int32_t>(SSGetLong());
        seat->m_betFlag = static_cast<int32_t>(SSGetLong());
        seat->m_timeOuts = static_cast<int32_t>(SSGetLong());
        seat->m_secondarySeat = static_cast<int32_t>(SSGetLong());
        seat->m_user = static_cast<int32_t>(SSGetLong());
        char const* name = SSGetString();
        // SetUserName gets an empty string when no name could be read, not a null pointer.
        seat->SetUserName(name ? name : "");
        SSGetLong();
        SSGetLong();
    }
    SSGetLong();
    log.Info("PlayerNode:\n");
    for (int32_t slot = 0; slot < slots; ++slot) {
        m_pThinkFlags[slot] = static_cast<int32_t>(SSGetLong());
        m_pPicIndexes[slot] = static_cast<int32_t>(SSGetLong());
        m_pSlotSex[slot] = static_cast<int32_t>(SSGetLong());
    }
    // The other seats are released only now because their values had to be read first to move the
    // cursor past them, and the loops above would otherwise fill the released seats again.
    if (!m_exclusive)
        DeallocateOtherPlayers(m_reserveId);
    log.Info("\n---> Ending playerconnections variable restore on reconnect <---\n");
    log.Info("\n---> Read misc <---\n");
    m_betTime = static_cast<int32_t>(SSGetLong());
    m_halfTimeMark = static_cast<int32_t>(SSGetLong());
    m_halfTimeDone = static_cast<int32_t>(SSGetLong());
    m_sleeping = static_cast<int32_t>(SSGetLong());
    m_mode = static_cast<int32_t>(SSGetLong());
    SSGetLong();
    m_tableOwner = static_cast<int32_t>(SSGetLong());
    m_packetStore = static_cast<int32_t>(SSGetLong());
    m_maxTimeOuts = static_cast<int32_t>(SSGetLong());
    log.Info("\n---> Read gameserver <---\n");
    RestoreGame();
}

void CServerTableBase::RestoreServer()
{
    log.Info("Timeouts:\n");
    // A time-out below 0 was spent before the crash; held at 0, the clock
    // cannot run below the smallest time it takes.
    m_timeout = std::max(static_cast<int32_t>(SSGetLong()), 0);
    // Steps over the zero that StoreServer puts between the time-out and the two states.
    SSGetLong();
    log.Info("States:\n");
    m_state = static_cast<int32_t>(SSGetLong());
    m_gameState = static_cast<int32_t>(SSGetLong());
    log.Info("---> Ending variable restore on reconnect <---\n\n");
}

// Removes the records saved for m_reserveId. Each failure is logged and the remaining kinds of
// record are still tried; within the packet log, however, the first failed delete ends the loop.
void CServerTableBase::DeleteRestore()
{
    if (!m_pDB)
        return;
    uint32_t const user = static_cast<uint32_t>(m_reserveId);
    char const* const failure = "CServerTableBase::DeleteRestore: db call returned error:";
    uint32_t count = 0;
    int32_t status = 0;
    if (m_pDB->CountUserRaw(user, "reconnectLog", count, status) && status) {
        for (uint32_t index = kFirstLogIndex; index < count + kFirstLogIndex; ++index) {
            status = 0;
            if (!m_pDB->DeleteRaw(user, "reconnectLog", index, status) || !status) {
                DrainDbErrors(*m_pDB, failure, log);
                break;
            }
        }
    } else {
        DrainDbErrors(*m_pDB, failure, log);
    }
    // The types and keys must be the ones used by SaveVarStore and SavePendingCashAndTableId,
    // otherwise a record outlives the cleanup.
    struct Record {
        char const* type;
        uint32_t key;
    } const records[] = { { "varStore", 0 }, { "pendingCash", 1 }, { "cashBalanceAtReconnect", kCashBalanceIndex },
        { "tableId", 2 } };
    for (Record const& record : records) {
        status = 0;
        if (!m_pDB->DeleteRaw(user, record.type, record.key, status) || !status)
            DrainDbErrors(*m_pDB, failure, log);
    }
    if (GameSessionBase* session = GetGameSession(user))
        session->DeleteReconnect();
    else
        log.Info("DeleteRestore: found no game session for cust %u", static_cast<unsigned>(user));
}

// Handles at most one waiting packet per call and returns 1 also when there is no node or no data,
// so the end of the reconnect shows in m_restorePhase and not in the result.
int32_t CServerTableBase::WaitForReconnectEnd()
{
    CCommNode* node = m_pTableNode.get();
    if (!node || !node->IsDataAvailable(false))
        return 1;
    if (!node->RecvKCBLPacket())
        return log.Error("CServerTableBase::WaitForReconnectEnd: tableNode RecvKCBLPacket failed");
    node->recvKCBL.MainChunk();
    node->recvKCBL.FirstItem();
    if (node->recvKCBL.FindItem(tp::kReconnectEnd))
        m_restorePhase = 2;
    // Frees the received packet whether or not it held the end item.
    node->RecvKCBLFree();
    return 1;
}

// Sends one packet with the answer item, the user and the answer over the slot allocation node.
// The items are added in that order, and the first one that fails stops the packet from being
// sent.
int32_t CServerTableBase::SendReconnectAnswer(int32_t user, int32_t answer)
{
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendReconnectAnswer: slotAllocNode SendInit failed");
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kRequestReconnectAnswer, KEND) || !kcbl.NewItem(tp::kId, KLONG, user, KEND)
        || !kcbl.NewItem(tp::kAnswer, KLONG, answer, KEND))
        return log.Error("CServerTableBase::SendReconnectAnswer: slotAllocNode NewItem failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendReconnectAnswer: slotAllocNode SendKCBLPacket failed");
    return 1;
}
