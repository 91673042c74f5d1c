#pragma once

#include <cstdint>

class AppServerConnectInfo;
class SocketBase;

enum APP_TRANSPORT_TYPE : uint32_t {
    APP_TRANSPORT_TYPE_NOT_SET = 0,
    APP_TRANSPORT_TYPE_SOCKET = 1,
    APP_TRANSPORT_TYPE_LOOPBACK = 2,
};

enum APP_CONNECT_HANDLER_RESULT_TYPE : uint32_t {
    APP_CONNECT_HANDLER_RESULT_CONNECTING = 0,
    APP_CONNECT_HANDLER_RESULT_CONNECTED = 1,
    APP_CONNECT_HANDLER_RESULT_FAILED = 2,
};

// How an application-server connection moves its bytes: over a TCP socket,
// or in process to another AppServerComm (play for fun).
class AppServerCommTransportBase {
public:
    virtual ~AppServerCommTransportBase() = default;

    virtual bool Init(bool runtimeInfo);
    virtual bool Exit();
    virtual APP_TRANSPORT_TYPE GetType() const { return m_eType; }
    // Opens the connection to a host of the settings; without `block` it
    // completes in ConnectHandler.
    virtual bool Connect(AppServerConnectInfo& settings, bool block) = 0;
    virtual APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(AppServerConnectInfo& settings) = 0;
    // Takes a connected socket from the caller, whose pointer is cleared.
    virtual bool Attach(SocketBase*& socket) = 0;
    virtual bool IsConnected() = 0;
    virtual bool Disconnect() = 0;
    // Appends at most size - position bytes at buffer + position and
    // advances the position by what arrived.
    virtual bool Receive(uint8_t* buffer, uint32_t& position, uint32_t size) = 0;
    // Sends from buffer + position up to size and advances the position.
    virtual bool Send(uint8_t const* buffer, uint32_t& position, uint32_t size, bool block) = 0;
    virtual void WaitForEvent(uint32_t ms) = 0;
    virtual void WaitForReadEvent(uint32_t ms) = 0;
    virtual void StateDump() const;

protected:
    explicit AppServerCommTransportBase(APP_TRANSPORT_TYPE type)
        : m_eType(type)
    {
    }
    AppServerCommTransportBase(AppServerCommTransportBase const&) = default;
    AppServerCommTransportBase& operator=(AppServerCommTransportBase const&) = default;

    APP_TRANSPORT_TYPE m_eType;
    bool m_bRuntimeInfo { false };
};
