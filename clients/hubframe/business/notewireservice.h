#pragma once

#include "hubframe/business/lobbyservice.h"

namespace hubframe::business {

// The player-message inbox in the casino business's slot: its task part is
// started, and the library is driven by the service's own alarms. Exit ends
// the login thread, so that no attempt runs on while the process shuts down.
// The inbox is made on the first Init only.
class NotewireService final : public LobbyService {
public:
    bool Init() override;
    void Tick() override { }
    void Exit() override;

private:
    bool m_started { false };
};

} // namespace hubframe::business
