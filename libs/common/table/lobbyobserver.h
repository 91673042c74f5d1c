#pragma once

#include <cstdint>

namespace common {

// Notices from the lobby to an object that lives beside it (a game table).
// The six values are the sender's; a receiver ignores what it does not know.
class LobbyObserver {
public:
    LobbyObserver() = default;
    virtual ~LobbyObserver() = default;
    LobbyObserver(LobbyObserver const&) = default;
    LobbyObserver& operator=(LobbyObserver const&) = default;

    virtual void LobbyNotify(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) = 0;
};

} // namespace common
