#pragma once

#include "hubframe/business/lobbyservice.h"

namespace hubframe::business {

// The tournament service of the player session in the casino business's
// slot. Its requests advance on the timer's alarms, so it has no tick of
// its own; the service is made on the first Init only.
class TournamentService final : public LobbyService {
public:
    bool Init() override;
    void Tick() override;
    void Exit() override;

private:
    bool m_started { false };
};

} // namespace hubframe::business
