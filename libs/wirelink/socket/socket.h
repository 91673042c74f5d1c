#pragma once

#include "wirelink/socket/socketbase.h"

// A plain TCP socket.
class Socket : public SocketBase {
public:
    Socket() = default;
    ~Socket() override = default;

    bool SetNonBlocked() override;
};
