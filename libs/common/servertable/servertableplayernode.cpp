// Players' requests on the player node, the seats' money, the per-player
// game settings ("GameSpec"), and the requests on the slot allocation node that are
// looked at before the seat requests.
#include "common/servertable/servertablebase.h"

#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffserver.h"
#include "wirelink/socket/socketticker.h"

#include <cstring>
#include <new>

namespace {
// Serves the players' own requests and brings a returning player back to the table.
// ReadPlayerNodeMessages drains the player node and answers on it; ReadClientRequests peeks at the
// slot allocation node, takes the requests it knows and leaves the others in place. A reconnect
// request leads to HandleReconnectRequest, which opens a node for that user, replays the packet
// log and sends the present state through TrigSendGameSpecData and SendPlayerNodeReconnectData.
// Several failures that concern a single user end in CrashUser for him.
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

// The private chunk `name` addressed as the server acts on it: number 0 and a
// user id of 1 or more. The chunk is entered when it counts.
bool EnterRequest(CCommNode* node, char const* name, int32_t& user)
{
    // A successful call that leaves -1 in number found no such chunk, so -1 has to be set
    // beforehand.
    int32_t number = -1;
    user = 0;
    if (!CTableBase::RecvEnterPrivatePlayerData(node, number, user, name) || number == -1)
        return false;
    if (number != 0 || user < 1) {
        // A chunk with a wrong address has been entered by now and must be left again, or the next
        // search would start inside it.
        CTableBase::RecvExitPlayerData(node);
        return false;
    }
    return true;
}
} // namespace

