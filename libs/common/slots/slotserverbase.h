#pragma once

#include "common/servertable/servertablebase.h"

#include <cstdint>

// The server table base of slot games: a CServerTableBase with the node flag
// set that closes a spin in the player's game session.
class CSlotServerBase : public CServerTableBase {
public:
    CSlotServerBase()
        : CServerTableBase(true)
    {
    }
    ~CSlotServerBase() override;

protected:
    // Starts a new round in the player's game session; nothing without one.
    void HandleSpinFinished(uint32_t user);
};
