#pragma once

#include "common/tablechat/itablechatclientcon.h"
#include "common/tablechat/tablechatclientcon.h"
#include "groundwork/core/tick.h"

#include <cstdint>
#include <string>

class ITableChatClient;

// The table chat of a seated player: sends the player's lines, keeps the ban
// state and the ignore switch, and passes what the chat server sends only to
// the game's chat window. The owner calls Ticker from its main loop. Owns
// the chat node: not copyable.
class CTableChatClient : public ITableChatClientCon {
public:
    static constexpr uint32_t kPermanentBan = 0xFFFFFFFFu;

    CTableChatClient();
    // Exit.
    ~CTableChatClient() override;
    CTableChatClient(CTableChatClient const&) = delete;
    CTableChatClient& operator=(CTableChatClient const&) = delete;

    // `window` is not owned and must outlive the chat.
    int Init(uint32_t nodeId, int32_t playerId, ITableChatClient* window);
    int Ticker();
    void Exit();
    void SetIgnore(int ignore) { m_ignore = ignore; }
    // Sends the line, unless ignore is on or a ban holds, which the window
    // is shown instead; 1 then.
    int SendText(char const* text);

    void ReceivedChatLine(char const* line) override;
    void ReceivedBanTime(int32_t seconds) override;
    void ReceivedFlood(int32_t number) override;
    void ReceivedSilence(int32_t number) override;
    void ReceivedNotSeated() override;

    [[nodiscard]] uint32_t GetBanLength() const { return m_banLength; }
    [[nodiscard]] CTableChatClientCon const& GetConnection() const { return m_connection; }

private:
    std::string m_ignoreText { "<Server> Ignore is active<C>1</C>" };
    std::string m_permanentBanText { "<Server> You have been permanently banned from the chat<C>1</C>" };
    std::string m_temporaryBanText { "<Server> You have been temporarily banned from the chat<C>1</C>" };
    int32_t m_playerId { -1 };
    uint32_t m_banLength { 0 }; // ms; 0 none, kPermanentBan for ever
    Tick m_banStart { false };
    ITableChatClient* m_window { nullptr };
    CTableChatClientCon m_connection;
    int m_ignore { 0 };
};