int CServerTableBase::ReadPlayerNodeMessages(CCommNode* node)
{
    // The first receive is made without asking for data, so the caller is expected to know that a
    // packet waits; further ones are taken while data is there. Each packet is tried against the
    // request types in turn, since one type does not exclude the next. Only a failed receive, send
    // or nickname exit ends with 0; a refused request does not.
    do {
        if (!node->RecvKCBLPacket())
            return log.Error("CServerTableBase::CheckForPracticeMessage couldn't recv packet");
        struct Free {
            CCommNode* node;
            // Frees the received packet at the end of each round and on the early returns too. It
            // is set up after the receive, so a failed one frees nothing.
            ~Free() { node->RecvKCBLFree(); }
        } freeAtEnd { node };
        CKCBL& kcbl = node->recvKCBL;
        int32_t const tableId = GetTable().tableId();
        int32_t user = 0;

        // A request without its value comes from one user's process: it is
        // logged and dropped, and the table goes on for everyone.
        if (EnterRequest(node, tp::kSetNickname, user)) {
            char name[tp::kNickNameLength + 1] = {};
            bool const read = kcbl.GetItem(tp::kNickName, KSTRING, tp::kNickNameLength + 1, name, KEND) != 0;
            if (!RecvExitPlayerData(node))
                return log.Error("CServerTableBase::CheckForNickNameMessage: Failed to exit private chunk.");
            if (!read) {
                log.Error("CServerTableBase::CheckForNickNameMessage: Couldn't get nickname in game spec packet");
            } else {
                static_assert(sizeof name <= sizeof c2dbUser::m_nickName);
                // The whole buffer is copied with its zero tail, so nothing of a longer old name
                // remains; the assertion above keeps the copy inside m_nickName. A missing record
                // is passed over, and the seats still get the name.
                if (c2dbUser* record = GetUser(user, 0))
                    std::memcpy(record->m_nickName, name, sizeof name);
                int32_t const slots = SlotCount();
                for (int32_t slot = 0; slot < slots; ++slot) {
                    if (Seat(slot) && Seat(slot)->m_user == user)
                        Seat(slot)->SetUserName(name);
                }
                if (!node->SendInit() || !SendEnterPlayerData(node, 0, user, tp::kGetNickname)
                    || !node->sendKCBL.NewItem(tp::kNick, KSTRING, name, KEND) || !SendExitPlayerData(node)
                    || !node->SendKCBLPacket(false))
                    return log.Error("CServerTableBase::CheckForNickNameMessage: playerNode SendKCBLPacket failed");
            }
        }

        if (EnterRequest(node, tp::kSetPlayerIcon, user)) {
            int32_t icon = 0;
            bool const read = kcbl.GetItem(tp::kPlayerIcon, KLONG, &icon, KEND) != 0;
            RecvExitPlayerData(node);
            if (!read) {
                log.Error(
                    "CServerTableBase::CheckForPlayerIconMessage: Couldn't get player icon index in game spec packet");
            } else {
                // The picture is kept twice: in the user record, and per slot in the array
                // AddIconData reads. A user with several seats gets it on each of them.
                if (c2dbUser* record = GetUser(user, 0))
                    record->m_picture = icon;
                int32_t const slots = SlotCount();
                for (int32_t slot = 0; slot < slots; ++slot) {
                    if (Seat(slot) && Seat(slot)->m_user == user)
                        m_pPicIndexes[slot] = icon;
                }
                if (!node->SendInit() || !SendEnterPlayerData(node, 0, user, tp::kGetPlayerIcon)
                    || !node->sendKCBL.NewItem(tp::kAvatar, KLONG, icon, KEND) || !SendExitPlayerData(node)
                    || !node->SendKCBLPacket(false))
                    return log.Error("CServerTableBase::CheckForPlayerIconMessage: playerNode SendKCBLPacket failed");
            }
        }

        if (EnterRequest(node, tp::kSetSessionLimit, user)) {
            uint32_t minutes = 0;
            // The session limit and the reality check both carry their minutes under kNewLimit;
            // only the name of the chunk tells them apart, so the value must be read before the
            // chunk is left.
            bool const read = kcbl.GetItem(tp::kNewLimit, KULONG, &minutes, KEND) != 0;
            RecvExitPlayerData(node);
            GameSessionBase* session = GetGameSession(static_cast<uint32_t>(user));
            if (!read)
                log.Error(
                    "CServerTableBase::CheckForSetSessionLimit: Couldn't get new session limit in game spec packet");
            else if (!session)
                log.Error("CServerTableBase::CheckForSetSessionLimit: Couldn't find players game session for user %u",
                    static_cast<unsigned>(user));
            else
                session->SetSessionLimit(minutes);
        }

        if (EnterRequest(node, tp::kSetRealityCheck, user)) {
            uint32_t minutes = 0;
            bool const read = kcbl.GetItem(tp::kNewLimit, KULONG, &minutes, KEND) != 0;
            RecvExitPlayerData(node);
            GameSessionBase* session = GetGameSession(static_cast<uint32_t>(user));
            if (!read)
                log.Error("CServerTableBase::CheckForSetRealityCheck: Couldn't get new reality check interval in game "
                          "spec packet");
            else if (!session)
                log.Error("CServerTableBase::CheckForSetRealityCheck: Couldn't find players game session for user %u",
                    static_cast<unsigned>(user));
            else
                session->SetRealityCheckInterval(minutes);
        }

        // Play for fun settles its money as practice play does.
        bool const practiceMoney = IsPlayingForPractice() || m_tableMode == 7;
        // A tournament goes before practice: with m_tableMode 7 and a tournament running, only the
        // tournament request is answered. At other tables the pointer stays null and neither chunk
        // is looked for.
        char const* request = IsPlayingTournament() ? tp::kGetForTournamentMoney
            : practiceMoney                         ? tp::kGetForPracticeMoney
                                                    : nullptr;
        if (request && EnterRequest(node, request, user)) {
            RecvExitPlayerData(node);
            char const* answer = IsPlayingTournament() ? tp::kTournamentMoney : tp::kPracticeMoney;
            xmoney money;
            int32_t found = 0;
            if (!db_GetUserCash(static_cast<uint32_t>(user), money, found) || !found) {
                if (m_pDB)
                    DrainDbErrors(*m_pDB, "CServerTableBase::CheckForPracticeMessage: db call returned error:", log);
                log.Error(
                    "CServerTableBase::CheckForPracticeMessage - Can't get cash for User=%d Table=%d", user, tableId);
                CrashUser(static_cast<uint32_t>(user));
            }
            if (!node->SendInit() || !SendEnterPrivatePlayerData(node, 0, user, answer)
                || !node->sendKCBL.NewItem(answer, KMONEY, &money, KEND) || !SendExitPrivatePlayerData(node)
                || !node->SendKCBLPacket(false))
                return log.Error("CServerTableBase::CheckForPracticeMessage: playerNode SendKCBLPacket failed");
        }
        // Setting practice money is closed during a tournament even if the table is otherwise a
        // practice table. An amount of 0 or less is dropped without a log line.
        if (practiceMoney && !IsPlayingTournament() && EnterRequest(node, tp::kSetForPracticeMoney, user)) {
            xmoney amount;
            bool const read = kcbl.GetItem(tp::kPracticeMoney, KMONEY, &amount, KEND) != 0;
            RecvExitPlayerData(node);
            if (!read)
                log.Error("CServerTableBase::CheckForPracticeMessage: Couldn't get money in game spec packet");
            else if (amount > 0) {
                int32_t done = 0;
                // No handle, a failed call and a call that reports nothing done are treated alike;
                // the first leaves no errors to drain.
                if (!m_pDB || !m_pDB->PracticeSetUserCash(static_cast<uint32_t>(user), amount, done) || !done) {
                    if (m_pDB)
                        DrainDbErrors(
                            *m_pDB, "CServerTableBase::CheckForPracticeMessage: db call returned error:", log);
                    log.Error(
                        "CServerTableBase::CheckForPracticeMessage - Can't set practice cash for User=%d Table=%d",
                        user, tableId);
                    CrashUser(static_cast<uint32_t>(user));
                }
            }
        }
    } while (node->IsDataAvailable(false));
    return 1;
}

