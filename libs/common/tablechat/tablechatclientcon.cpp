/*
 * Translates between chat commands in KCBL documents and calls on a receiver. Sending wraps one
 * command in a private chunk for the user and ships it as a packet. Ticker takes at most one
 * packet per call, walks its private chunks first and then its public command, and feeds both to
 * HandleCommand, which picks the receiver call by command id.
 */
#include "common/tablechat/tablechatclientcon.h"

#include "common/tablechat/itablechatclientcon.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <cstdint>

static ox::log::Log const log("game.chat.tablechatclientcon");

namespace {
constexpr char const kChatCmd[] = "ChatCmd";
} // namespace

int CTableChatClientCon::Init(uint32_t nodeId, int32_t playerId, ITableChatClientCon* receiver)
{
    m_playerId = playerId;
    m_receiver = receiver;
    return CTableChatCon::Init(nodeId) > 0 ? 1 : 0;
}

int CTableChatClientCon::SendChatLineToServer(int32_t user, char const* text)
{
    if (!m_chatNode)
        return 1;
    if (!m_chatNode->SendInit())
        return log.Error("CTableChatClientCon::SendChatLineToServer: SendInit() failed");
    // The order matters: the chunk is opened, the item goes inside it, and the chunk is closed
    // before the packet leaves.
    if (!SendEnterPrivatePlayerData(user, kChatCmd))
        return log.Error("CTableChatClientCon::SendChatLineToServer: Unable to send chatline");
    if (!m_chatNode->sendKCBL.NewItem(
            kChatCmd, KLONG, static_cast<int32_t>(CSCC_CHATLINE), KSTRING, text ? text : "", KEND))
        return log.Error("CTableChatClientCon::SendChatLineToServer: New Item chatcmd failed");
    SendExitPrivatePlayerData();
    if (!m_chatNode->SendKCBLPacket(false))
        return log.Error("CTableChatClientCon::SendChatLineToServer: SendKCBLPacket() failed");
    return 1;
}

int CTableChatClientCon::Fail(char const* message)
{
    // Frees the received packet as the normal end of Ticker does. Commands behind the bad one are
    // dropped with it, but those already handed to the receiver stay delivered.
    m_chatNode->RecvKCBLFree();
    return log.Error("%s", message);
}

int CTableChatClientCon::Ticker()
{
    if (!m_chatNode || !m_chatNode->IsDataAvailable(false))
        return 1;
    if (!m_chatNode->RecvKCBLPacket())
        return log.Error("Unable to receive packet");
    // The document lives inside the node, so the node must survive until the packet is freed; a
    // receiver must not call Exit from its callbacks.
    CKCBL& document = m_chatNode->recvKCBL;
    document.MainChunk();
    document.FirstItem();

    int32_t user = -1;
    // A chunk with an unreadable user number also ends this loop, and the public command is still
    // tried afterwards.
    while (RecvEnterPrivatePlayerData(user, kChatCmd)) {
        if (!document.FindItem(kChatCmd))
            return Fail("Couldn't get chatcmd");
        int32_t command = 0;
        if (!document.GetLong(0, &command))
            return Fail("Couldn't get cmd id");
        // The string is required for every command, even SCCC_NOTSEATED, whose handling never
        // looks at it.
        char const* data = document.GetString(1);
        if (!data)
            return Fail("Couldn't get cmd data");
        HandleCommand(user, command, data);
        RecvExitPrivatePlayerData();
        // Steps past the chunk just left. The search starts at the current item, so without this
        // step it would find the same chunk again.
        document.NextItem(0);
    }

    // Only one public command is read per packet.
    document.MainChunk();
    document.FirstItem();
    if (document.FindItem(kChatCmd)) {
        int32_t command = 0;
        if (!document.GetLong(0, &command))
            return Fail("Couldn't get public cmd id");
        char const* data = document.GetString(1);
        if (!data)
            return Fail("Couldn't get public cmd data");
        // The sender is optional. Without one it stays -1, which lets the command through unless
        // m_playerId is itself -1. The check below covers each public command, not just chat
        // lines.
        int32_t sender = -1;
        if (!document.GetLong(2, &sender))
            sender = -1;
        // The player's own line comes back from the server and is not shown again.
        if (sender != m_playerId)
            HandleCommand(-1, command, data);
    }
    m_chatNode->RecvKCBLFree();
    return 1;
}

void CTableChatClientCon::HandleCommand(int32_t /*user*/, int32_t command, char const* data)
{
    if (!m_receiver)
        return;
    switch (command) {
    case SCCC_CHATLINE:
        m_receiver->ReceivedChatLine(data ? data : "");
        break;
    case SCCC_BANTIME:
        m_receiver->ReceivedBanTime(Number(data));
        break;
    case SCCC_FLOOD:
        m_receiver->ReceivedFlood(Number(data));
        break;
    case SCCC_SILENCE:
        m_receiver->ReceivedSilence(Number(data));
        break;
    case SCCC_NOTSEATED:
        m_receiver->ReceivedNotSeated();
        break;
    default:
        log.Error("CTableChatClientCon::HandleCommand: Invalid command id");
        break;
    }
}

int32_t CTableChatClientCon::Number(char const* data)
{
    if (!data)
        return 0;
    // One sign at most is taken: "-12abc" gives -12 and "+7" gives 7, but "--5" gives 0 because
    // the second sign is no digit.
    bool const negative = *data == '-';
    if (*data == '-' || *data == '+')
        ++data;
    int64_t value = 0;
    for (; *data >= '0' && *data <= '9'; ++data) {
        value = value * 10 + (*data - '0');
        // Pinning at one above INT32_MAX keeps further digits from overflowing the 64 bits, and
        // leaves room for the lowest negative number: "4000000000" ends as 2147483647 and
        // "-4000000000" as -2147483648.
        if (value > INT32_MAX)
            value = int64_t { INT32_MAX } + 1;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}
