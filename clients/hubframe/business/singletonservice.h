#pragma once

#include "hubframe/business/lobbyservice.h"

namespace hubframe::business {

// A lobby service that is the singleton of a client library, driven through
// three plain calls. Unless it is reached always, the singleton is made on
// the first Init only: Tick and Exit before it are dropped, so that a
// business that never started does not make a service just to end it.
class SingletonService final : public LobbyService {
public:
    using InitCall = bool (*)();
    using Call = void (*)();
    enum class Reach { AfterInit, Always };

    // A null `tick` for a service that advances on its own alarms.
    SingletonService(InitCall init, Call tick, Call exit, Reach reach = Reach::AfterInit)
        : m_init(init)
        , m_tick(tick)
        , m_exit(exit)
        , m_reach(reach)
    {
    }

    bool Init() override
    {
        m_started = true;
        return m_init();
    }
    void Tick() override
    {
        if (m_tick && Reached())
            m_tick();
    }
    void Exit() override
    {
        if (Reached())
            m_exit();
    }

private:
    [[nodiscard]] bool Reached() const { return m_started || m_reach == Reach::Always; }

    InitCall m_init;
    Call m_tick;
    Call m_exit;
    Reach m_reach;
    bool m_started { false };
};

} // namespace hubframe::business