int32_t CServerTableBase::AddPlayerMoneyData(int32_t slot)
{
    // Writes into the open packet of the player node, so SendInit must come first, as in
    // SendMoneyData. Slot -1 gives a list with one entry for each slot in order; a single slot
    // gives an entry that names its slot. Both call AddPlayerMoneyCallback after the entry, so
    // whatever it adds follows the seat it belongs to.
    CKCBL& kcbl = m_pPlayerNode->sendKCBL;
    int32_t const slots = SlotCount();
    int32_t const tableId = GetTable().tableId();
    // A user whose cash cannot be read is treated as gone; his seat shows 0.
    auto cashOf = [&](int32_t user, bool all) {
        // The second argument changes only the log text. A failed call and an unknown user lead to
        // the same end, but only for the former are database errors drained.
        xmoney money;
        int32_t found = 0;
        int32_t const ok = db_GetUserCash(static_cast<uint32_t>(user), money, found);
        if (ok && found)
            return money;
        if (!ok && m_pDB)
            DrainDbErrors(*m_pDB, "CServerTableBase::AddPlayerMoneyData: db call returned error:", log);
        if (!ok && all)
            log.Error("CServerTableBase::AddPlayerMoneyData - GetUserCash failed (all)   for User=%d Table=%d", user,
                tableId);
        else if (!ok)
            log.Error("CServerTableBase::AddPlayerMoneyData - GetUserCash failed  User=%d Table=%d", user, tableId);
        else if (all)
            log.Error(
                "CServerTableBase::AddPlayerMoneyData - User doesnt exists (all)  for User=%d Table=%d", user, tableId);
        else
            log.Error("CServerTableBase::AddPlayerMoneyData - User doesnt exists User=%d Table=%d", user, tableId);
        CrashUser(static_cast<uint32_t>(user));
        return xmoney(0);
    };
    if (slot == -1) {
        if (!kcbl.NewItem(tp::kMoneyList, KEND))
            return log.Error("CServerTableBase::AddPlayerMoneyData: New item 'M' failed");
        for (int32_t each = 0; each < slots; ++each) {
            CPlayerConnection const* seat = Seat(each);
            xmoney money(0);
            // No cash is looked up for a slot with status 0 or without a user, yet its entry with
            // 0 is still written to keep the positions right.
            if (seat && seat->SlotStatus() != 0 && seat->m_user != 0)
                money = cashOf(seat->m_user, true);
            if (!kcbl.NewItem(tp::kListItem, KMONEY, &money, KEND))
                return log.Error("CServerTableBase::AddPlayerMoneyData: New item 'D' failed");
            if (!AddPlayerMoneyCallback(each))
                return log.Error("CServerTableBase::AddPlayerMoneyData: callback failed");
        }
        return 1;
    }
    // With six slots, 0 to 5 pass; -2 and 6 are refused, and -1 has been dealt with above.
    if (slot < 0 || slot >= slots)
        return log.Error("CServerTableBase::AddPlayerMoneyData: Slot is invalid: %d", slot);
    if (!kcbl.NewItem(tp::kMoneyJoin, KEND))
        return log.Error("CServerTableBase::AddPlayerMoneyData: New item 'MJ' failed");
    CPlayerConnection const* seat = Seat(slot);
    xmoney money(0);
    // Unlike the list, this does not ask for SlotStatus, so a seat with status 0 shows the cash of
    // its user.
    if (seat && seat->m_user != 0)
        money = cashOf(seat->m_user, false);
    if (!kcbl.NewItem(tp::kListItem, KLONG, slot, KMONEY, &money, KEND))
        return log.Error("CServerTableBase::AddPlayerMoneyData: New item 'D' failed");
    if (!AddPlayerMoneyCallback(slot))
        return log.Error("CServerTableBase::AddPlayerMoneyData: callback failed on moneyjoin");
    return 1;
}

