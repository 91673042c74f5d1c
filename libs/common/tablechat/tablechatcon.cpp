/*
 * Holds the chat node and frames the private player chunks on its send and receive documents. Init
 * must come first, since the chunk methods do nothing without a node. After a successful enter the
 * caller reads or writes the chunk's items and then calls the matching exit.
 */
#include "common/tablechat/tablechatcon.h"

#include "common/table/tableprotocol.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <new>

static ox::log::Log const log("game.chat.tablechatcon");

CTableChatCon::CTableChatCon() = default;

CTableChatCon::~CTableChatCon() { Exit(); }

int CTableChatCon::Init(uint32_t nodeId)
{
    // Replaces the node of an earlier Init. A node whose InitCommNode fails below stays here until
    // Exit or the next Init.
    m_chatNode.reset(new (std::nothrow) CCommNode(false, "CN"));
    if (!m_chatNode)
        return log.Error("CTableChatCon::Init: No memory for chatNode");
    m_chatNode->SetId(nodeId);
    m_chatNode->SetObjName("CN", "x");
    if (!m_chatNode->InitCommNode(CNODE_ANY))
        return log.Error("CTableChatCon::Init: chatNode init failed");
    m_chatNode->recvKCBL.RestartMode(0);
    return 1;
}

void CTableChatCon::Exit() { m_chatNode.reset(); }

int32_t CTableChatCon::SendEnterPrivatePlayerData(int32_t user, char const* chunk)
{
    if (!m_chatNode)
        return 1;
    return m_chatNode->sendKCBL.NewChunk(
        KSTRING, tableprotocol::kPrivatePlayerData, KSTRING, chunk ? chunk : "", KLONG, user, KEND);
}

int32_t CTableChatCon::SendExitPrivatePlayerData()
{
    if (!m_chatNode)
        return 1;
    return m_chatNode->sendKCBL.ExitChunk();
}

int32_t CTableChatCon::RecvEnterPrivatePlayerData(int32_t& user, char const* chunk)
{
    user = -1;
    // Gives 0 without a node, where the send side gives 1: a caller looping until 0 would
    // otherwise never stop.
    if (!m_chatNode || !chunk)
        return 0;
    CKCBL& document = m_chatNode->recvKCBL;
    if (!document.FindSubChunk(tableprotocol::kPrivatePlayerData, chunk))
        return 0;
    // Values count from 0, so 2 is the user after the two strings, as SendEnterPrivatePlayerData
    // writes them. It is read before EnterChunk, while the chunk itself is still the current item.
    if (!document.GetLong(2, &user)) {
        user = -1;
        return log.Error("CTableChatCon::RecvEnterPrivatePlayerData: KCBL data was corrupt");
    }
    return document.EnterChunk();
}

int32_t CTableChatCon::RecvExitPrivatePlayerData()
{
    if (!m_chatNode)
        return 0;
    return m_chatNode->recvKCBL.ExitChunk();
}
