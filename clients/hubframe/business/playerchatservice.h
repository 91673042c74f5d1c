#pragma once

#include "hubframe/business/lobbyservice.h"

namespace hubframe::business {

// The player's chat in the casino business's slot: its task part is started,
// after which the chat opens by itself when the lobby announces itself. Exit
// ends the connection and its thread. The chat is made on the first Init only.
class PlayerChatService final : public LobbyService {
public:
    bool Init() override;
    void Tick() override { }
    void Exit() override;

private:
    bool m_started { false };
};

} // namespace hubframe::business