int32_t CServerTableBase::TrigSendGameSpecData(uint32_t user)
{
    if (user == 0)
        return log.Error("CServerTableBase::TrigSendGameSpecData: Missing player id.");
    CCommNode* node = m_pPlayerNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::TrigSendGameSpecData: Unable to init gamespec send");
    if (!SendEnterPrivatePlayerData(node, 0, static_cast<int32_t>(user), tp::kGameSpec))
        return log.Error("CServerTableBase::TrigSendGameSpecData: Failed to enter private player data.");
    if (!node->sendKCBL.NewItem(tp::kMaxIdle, KLONG, m_maxTimeOuts, KEND))
        return log.Error("CServerTableBase::TrigSendGameSpecData: Can't add maxIdle time");
    xmoney money;
    int32_t found = 0;
    int32_t const tableId = GetTable().tableId();
    // Neither failure ends the method: the user is given to CrashUser, but the money item is still
    // added and the packet is completed.
    if (!db_GetUserCash(user, money, found)) {
        if (m_pDB)
            DrainDbErrors(*m_pDB, "CServerTableBase::TrigSendGameSpecData: db call returned error:", log);
        log.Error("CServerTableBase::TrigSendGameSpecData - GetUserCash failed (all) for User=%d Table=%d",
            static_cast<int>(user), tableId);
        CrashUser(user);
    } else if (!found) {
        log.Error("CServerTableBase::TrigSendGameSpecData - User doesnt exists (all) for User=%d Table=%d",
            static_cast<int>(user), tableId);
        CrashUser(user);
    }
    if (!node->sendKCBL.NewItem(tp::kMoney, KMONEY, &money, KEND))
        return log.Error("CServerTableBase::TrigSendGameSpecData: Can't add money");
    // AddGameSpecData takes no argument, so the user is put in the field before the call.
    m_gameSpecUser = static_cast<int32_t>(user);
    AddGameSpecData();
    if (!SendExitPrivatePlayerData(node))
        return log.Error("CServerTableBase::TrigSendGameSpecData: Failed to exit private data chunk.");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::TrigSendGameSpecData: Can't send packet on gamespec send");
    return 1;
}

