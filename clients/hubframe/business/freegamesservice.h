#pragma once

#include "hubframe/business/lobbyservice.h"

namespace hubframe::business {

// The free-game offers of the player session in the casino business's slot.
class FreeGamesService final : public LobbyService {
public:
    bool Init() override;
    void Tick() override;
    void Exit() override;
};

} // namespace hubframe::business
