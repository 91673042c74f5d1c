#pragma once

#include "common/tablechat/tablechatcon.h"

#include <cstdint>

class ITableChatClientCon;

// Chat commands on the chat node: sends the player's lines, and on each tick
// reads what the chat server sent and hands it to the receiver. Failures are
// 0 after one line on "game.chat.tablechatclientcon".
class CTableChatClientCon : public CTableChatCon {
public:
    // The command ids: 1 from the client, 129 to 133 from the server.
    enum : int32_t {
        CSCC_CHATLINE = 1,
        SCCC_CHATLINE = 129,
        SCCC_BANTIME = 130,
        SCCC_FLOOD = 131,
        SCCC_SILENCE = 132,
        SCCC_NOTSEATED = 133,
    };

    // `receiver` is not owned and must outlive the connection.
    int Init(uint32_t nodeId, int32_t playerId, ITableChatClientCon* receiver);
    // One line for the table; 1 without a node.
    int SendChatLineToServer(int32_t user, char const* text);
    // Reads one packet when one waits; 1 without a node or packet.
    int Ticker();
    void HandleCommand(int32_t user, int32_t command, char const* data);
    void Exit() { CTableChatCon::Exit(); }

    // The decimal number a command's data starts with (0 without digits),
    // held within 32 bits.
    static int32_t Number(char const* data);

private:
    int Fail(char const* message);

    int32_t m_playerId { -1 };
    ITableChatClientCon* m_receiver { nullptr };
};
