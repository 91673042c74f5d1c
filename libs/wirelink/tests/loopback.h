#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketticker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Runs the thread's ticker in short passes until `done` holds or `ms` pass.
inline bool PumpUntil(std::function<bool()> const& done, uint32_t ms = 10000)
{
    Tick const start(true);
    while (!done()) {
        if (start.Elapsed() > ms)
            return false;
        SocketTicker(2);
    }
    return true;
}

struct SocketDeleter {
    void operator()(SocketBase* socket) const
    {
        if (socket)
            socket->Close(true);
        delete socket;
    }
};
using SocketPtr = std::unique_ptr<SocketBase, SocketDeleter>;

// The port a listening socket got.
inline uint16_t LocalPort(SocketBase const& socket)
{
    uint32_t address = 0;
    uint16_t port = 0;
    return socket.GetAddressPort(address, port, true) ? port : 0;
}

// Accepts one connection on `listener` for `client`, which starts its
// connect to the listener's port.
inline SocketPtr AcceptOne(SocketBase& listener, SocketBase& client, std::string const& host = "127.0.0.1")
{
    if (!client.Connect(host, LocalPort(listener)))
        return nullptr;
    SocketBase* accepted = nullptr;
    PumpUntil([&] {
        if (!listener.Accept(accepted))
            return true;
        return accepted != nullptr;
    });
    return SocketPtr(accepted);
}

// Moves `data` from `from` to `to`, pumping both ends, and returns what
// arrived (stops at `expected` bytes, by default the size of the data, at an
// error or at the time limit).
inline std::string Transfer(
    SocketBase& from, SocketBase& to, std::string const& data, size_t expected = SIZE_MAX, uint32_t ms = 10000)
{
    if (expected == SIZE_MAX)
        expected = data.size();
    std::string received(expected, '\0');
    uint32_t sent = 0;
    uint32_t got = 0;
    bool failed = false;
    PumpUntil(
        [&] {
            if (!from.Send(data.data(), sent, static_cast<uint32_t>(data.size())))
                failed = true;
            if (!to.Recv(received.data(), got, static_cast<uint32_t>(received.size())))
                failed = true;
            return failed || got == expected;
        },
        ms);
    received.resize(got);
    return received;
}
