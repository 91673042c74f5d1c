#pragma once

#include <cstdint>
#include <memory>

class CCommNode;

// The chat node of a table and the private player-data chunks on it, apart
// from the table's own nodes. Failures are 0 after one line on
// "game.chat.tablechatcon". Owns its node: not copyable.
class CTableChatCon {
public:
    CTableChatCon();
    // Exit.
    virtual ~CTableChatCon();
    CTableChatCon(CTableChatCon const&) = delete;
    CTableChatCon& operator=(CTableChatCon const&) = delete;

    // Creates the node "CN" with the id and registers it for any peer.
    int Init(uint32_t nodeId);
    void Exit();

    // A chunk "{ = PrivatePlayerData, <chunk>, <user>" in the send document;
    // 1 without a node.
    int32_t SendEnterPrivatePlayerData(int32_t user, char const* chunk);
    int32_t SendExitPrivatePlayerData();
    // Enters the next such chunk of the receive document, from the current
    // item on, and reads its user (-1 until then); 0 when there is none.
    int32_t RecvEnterPrivatePlayerData(int32_t& user, char const* chunk);
    int32_t RecvExitPrivatePlayerData();

    // Null before Init and after Exit; valid until then.
    [[nodiscard]] CCommNode* GetChatNode() const { return m_chatNode.get(); }

protected:
    std::unique_ptr<CCommNode> m_chatNode; // null before Init and after Exit
};
