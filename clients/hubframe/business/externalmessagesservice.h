#pragma once

#include "hubframe/business/lobbyservice.h"

namespace hubframe::business {

// The bridge to the outside process in the casino business's slot. The
// bridge is made on the first Init only, so that a business that never
// started does not make it just to end it.
class ExternalMessagesService final : public LobbyService {
public:
    bool Init() override;
    void Tick() override { }
    void Exit() override;

private:
    bool m_started { false };
};

} // namespace hubframe::business
