#pragma once

namespace hubframe::business {

// One lobby service that the casino business starts, ticks and stops but
// that lives in a library of its own (the outside message bridge, the
// tournaments, the player messages, the chat and the free games). The
// business sees it only through these three calls, so the service plugs in
// without the business knowing its type. Main thread only.
class LobbyService {
public:
    virtual ~LobbyService() = default;
    LobbyService() = default;
    LobbyService(LobbyService const&) = delete;
    LobbyService& operator=(LobbyService const&) = delete;

    // False when the service could not start; Exit is called all the same,
    // so Exit must cope with a service that never started.
    virtual bool Init() = 0;
    virtual void Tick() = 0;
    // Safe to call more than once and without a successful Init.
    virtual void Exit() = 0;
};

// The stand-in while no service is plugged into a slot: starts, does
// nothing, stops.
class IdleLobbyService final : public LobbyService {
public:
    bool Init() override { return true; }
    void Tick() override { }
    void Exit() override { }
};

} // namespace hubframe::business
