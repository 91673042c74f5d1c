#pragma once

#include "wirelink/appserver/appservercommtransportbase.h"

#include <cstdint>
#include <memory>

// The TCP transport: a socket of the socket layer to the current host of the
// settings, or to the current proxy, which is told the real target; with TLS
// when the settings ask for it, and compressed towards a proxy that wants it.
class AppServerCommTransportSocket : public AppServerCommTransportBase {
public:
    AppServerCommTransportSocket();
    // Owns its socket: not copyable.
    AppServerCommTransportSocket(AppServerCommTransportSocket const&) = delete;
    AppServerCommTransportSocket& operator=(AppServerCommTransportSocket const&) = delete;
    ~AppServerCommTransportSocket() override;

    bool Exit() override;
    // Picks a new host and proxy from the settings' lists for every attempt.
    // With `block` it waits for the connection up to the connect time-out.
    bool Connect(AppServerConnectInfo& settings, bool block) override;
    APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(AppServerConnectInfo& settings) override;
    bool Attach(SocketBase*& socket) override;
    bool IsConnected() override;
    bool Disconnect() override;
    bool Receive(uint8_t* buffer, uint32_t& position, uint32_t size) override;
    // With `block` it waits for the socket between sends, but no longer than
    // the send time-out of the settings it was connected with; then the
    // socket is closed and the send fails.
    bool Send(uint8_t const* buffer, uint32_t& position, uint32_t size, bool block) override;
    void WaitForEvent(uint32_t ms) override;
    void WaitForReadEvent(uint32_t ms) override;
    void StateDump() const override;

    // The socket for the caller's own ticker; null when there is none. Valid
    // until the next Connect, Disconnect or failed Send or Receive.
    SocketBase* GetSocket() const { return m_socket.get(); }

private:
    // Closes the socket gracefully before deleting it.
    struct SocketCloser {
        void operator()(SocketBase* socket) const;
    };

    void CloseSocket() { m_socket.reset(); }

    std::unique_ptr<SocketBase, SocketCloser> m_socket;
    uint32_t m_sendTimeout { 30000 };
};
