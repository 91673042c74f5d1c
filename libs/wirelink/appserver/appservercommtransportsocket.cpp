/*
 * Carries the bytes over a single socket that the transport owns through a unique_ptr whose
 * deleter closes it. Connect picks a host, creates the socket and starts the connection; it then
 * either waits in a ticker loop or leaves the caller to poll ConnectHandler. Send and Receive
 * advance the caller's position, and when the socket reports a failure they close it, so that
 * later calls find no socket until the next Connect or Attach. Connect and Attach both begin by
 * dropping the previous socket, even if they fail afterwards.
 */
#include "wirelink/appserver/appservercommtransportsocket.h"

#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"
#include "groundwork/log/log.h"
#include "wirelink/appserver/appserverconnectinfo.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketticker.h"

#include <algorithm>

namespace {

ox::log::Log const log("com.appservercomtransportsocket");

// The wait handed to the ticker between repeated sends; the send time-out is looked at after each
// such wait.
constexpr uint32_t kSendWaitMs = 20;

// The getters of the settings give null for an unset text, which must not reach a %s in the log.
char const* Text(char const* text) { return text ? text : "N/A"; }

// The minimum frame time of the globals, at least 1 ms so that a wait loop
// never spins.
uint32_t FrameTime()
{
    // Without globals a frame counts as 20 ms. A configured 0 or -5 comes out as 1.
    int32_t const frame = glb ? glb->minimumFrameTime : 20;
    return frame > 0 ? static_cast<uint32_t>(frame) : 1;
}

// A text of blanks counts as content here, unlike in the check the settings class makes when a
// host is set.
bool HasContent(char const* text) { return text && *text; }

} // namespace

AppServerCommTransportSocket::AppServerCommTransportSocket()
    : AppServerCommTransportBase(APP_TRANSPORT_TYPE_SOCKET)
{
}

AppServerCommTransportSocket::~AppServerCommTransportSocket()
{
    if (!Exit())
        log.Error("AppServerCommTransportSocket::~AppServerCommTransportSocket: Exit call failed.");
}

bool AppServerCommTransportSocket::Exit()
{
    if (!Disconnect())
        return log.Error("AppServerCommTransportSocket::Exit: Disconnect failed.");
    return true;
}

// unique_ptr calls this only for a non-null pointer, so CloseSocket may be called with no socket
// present.
void AppServerCommTransportSocket::SocketCloser::operator()(SocketBase* socket) const
{
    SocketBase::Close(socket, true);
}

bool AppServerCommTransportSocket::Connect(AppServerConnectInfo& settings, bool block)
{
    if (!Disconnect())
        return log.Error("AppServerCommTransportSocket::Connect: Disconnect failed.");
    if (!HasContent(settings.GetHost()))
        return log.Error("AppServerCommTransportSocket::Connect: No host.");
    // The new picks must come before the current hosts are read below: those pointers lead into
    // strings of the settings which a new pick rewrites.
    settings.CreateNewHost();
    settings.CreateNewProxyHost();
    // Send gets no settings, so the time-out is kept here. An attached socket uses the value of
    // the last Connect, or the default of 30000 ms.
    m_sendTimeout = settings.GetSendTimeout();
    char const* const host = settings.GetCurrentHost();
    char const* const proxy = settings.GetCurrentProxyHost();
    bool const useProxy = HasContent(settings.GetProxyHost());
    // Compression is asked for only together with a proxy; the switch alone has no effect on a
    // direct connection.
    m_socket.reset(SocketFactory(settings.GetSSL(), useProxy && settings.GetCompressProxy()));
    bool started = false;
    if (m_socket && HasContent(host)) {
        if (useProxy) {
            // The real target has to be known to the socket before it connects, because the
            // connection itself goes to the proxy's address.
            m_socket->SetProxyConnect(host, static_cast<uint16_t>(settings.GetPort()));
            started = HasContent(proxy) && m_socket->Connect(proxy, static_cast<uint16_t>(settings.GetProxyPort()));
        } else {
            started = m_socket->Connect(host, static_cast<uint16_t>(settings.GetPort()));
        }
    }
    // Covers a missing socket, an empty pick and a refused start alike, and leaves no half-started
    // socket behind.
    if (!started) {
        CloseSocket();
        return log.Error("AppServerCommTransportSocket::Connect: Failed to connect socket.");
    }
    if (!block)
        return true;
    Tick const start(true);
    for (;;) {
        // Waits at most about a frame per round, so that the state and the time-out are looked at
        // regularly.
        SocketTicker(FrameTime(), *m_socket);
        if (m_socket->Connected())
            return true;
        // Neither connected nor connecting means the attempt has ended in failure, so there is no
        // point in waiting for the time-out.
        if (!m_socket->Connecting())
            return log.Error("AppServerCommTransportSocket::Connect: Blocked connect handler failed (host: %s, port: "
                             "%u, proxy host: %s, proxy port: %u, SSL: %u, connect timeout: %u).",
                Text(host), settings.GetPort(), Text(proxy), settings.GetProxyPort(), unsigned(settings.GetSSL()),
                settings.GetConnectTimeout());
        // Tested last, so a connection that completes during the final tick still counts as a
        // success.
        if (start.Timeout(settings.GetConnectTimeout()))
            return false;
    }
}

