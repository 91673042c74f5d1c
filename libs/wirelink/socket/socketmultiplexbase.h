#pragma once

#include "platform/net/socket.h"

#include <cstdint>

// Told after a ticker pass that reported an event on a socket it is attached
// to (SocketBase::SetCallback); host programs implement it.
class SocketMultiplexCallback {
public:
    virtual ~SocketMultiplexCallback() = default;
    virtual void OnSocketEvent() = 0;
};

// The state record of one socket object: its handle and the wait and event
// flags the ticker and the socket's operations trade. The thread's
// communication context pools the records; a socket object points to its own.
class SocketMultiplexBase {
public:
    SocketMultiplexBase() = default;
    virtual ~SocketMultiplexBase() = default;
    SocketMultiplexBase(SocketMultiplexBase const&) = delete;
    SocketMultiplexBase& operator=(SocketMultiplexBase const&) = delete;

    virtual void SetSocket(platform::SocketHandle socket) { m_socket = socket; }
    virtual void SetReadWait(bool wait) { m_readWait = wait; }
    virtual void SetWriteWait(bool wait) { m_writeWait = wait; }
    virtual void SetErrorEvent() { m_errorEvent = true; }

    // A connect is on its way: handle valid, no error, connect started and not completed.
    [[nodiscard]] bool IsConnecting() const
    {
        return m_socket != platform::kInvalidSocket && !m_errorEvent && m_connectWait && !m_connectEvent;
    }
    // Connected or listening: handle valid, no error, no connect pending.
    [[nodiscard]] bool IsConnected() const
    {
        return m_socket != platform::kInvalidSocket && !m_errorEvent && !m_connectWait;
    }
    // Selected by the ticker: a valid handle without an error.
    [[nodiscard]] bool IsSelectable() const { return m_socket != platform::kInvalidSocket && !m_errorEvent; }

    // Closes the handle (shutting a connected socket down first when
    // graceful) and clears every flag and the callback; m_inUse stays.
    void Close(bool graceful);

    uint32_t m_id { 0 };
    platform::SocketHandle m_socket { platform::kInvalidSocket };
    bool m_readWait { false };
    bool m_writeWait { false };
    bool m_connectWait { false };
    bool m_readEvent { false };
    bool m_writeEvent { false };
    bool m_connectEvent { false };
    bool m_errorEvent { false };
    bool m_inUse { false };
    // Not owned; the host keeps it alive while it is attached.
    SocketMultiplexCallback* m_callback { nullptr };
};