int32_t CServerTableBase::ReadClientRequests(CCommNode* node)
{
    // Peeks at the packet without taking it. Each request dealt with here must free the contents
    // and delete the packet itself; the rest are only freed.
    if (!node->SnoopRecvKCBLPacket())
        return log.Error("CServerTableBase::CheckForClientRequests: slotAllocNode SnoopRecvKCBLPacket failed");
    CKCBL& kcbl = node->recvKCBL;
    int32_t const tableId = GetTable().tableId();
    kcbl.MainChunk();
    kcbl.FirstItem();
    // Taken before FindItem moves the position. It can be null, which the test for the time
    // request allows for.
    char const* first = kcbl.GetKeyword();
    if (kcbl.FindItem(tp::kRequestReconnect)) {
        int32_t user = 0;
        bool const readable = kcbl.GetItem(tp::kId, KLONG, &user, KEND) != 0;
        // The id is already copied, so the packet can go. It is deleted even when unreadable, or
        // the next peek would meet it again, and before the reconnect starts, which runs
        // SocketTicker and xHandler.
        node->SnoopFreeKCBL();
        node->SnoopDeletePacket();
        if (!readable) {
            log.Error("CServerTableBase::CheckForClientRequests: slotAllocNode GetItem id failed for RequestReconnect");
            return 1;
        }
        return HandleReconnectRequest(user);
    }
    kcbl.MainChunk();
    kcbl.FirstItem();
    if (first && std::strcmp(first, tp::kRequestTimeDiff) == 0) {
        int32_t user = 0;
        if (!kcbl.GetItem(tp::kId, KLONG, &user, KEND)) {
            log.Error("CServerTableBase::CheckForClientRequests: slotAllocNode GetItem id failed for RequestTimeDiff");
            node->SnoopFreeKCBL();
            node->SnoopDeletePacket();
            return 1;
        }
        // The time request of the user in m_reserveId is what makes the creator ready; with
        // m_reserveId 0 nobody matches, not even user 0.
        if (m_reserveId != 0 && user == m_reserveId)
            m_creatorReady = 1;
        node->SnoopFreeKCBL();
        node->SnoopDeletePacket();
        std::unique_ptr<CTimeDiffServer> server(
            new (std::nothrow) CTimeDiffServer(GetTableName(), ":timeDiff", tableId, 0, 0, false));
        if (!server)
            return log.Error("CServerTableBase::CheckForClientRequests: No memory for timediffserver");
        server->SetId(user);
        server->SetObjName(GetTableName(), GetTableSubType());
        if (!server->Init())
            return log.Error("CServerTableBase::CheckForClientRequests: timediffserver Init failed");
        // The list keeps the server alive after this method. It is filled only after a successful
        // Init and before the answer, so the user is not told 1 about a server that could not
        // start.
        m_timeDiffServers.push_back(std::move(server));
        if (!SendTimeDiffAnswer(user, 1))
            return log.Error("CServerTableBase::CheckForClientRequests: SendTimeDiffAnswer failed");
        return 1;
    }
    // Leaving is looked at here only while m_reserveId is set; otherwise the packet stays for the
    // seat requests.
    if (m_reserveId != 0) {
        int32_t number = -1;
        int32_t user = 0;
        if (RecvEnterPrivatePlayerData(node, number, user, tp::kDeAllocateSlot) && number != -1) {
            int32_t slot = 0;
            if (!kcbl.GetItem(tp::kSlot, KLONG, &slot, KEND)) {
                log.Error("CServerTableBase::CheckForClientRequests: GetItem 'Slot' failed for User=%d Table=%d", user,
                    tableId);
                node->SnoopFreeKCBL();
                node->SnoopDeletePacket();
                CrashUser(static_cast<uint32_t>(user));
                return 1;
            }
            // Only kLeaveTable is settled here. A request for another slot number falls through
            // and keeps its packet.
            if (slot == tp::kLeaveTable) {
                node->SnoopFreeKCBL();
                node->SnoopDeletePacket();
                if (IsPlayerNotPlaying(user)) {
                    log.Info("CServerTableBase::CheckForClientRequest - Player isn't playing for User=%d Table=%d",
                        user, tableId);
                    CrashUser(static_cast<uint32_t>(user));
                } else if (!SendExitSignal(user)) {
                    log.Error("CServerTableBase::CheckForClientRequests: SendExitSignal failed for User=%d Table=%d",
                        user, tableId);
                    CrashUser(static_cast<uint32_t>(user));
                }
                return 1;
            }
        }
    }
    // Freed but not deleted, so the packet is still there for the reader that comes next.
    node->SnoopFreeKCBL();
    return 1;
}