// Only reads the socket's state and does not run the ticker, so between polls the caller has to
// wait through WaitForEvent or tick the socket from GetSocket itself.
APP_CONNECT_HANDLER_RESULT_TYPE AppServerCommTransportSocket::ConnectHandler(AppServerConnectInfo& settings)
{
    if (!HasContent(settings.GetCurrentHost())) {
        log.Error("AppServerCommTransportSocket::ConnectHandler: No host.");
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    if (SocketBase::Connected(m_socket.get()))
        return APP_CONNECT_HANDLER_RESULT_CONNECTED;
    if (SocketBase::Connecting(m_socket.get()))
        return APP_CONNECT_HANDLER_RESULT_CONNECTING;
    log.Error("AppServerCommTransportSocket::ConnectHandler: Non blocked handler call failed (host: %s, port: %u, "
              "proxy host: %s, proxy port: %u, SSL: %u).",
        Text(settings.GetCurrentHost()), settings.GetPort(), Text(settings.GetCurrentProxyHost()),
        settings.GetProxyPort(), unsigned(settings.GetSSL()));
    return APP_CONNECT_HANDLER_RESULT_FAILED;
}

bool AppServerCommTransportSocket::Attach(SocketBase*& socket)
{
    if (!Disconnect())
        return log.Error("AppServerCommTransportSocket::Attach: Disconnect failed.");
    if (!socket)
        return log.Error("AppServerCommTransportSocket::Attach: Socket not given.");
    m_socket.reset(socket);
    // Ownership has moved to m_socket; a pointer left with the caller could lead to a second
    // delete.
    socket = nullptr;
    return true;
}

bool AppServerCommTransportSocket::IsConnected() { return SocketBase::Connected(m_socket.get()); }

bool AppServerCommTransportSocket::Disconnect()
{
    CloseSocket();
    return true;
}

bool AppServerCommTransportSocket::Receive(uint8_t* buffer, uint32_t& position, uint32_t size)
{
    if (!m_socket)
        return log.Error("AppServerCommTransportSocket::Receive: No socket.");
    if (!buffer || size == 0)
        return log.Error("AppServerCommTransportSocket::Receive: No buffer (pubDest: -, ulSize: %u).", size);
    if (position >= size)
        return log.Error(
            "AppServerCommTransportSocket::Receive: Position is larger or equal to size (ulPos: %u, ulSize: %u).",
            position, size);
    // A failed read ends the connection for this transport. It is logged only with the run-time
    // info switch, whereas a failed send is always logged as an error.
    if (!m_socket->Recv(reinterpret_cast<char*>(buffer), position, size)) {
        if (m_bRuntimeInfo)
            log.Info("AppServerCommTransportSocket::Receive: Disconnect.");
        CloseSocket();
        return false;
    }
    return true;
}

bool AppServerCommTransportSocket::Send(uint8_t const* buffer, uint32_t& position, uint32_t size, bool block)
{
    if (!m_socket)
        return log.Error("AppServerCommTransportSocket::Send: No socket.");
    if (!buffer || size == 0)
        return log.Error("AppServerCommTransportSocket::Send: No buffer (pubSource: -, ulSize: %u).", size);
    if (position >= size)
        return log.Error(
            "AppServerCommTransportSocket::Send: Position is larger or equal to size (ulPos: %u, ulSize: %u).",
            position, size);
    char const* const bytes = reinterpret_cast<char const*>(buffer);
    if (!m_socket->Send(bytes, position, size)) {
        CloseSocket();
        return log.Error("AppServerCommTransportSocket::Send: Send failed.");
    }
    // The first attempt may have sent only a part. Without block the caller compares position with
    // size and calls again with the same buffer for the rest.
    if (!block)
        return true;
    // A peer that stops reading must not hold the caller forever.
    Tick const start(true);
    // The clock starts once for the whole remainder and is not reset by progress, so a peer that
    // reads too slowly is cut off as well. With size 1000 and position 400 the loop repeats until
    // position is 1000; a round that gets there succeeds even if the time is up.
    while (position < size) {
        SocketTicker(kSendWaitMs, *m_socket);
        if (!m_socket->Send(bytes, position, size) || (position < size && start.Timeout(m_sendTimeout))) {
            CloseSocket();
            return log.Error("AppServerCommTransportSocket::Send: Repeated Send failed.");
        }
    }
    return true;
}

// Without a socket this returns at once, so a caller's loop gets no pause from it.
void AppServerCommTransportSocket::WaitForEvent(uint32_t ms)
{
    if (m_socket)
        SocketTicker(ms, *m_socket);
}

// Waits only while the socket's GetReadWait asks for it; otherwise the caller can go straight to
// Receive.
void AppServerCommTransportSocket::WaitForReadEvent(uint32_t ms)
{
    if (m_socket && m_socket->GetReadWait())
        SocketTicker(ms, *m_socket);
}

void AppServerCommTransportSocket::StateDump() const
{
    AppServerCommTransportBase::StateDump();
    log.Info("AppServerCommTransportSocket::m_socket: %p", static_cast<void const*>(m_socket.get()));
}
