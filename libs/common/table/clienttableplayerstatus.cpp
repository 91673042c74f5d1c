// The player node of CClientTableBase: money, think bubbles, player ids,
// icons and names per slot, and the player's own notices.
#include "common/table/clienttablebase.h"

#include "common/table/tableprotocol.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "wirelink/node/commnode.h"

#include <string>

namespace tp = tableprotocol;

// Drains the player node packet by packet and spreads the contents over the per-slot arrays, the
// seats and coordinator messages. A packet is first tried as one of three private chunks for a
// client; failing that, it is read as table data, where the first matching keyword decides its
// meaning and avatar or nickname chunks may follow. Screens are refreshed once after the whole
// batch, not per packet. The two senders at the end only ask for a change; the local arrays follow
// when the matching chunk comes back.
static ox::log::Log const log("game.general.clienttablebase");

namespace {

constexpr size_t kSendNickLength = 31;

// Text value `n` of the current item cut to `maxBytes`; false when missing.
bool TextValue(CKCBL& kcbl, int32_t n, size_t maxBytes, std::string& out)
{
    // Reads from the current item, so the caller must have found the right one first. On a missing
    // value `out` keeps its old content.
    char const* text = kcbl.GetString(n);
    if (!text)
        return false;
    out = text;
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    return true;
}

// Receivers tell the arguments apart by position alone, so the order in each call is part of the
// message.
void Post(char const* name, std::initializer_list<std::string> arguments)
{
    msgcoord::Message message(name);
    for (std::string const& argument : arguments)
        message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

std::string MoneyText(xmoney const& amount) { return amount.ToString(-1, -1, xmoney::ROUND_TRUNCATE); }

} // namespace

// Loops until no packet is waiting. A packet that cannot be received, or a private chunk that
// cannot be read, ends the loop at once and skips the closing PlayerStatusChanged, even if earlier
// packets changed something.
int32_t CClientTableBase::CheckPlayerStatusData()
{
    CCommNode* node = m_pPlayerNode.get();
    int32_t anyChanged = 0;
    while (node && node->IsDataAvailable(true)) {
        if (!node->RecvKCBLPacket())
            return log.Error("CClientTableBase::CheckPlayerStatusData couldn't recv packet");
        HandlePacketRecv();
        CKCBL& kcbl = node->recvKCBL;
        int32_t a = -1;
        int32_t user = 0;
        int32_t result = 1;
        bool handled = false;
        // The three private chunks for this client, each a = 0 and a user.
        auto enter = [&](char const* name) {
            if (!RecvEnterPrivatePlayerData(node, a, user, name)) {
                result = 0;
                return false;
            }
            if (a == -1)
                return false;
            if (a == 0 && user > 0)
                return true;
            RecvExitPrivatePlayerData(node);
            return false;
        };
        auto leave = [&]() {
            if (!RecvExitPrivatePlayerData(node))
                result = log.Error("CClientTableBase::CheckPlayerStatusData: Failed to exit private chunk.");
        };
        if (enter(tp::kPracticeMoney)) {
            handled = true;
            if (user == m_playerId) {
                xmoney amount;
                kcbl.FirstItem();
                if (!kcbl.GetItem(tp::kPracticeMoney, KMONEY, &amount, KEND))
                    result = log.Error("Couldn't get practice money ");
                else if (m_practiceMoneyState == 1)
                    m_practiceMoneyState = 3; // settled by the server's answer
            }
            if (result)
                leave();
        } else if (result && enter(tp::kJoinRequest)) {
            handled = true;
            int32_t requestId = 0;
            std::string name;
            std::string reason;
            kcbl.FirstItem();
            // Missing fields are tolerated. A request id left at 0 is later taken by
            // SendRequestAnswer as nothing to answer, and missing texts stay empty.
            kcbl.GetItem(tp::kRequestId, KLONG, &requestId, KEND);
            kcbl.FirstItem();
            if (kcbl.FindItem(tp::kName))
                TextValue(kcbl, 0, tp::kJoinNameLength, name);
            kcbl.FirstItem();
            if (kcbl.FindItem(tp::kReason))
                TextValue(kcbl, 0, tp::kJoinReasonLength, reason);
            // In bot mode no box appears, yet the chunk is still left properly so that the packet
            // can be released.
            if (!m_botMode)
                ShowRequestBox(requestId, name.c_str(), reason.c_str());
            leave();
        } else if (result && enter(tp::kGameSpec)) {
            handled = true;
            kcbl.FirstItem();
            if (!kcbl.GetItem(tp::kMaxIdle, KLONG, &m_maxIdle, KEND))
                result = log.Error("Couldn't get max idle time in game spec packet");
            // The idle time is taken whatever user the chunk names, but the money only when it is
            // the local player's.
            if (result && user == m_playerId) {
                kcbl.FirstItem();
                if (!kcbl.GetItem(tp::kMoney, KMONEY, &m_money, KEND))
                    result = log.Error("Couldn't get money in game spec packet");
            }
            // Has to run before leave(), while the chunk is still open for reading.
            if (result && !ParseGameSpec())
                result = log.Error("Couldn't parse game spec data");
            if (result)
                leave();
        }
        // None of the private chunks matched and none failed, so the packet is table data.
        if (result && !handled) {
            int32_t number = -1;
            int32_t plUser = 0;
            if (!RecvEnterPrivatePlayerData(node, number, plUser, tp::kPlNode)) {
                result = 0;
            } else {
                int32_t changed = 0;
                (void)GetPlayerStatusData(changed);
                if (changed == 1)
                    anyChanged = 1;
                // Only a chunk that was really entered may be exited; -1 means there was none.
                if (number != -1)
                    RecvExitPrivatePlayerData(node);
            }
        }
        // A handler may have taken the table down.
        if (m_pPlayerNode.get() != node)
            return result;
        // Released before the failure check, so both outcomes give the packet back.
        node->RecvKCBLFree();
        if (!result)
            return 0;
    }
    if (anyChanged)
        PlayerStatusChanged();
    return 1;
}

// Reads one table packet. The keywords are tried in a fixed order and only the first match is
// handled. `changed` starts at 1 and is cleared by branches that bring only limits or notices. An
// error in the keyword part returns at once, so avatar and nickname chunks in the same packet are
// then skipped.
int32_t CClientTableBase::GetPlayerStatusData(int32_t& changed)
{
    changed = 1;
    CCommNode* node = m_pPlayerNode.get();
    if (!node)
        return 0;
    CKCBL& kcbl = node->recvKCBL;
    kcbl.RestartMode(1);
    int32_t const slots = static_cast<int32_t>(m_slotStatus.size());
    // Leaves the found header as the current item. Branches that pass a null keyword to GetItem
    // without calling nextList read their values from that header.
    auto has = [&kcbl](char const* keyword) {
        kcbl.FirstItem();
        return kcbl.FindItem(keyword) != 0;
    };
    // The "D" items follow their header; each read moves past the last.
    auto nextList = [&kcbl]() {
        kcbl.NextItem(0);
        return kcbl.FindItem(tp::kListItem) != 0;
    };

    if (has(tp::kServerMsg)) {
        std::string text;
        TextValue(kcbl, 0, tp::kServerMsgLength, text);
    } else if (has(tp::kMoneyList)) {
        // The list carries one item per slot, in slot order. If it is too short, the slots before
        // the gap keep their new balances. Each balance is stored before its callback runs, so the
        // callback can read it.
        for (int32_t slot = 0; slot < slots; ++slot) {
            xmoney amount;
            if (!nextList() || !kcbl.GetItem(nullptr, KMONEY, &amount, KEND))
                return log.Error("Can't get money on playernode");
            m_balance[slot] = amount;
            if (!GetPlayerMoneyCallback(slot))
                return log.Error("Callback failed: Can't get money on playernode");
        }
    } else if (has(tp::kMoneyJoin)) {
        int32_t slot = 0;
        xmoney amount;
        // The slot number comes from the packet and must pass the range check before it indexes
        // any array.
        if (!nextList() || !kcbl.GetItem(nullptr, KLONG, &slot, KMONEY, &amount, KEND) || slot < 0 || slot >= slots)
            return log.Error("Can't get money (join) on playernode");
        m_balance[slot] = amount;
        // A slot with no limits of its own takes over those of another slot held by the same user.
        // If user 7 has a loss limit of 50 in slot 1 and joins slot 3, slot 3 also gets 50. Limits
        // already present are left alone.
        if (m_lossLimit[slot] < 0 && m_wagerLimit[slot] < 0) {
            m_lossLimit[slot] = xmoney(-1);
            m_wagerLimit[slot] = xmoney(-1);
            CPlayerConnection const* seat = GetPlayerConnection(slot);
            for (int32_t other = 0; seat && other < slots; ++other) {
                CPlayerConnection const* otherSeat = GetPlayerConnection(other);
                if (other == slot || !otherSeat || otherSeat->m_user != seat->m_user)
                    continue;
                // Both values are copied as a pair, even if one is negative. The loop does not
                // stop at a match, so the highest matching slot decides.
                if (m_lossLimit[other] >= 0 || m_wagerLimit[other] >= 0) {
                    m_lossLimit[slot] = m_lossLimit[other];
                    m_wagerLimit[slot] = m_wagerLimit[other];
                }
            }
        }
        if (!GetPlayerMoneyCallback(slot))
            return log.Error("Callback failed: Can't get money (join) on playernode");
    } else if (has(tp::kThinkList)) {
        for (int32_t slot = 0; slot < slots; ++slot) {
            int32_t bubble = 0;
            if (!nextList() || !kcbl.GetItem(nullptr, KLONG, &bubble, KEND))
                return log.Error("Can't get thinkbubble on playernode");
            m_thinkBubble[slot] = bubble;
        }
    } else if (has(tp::kPlayerIdList)) {
        log.Info("Got playerids. They look like this:\n");
        for (int32_t slot = 0; slot < slots; ++slot) {
            int32_t id = 0;
            if (!nextList() || !kcbl.GetItem(nullptr, KLONG, &id, KEND))
                return log.Error("Can't get player ids on playernode");
            CPlayerConnection* seat = GetPlayerConnection(slot);
            // Fills only seats without a user; an id already set by a seat allocation is not
            // overwritten by the list.
            if (seat && seat->m_user == 0)
                seat->m_user = id;
            log.Info("no: %d id: %d\n", slot, id);
        }
        m_playerIdsReceived = 1;
    } else if (has(tp::kIcon)) {
        int32_t slot = 0;
        int32_t icon = 0;
        int32_t flags = 0;
        std::string name;
        // The three numbers are values 0 to 2 of the item, so the name is value 3. Everything is
        // checked before the first array is written.
        if (!nextList() || !kcbl.GetItem(nullptr, KLONG, &slot, KLONG, &icon, KLONG, &flags, KEND)
            || !TextValue(kcbl, 3, tp::kIconNameLength, name) || slot < 0 || slot >= slots)
            return log.Error("Can't get icon on playernode");
        m_iconFlags[slot] = flags;
        m_icon[slot] = icon;
        m_names[slot] = name;
        if (CPlayerConnection* seat = GetPlayerConnection(slot))
            seat->m_secondarySeat = (flags & 4) != 0 ? 1 : 0;
    } else if (has(tp::kTournamentInfo)) {
        // Restart mode is switched off for this one read and put back straight after, since the
        // chunk reads further down use the same KCBL object.
        int32_t const restart = kcbl.GetRestartMode();
        kcbl.RestartMode(0);
        int32_t values[3] {};
        xmoney amount;
        kcbl.FirstItem();
        bool const present = kcbl.GetItem(tp::kPlayerInfo, KLONG, &values[0], KLONG, &values[1], KLONG, &values[2],
                                 KMONEY, &amount, KEND)
            != 0;
        kcbl.RestartMode(restart);
        if (present) {
            msgcoord::Message message(common::messages::kTournamentBusinessUpdatePlayer);
            for (int32_t value : values)
                message.AddArgument(std::to_string(value));
            // An amount of -1 is left out altogether, so receivers get either three or four
            // arguments.
            if (amount != -1)
                message.AddArgument(MoneyText(amount));
            msgcoord::Coordinator::Instance().SendAsync(std::move(message));
        }
    } else if (has(tp::kBetLimitUpdate)) {
        changed = 0;
        xmoney balance;
        xmoney loss;
        xmoney wager;
        // Each lookup rewinds first, so the order of the items does not matter. All three go into
        // locals, and a bad message therefore leaves every slot's limits as they were.
        bool const read = (kcbl.FirstItem(), kcbl.GetItem(tp::kBalance, KMONEY, &balance, KEND))
            && (kcbl.FirstItem(), kcbl.GetItem(tp::kRemainingLossLimit, KMONEY, &loss, KEND))
            && (kcbl.FirstItem(), kcbl.GetItem(tp::kRemainingWagerLimit, KMONEY, &wager, KEND));
        if (!read)
            return log.Error("Bad BetLimitUpdate message");
        for (int32_t slot = 0; slot < slots; ++slot) {
            CPlayerConnection const* seat = GetPlayerConnection(slot);
            int32_t const seated = seat ? seat->m_user : 0;
            // On a table with one slot, a seat without a user also counts as the local player's,
            // so limits arriving before the player id are not lost.
            if (seated == m_playerId || (seated == 0 && slots == 1)) {
                m_lossLimit[slot] = loss;
                m_wagerLimit[slot] = wager;
            }
        }
        Post("UpdateBetLimits", { MoneyText(balance), MoneyText(loss), MoneyText(wager) });
        std::string locked[3];
        // The lock texts are optional, and a notice is posted only when all three are there. They
        // go out in the order 0, 2, 1, not as received.
        if (has(tp::kLocked) && TextValue(kcbl, 0, tp::kLockedTextLength, locked[0])
            && TextValue(kcbl, 1, tp::kLockedTextLength, locked[1])
            && TextValue(kcbl, 2, tp::kLockedTextLength, locked[2]))
            Post("Player.PlayerLimitExceeded", { locked[0], locked[2], locked[1] });
    } else if (has(tp::kGameTimer)) {
        int32_t flag = 0;
        uint32_t count = 0;
        if (!kcbl.GetItem(nullptr, KLONG, &flag, KULONG, &count, KEND))
            return log.Error("Bad GameTimer message");
        Post("CasinoMenu.GameTimer", { flag == 1 ? "1" : "0", std::to_string(count) });
    } else if (has(tp::kRealityCheck)) {
        changed = 0;
        uint32_t count = 0;
        xmoney first;
        xmoney second;
        if (!kcbl.GetItem(nullptr, KULONG, &count, KMONEY, &first, KMONEY, &second, KEND))
            return log.Error("Bad RealityCheck message");
        Post("Player.RealityCheck", { std::to_string(count), MoneyText(first), MoneyText(second) });
    } else if (has(tp::kSessionLimitExceeded)) {
        changed = 0;
        uint32_t count = 0;
        if (!kcbl.GetItem(nullptr, KULONG, &count, KEND))
            return log.Error("Bad SessionLimitExceeded message");
        Post("Player.SessionLimitExceeded", { std::to_string(count) });
    } else if (has(tp::kGameDisabled)) {
        changed = 0;
        uint32_t value = 0;
        if (!kcbl.GetItem(nullptr, KULONG, &value, KEND))
            return log.Error("Bad GameDisabled message");
        Post("Player.GameDisabled", { std::to_string(value) });
    } else if (!GetCustomDataCallback()) {
        return log.Error("Callback failed: Can't get custom data on playernode");
    }

    int32_t a = -1;
    int32_t user = 0;
    if (!RecvEnterPlayerData(node, a, user, tp::kGetPlayerIcon))
        return 0;
    // -1 means the packet holds no avatar chunk, which is normal and not an error.
    if (a != -1) {
        int32_t avatar = 0;
        kcbl.FirstItem();
        if (!kcbl.GetItem(tp::kAvatar, KLONG, &avatar, KEND))
            return log.Error("Failed to get avatar in private chunk.");
        // The chunk is closed before the avatar is used, because the nickname chunk below is
        // searched from outside it.
        if (!RecvExitPlayerData(node))
            return log.Error("Failed to exit private chunk.");
        // One user may hold several seats, so all matching slots are updated, not just the first.
        for (int32_t slot = 0; slot < slots; ++slot)
            if (CPlayerConnection const* seat = GetPlayerConnection(slot); seat && seat->m_user == user)
                m_icon[slot] = avatar;
        ChangePlayerIcon(user, avatar);
    }
    // Needs resetting: an avatar chunk leaves another value here, and a missing nickname chunk
    // could then look present.
    a = -1;
    if (!RecvEnterPlayerData(node, a, user, tp::kGetNickname))
        return 0;
    if (a != -1) {
        std::string nick;
        kcbl.FirstItem();
        if (!kcbl.FindItem(tp::kNick) || !TextValue(kcbl, 0, tp::kNickLength, nick)) {
            RecvExitPlayerData(node);
            return 0;
        }
        if (!RecvExitPlayerData(node))
            return log.Error("Failed to exit private chunk.");
        for (int32_t slot = 0; slot < slots; ++slot)
            if (CPlayerConnection const* seat = GetPlayerConnection(slot); seat && seat->m_user == user)
                m_names[slot] = nick;
        ChangeNickName(user, nick);
    }
    return 1;
}

// Sends the request only. m_names keeps the old name until the nickname chunk arrives and
// GetPlayerStatusData stores it.
int CClientTableBase::SendChangeNickname(std::string nickname)
{
    CCommNode* node = m_pPlayerNode.get();
    if (!node)
        return 0;
    // The limit counts bytes, as size() does, not characters.
    if (nickname.size() > kSendNickLength)
        nickname.resize(kSendNickLength);
    return node->SendInit() && SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kSetNickname)
            && node->sendKCBL.NewItem(tp::kNickName, KSTRING, nickname.c_str(), KEND) && SendExitPrivatePlayerData(node)
            && node->SendKCBLPacket(false)
        ? 1
        : 0;
}

// Like the nickname, the new icon shows up in m_icon only once the server's avatar chunk has been
// read.
int CClientTableBase::SendChangePlayerIcon(int32_t icon)
{
    CCommNode* node = m_pPlayerNode.get();
    if (!node)
        return 0;
    return node->SendInit() && SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kSetPlayerIcon)
            && node->sendKCBL.NewItem(tp::kPlayerIcon, KLONG, icon, KEND) && SendExitPrivatePlayerData(node)
            && node->SendKCBLPacket(false)
        ? 1
        : 0;
}