int32_t CServerTableBase::HandleReconnectRequest(int32_t user)
{
    int32_t const tableId = GetTable().tableId();
    // The answer goes out before the long work starts, and the ticker gives it a chance to leave.
    SendReconnectAnswer(user, 1);
    SocketTicker(0);

    m_pReconnectNode.reset(new (std::nothrow) CCommNode(m_nodeFlag, GetTableName(), tableId, 0, 0));
    if (!m_pReconnectNode)
        return log.Error("CServerTableBase::CheckForClientRequests: No memory for reconnectNode");
    // The burst goes to the returning client alone.
    struct Drop {
        // Refers to the member itself, because SendPlayerSeats uses m_pReconnectNode too. The node
        // is dropped on every return from here on, successful or not.
        std::unique_ptr<CCommNode>& node;
        ~Drop() { node.reset(); }
    } dropAtEnd { m_pReconnectNode };
    CCommNode& reconnect = *m_pReconnectNode;
    reconnect.SetId(static_cast<uint32_t>(user));
    reconnect.SetObjName(GetTableName(), GetTableSubType());
    if (!reconnect.InitCommNode(GetNodeType()))
        return log.Error("CServerTableBase::CheckForClientRequests: Couldn't init reconnectNode");
    reconnect.recvKCBL.RestartMode(0);

    // At a running table the seats and the session are taken as they are, and only the settings go
    // out before the log. In restore mode they must be rebuilt first, and the player node data and
    // seats are sent ahead of the log as well.
    if (!m_restoreMode) {
        // Failing here costs only this user: he goes to CrashUser and the result is 1. In restore
        // mode below, the same failure also makes the method fail.
        if (!TrigSendGameSpecData(static_cast<uint32_t>(user))) {
            log.Error("CServerTableBase::CheckForClientRequests: Couldn't trig game spec data for User=%d Table=%d",
                user, tableId);
            CrashUser(static_cast<uint32_t>(user));
            return 1;
        }
    } else {
        // Must come before the loops below, which look for the user in the seats and expect each
        // slot to have one.
        RestoreServerPlayerConnections();
        int32_t const slots = SlotCount();
        for (int32_t slot = 0; slot < slots; ++slot) {
            if (Seat(slot)->m_user != user)
                continue;
            if (!m_pDB->SetTableUser(
                    static_cast<uint32_t>(tableId), static_cast<uint32_t>(slot), static_cast<uint32_t>(user))) {
                DrainDbErrors(*m_pDB, "CheckForClientRequests: db call returned error:", log);
                CrashUser(static_cast<uint32_t>(user));
                return log.Error("CheckForClientRequests: SetTableUser failed at restore");
            }
        }
        GameSessionBase* session = CreateGameSession(static_cast<uint32_t>(user));
        if (!session) {
            CrashUser(static_cast<uint32_t>(user));
            return log.Error("CheckForClientRequests: failed to create game session at restore");
        }
        if (!session->RestoreReconnect()) {
            CrashUser(static_cast<uint32_t>(user));
            return log.Error("CheckForClientRequests: failed to restore game session");
        }
        SendPlayerNodeReconnectData(user);
        if (!TrigSendGameSpecData(static_cast<uint32_t>(user))) {
            CrashUser(static_cast<uint32_t>(user));
            return log.Error("CServerTableBase::CheckForClientRequests: Couldn't trig game spec data on restore for "
                             "User=%d Table=%d",
                user, tableId);
        }
        // Sent before the other players are removed, so the list still contains them; afterwards
        // their seats would be cleared.
        if (!SendPlayerSeats()) {
            log.Error("CServerTableBase::CheckForClientRequests: Can't send players seats for User=%d Table=%d", user,
                tableId);
            CrashUser(static_cast<uint32_t>(user));
            return log.Error("CServerTableBase::CheckForClientRequests: Couldn't send player seats on restore");
        }
        if (m_exclusive)
            DeallocateOtherPlayers(user);
        int32_t seatOfUser = -1;
        // Stops at the first match: a user at slots 2 and 5 is logged at 2.
        for (int32_t slot = 0; slot < slots && seatOfUser < 0; ++slot) {
            if (Seat(slot)->m_user == user)
                seatOfUser = slot;
        }
        if (seatOfUser >= 0)
            m_playerHistoryLogger.LogEnterGame(user, seatOfUser);
        else
            log.Error("CServerTableBase::CheckForClientRequests: Player not found in playerConnections array.");
        SendUpdatedTournamentInfo();
    }
    AddUserToClientPresentationList(user);

    log.Info("-- Bursting packet log! -- \n");
    // Counts the packets sent so that the ticker runs after every seventh: a log of 20 packets
    // gives two calls, after 7 and 14.
    size_t sent = 0;
    for (std::string& packet : m_packetLog) {
        if (!reconnect.SendInit())
            return log.Error("CServerTableBase::CheckForClientRequests: Can't init send for reconnectNode");
        log.Info("Send on reconnect:\n%s\n", packet.c_str());
        if (!reconnect.SendPacket(packet.data(), static_cast<uint32_t>(packet.size()), false))
            return log.Error("CServerTableBase::CheckForClientRequests: Can't send packet to reconnectNode");
        // Let the communication library move a long burst out as it goes.
        if (++sent % 7 == 0)
            SocketTicker(0);
    }
    log.Info("-- Done Bursting packet log! -- \n");

    // In restore mode this was sent before the log. Here it follows the log, so the present state
    // comes after the replayed history.
    if (!m_restoreMode) {
        SendPlayerNodeReconnectData(user);
        xHandler();
    }
    CCommNode& table = *m_pTableNode;
    if (!table.SendInit())
        return log.Error("CServerTableBase::CheckForClientRequests: tableNode SendInit failed");
    if (!table.sendKCBL.NewItem(tp::kHello, KLONG, user, KEND))
        return log.Error("CServerTableBase::CheckForClientRequests: tableNode NewItem 'Hello' failed");
    if (!table.SendKCBLPacket(false))
        return log.Error("CServerTableBase::CheckForClientRequests: tableNode SendKCBLPacket failed");
    if (!reconnect.SendInit())
        return log.Error("CServerTableBase::CheckForClientRequests: reconnectNode SendInit failed");
    // Closes the burst on the same node that carried it. An error further up returns before this,
    // and the client gets no end mark.
    if (!reconnect.sendKCBL.NewItem(tp::kReconnectEnd, KEND))
        return log.Error("CServerTableBase::CheckForClientRequests: reconnectNode NewItem 'ReconnectEnd' failed");
    if (!reconnect.SendKCBLPacket(false))
        return log.Error("CServerTableBase::CheckForClientRequests: reconnectNode SendKCBLPacket failed");

    PlayerRestored(user);
    xHandler();
    xHandler();
    // Reached only when the steps above went through, so a failed restore leaves the phase as it
    // was.
    if (m_restoreMode)
        m_restorePhase = 1;
    return 1;
}

int32_t CServerTableBase::SendPlayerNodeReconnectData(int32_t user)
{
    if (!SendSlotStatusData())
        return log.Error("CServerTableBase::SendPlayerNodeReconnectData: SendSlotStatusData failed");
    // The slot status has no addressee, but money, bubbles, ids and icons go to the user alone.
    // With user 0 they would be sent at the top level. The first failure stops the rest.
    if (!SendMoneyData(-1, user))
        return log.Error("CServerTableBase::SendPlayerNodeReconnectData: SendMoneyData failed");
    if (!SendThinkBubbles(user))
        return log.Error("CServerTableBase::SendPlayerNodeReconnectData: SendThinkBubbles failed");
    if (!SendTournamentInfo())
        return log.Error("CServerTableBase::SendPlayerNodeReconnectData: SendTournamentInfo failed");
    // At a solo table this calls StartServerMillionSpin in place of sending ids, and the bubbles
    // above are left out.
    if (!SendPlayerIds(user))
        return log.Error("CServerTableBase::SendPlayerNodeReconnectData: SendPlayerIds failed");
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->SlotStatus() != 0 && !SendIconData(slot, user))
            return log.Error(
                "CServerTableBase::SendPlayerNodeReconnectData: SendIcon data failed for player: %d at slot: %d", user,
                slot);
    }
    return AddCustomDataCallback(1);
}
