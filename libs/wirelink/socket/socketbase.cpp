/*
 * Runs non-blocking TCP sockets whose state lives in a record shared with the thread's context.
 * The first socket of the process hooks the ticker into the frame wait. The code here asks for
 * read or write waits on the record, and Accept, Recv and Send touch the system only while the
 * matching event flag is set. A connect ends in two steps: a connect event is raised, and the next
 * Recv or Send then finalizes it, telling a proxy its target if one is set. Errors in data calls
 * set the record's error event and leave closing to the owner.
 */
#include "wirelink/socket/socketbase.h"

#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"
#include "groundwork/log/log.h"
#include "platform/machine/machineidentity.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socket.h"
#include "wirelink/socket/socketmultiplexbase.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/socket/wsaerrortext.h"

#include <cinttypes>
#include <cstdio>

static ox::log::Log const log("com.socketbase");

// One switch for all sockets and threads: while it is off, neither TickRemoteClients nor the
// per-client SocketTicker runs client handlers.
bool SocketBase::m_tickRemoteClients = true;

namespace {

// Registers the ticker as the frame wait's callback for the life of the process.
class SocketBaseInit {
public:
    SocketBaseInit() { SetWaitTimeOrSocketsCallback(&TickerCallback); }
    ~SocketBaseInit() { SetWaitTimeOrSocketsCallback(nullptr); }
    SocketBaseInit(SocketBaseInit const&) = delete;
    SocketBaseInit& operator=(SocketBaseInit const&) = delete;

private:
    static void TickerCallback(uint32_t ms) { SocketTicker(ms); }
};

// A reset during accept concerns just the pending connection, so the listener carries on. In Recv
// or Send the same code means that this connection is gone, hence the flag.
bool WouldBlockOrIgnorable(int error, bool acceptCall)
{
    switch (error) {
    case platform::kSocketWouldBlock:
    case platform::kSocketInterrupted:
    case platform::kSocketInProgress:
        return true;
    case platform::kSocketConnectionReset:
        return acceptCall;
    default:
        return false;
    }
}

} // namespace

SocketBase::SocketBase()
{
    // Built once, by the first socket the process constructs, whichever thread that is on.
    static SocketBaseInit const init;
    xCommCtx* context = xGetContext();
    if (context)
        m_mux = context->TakeRecord();
}

SocketBase::~SocketBase()
{
    if (!m_mux)
        return;
    if (m_mux->m_socket != platform::kInvalidSocket)
        log.Debug("SocketBase::~SocketBase: Leak warning!! Destructor called on a socket object which is not properly "
                  "closed. The destructor can't call the virtual close method for you.");
    // This closes the record directly, because the derived part of the object is already destroyed
    // and its Close can no longer run.
    m_mux->Close(true);
    m_mux->m_inUse = false;
}

platform::SocketHandle SocketBase::Handle() const { return m_mux ? m_mux->m_socket : platform::kInvalidSocket; }

bool SocketBase::Connect(std::string const& host, uint16_t port)
{
    if (host.empty() || port == 0)
        return log.Error("SocketBase::Connect: Invalid parameters (%s:%u).", host.c_str(), unsigned { port });
    if (!m_mux)
        return log.Error("SocketBase::Connect: No socket state (%s:%u).", host.c_str(), unsigned { port });
    uint32_t address = 0;
    // The look-up comes before the old connection is closed, so a name that can't be resolved
    // leaves that connection as it was.
    if (!GetAddress(host, address))
        return log.Error("SocketBase::Connect: Failed to get address of '%s'.", host.c_str());
    if (m_mux->m_socket != platform::kInvalidSocket)
        m_mux->Close(false);
    m_connectHost = host;
    platform::SocketHandle const handle = platform::OpenStreamSocket();
    // The record gets the handle before the next steps can fail, so after a failure Close or the
    // destructor still finds it there.
    m_mux->SetSocket(handle);
    if (handle == platform::kInvalidSocket)
        return log.Error("SocketBase::Connect: socket function failed ('%s').", LastWSAErrorText().c_str());
    if (!SetNonBlocked())
        return log.Error("SocketBase::Connect: SetNonBlocked failed.");
    if (platform::ConnectSocket(handle, address, port)) {
        // Connected at once (loopback may do that): complete it now, so the
        // finalize step runs in the first Recv or Send as after any connect.
        m_mux->SetWriteWait(false);
        m_mux->m_connectWait = false;
        m_mux->m_connectEvent = true;
        m_mux->m_writeEvent = true;
        return true;
    }
    int const error = platform::LastSocketError();
    if (error == platform::kSocketWouldBlock) {
        // The system reports the end of a pending connect as writability, so the socket waits for
        // that, and m_connectWait marks what the wait is for.
        m_mux->SetWriteWait(true);
        m_mux->m_connectWait = true;
        return true;
    }
    return log.Error("SocketBase::Connect: connect function failed (%d, '%s').", error, WSAErrorText(error).c_str());
}

bool SocketBase::Connecting() const { return m_mux && m_mux->IsConnecting(); }

bool SocketBase::Connected() const { return m_mux && m_mux->IsConnected(); }

bool SocketBase::Listen(uint16_t port, bool reuseAddress, int backlog)
{
    return ListenOn(0, port, reuseAddress, backlog);
}

bool SocketBase::ListenOn(uint32_t address, uint16_t port, bool reuseAddress, int backlog)
{
    if (!m_mux)
        return log.Error("SocketBase::Listen: No socket state (port %u).", unsigned { port });
    if (m_mux->m_socket != platform::kInvalidSocket)
        m_mux->Close(false);
    platform::SocketHandle const handle = platform::OpenStreamSocket();
    m_mux->SetSocket(handle);
    if (handle == platform::kInvalidSocket)
        return log.Error("SocketBase::Listen: socket function failed ('%s').", LastWSAErrorText().c_str());
    if (!SetNonBlocked())
        return log.Error("SocketBase::Listen: SetNonBlocked failed.");
    // The option affects the bind, so it has to be set before it.
    if (reuseAddress && !platform::SetSocketReuseAddress(handle))
        return log.Error("SocketBase::Listen: setsockopt function failed ('%s').", LastWSAErrorText().c_str());
    if (!platform::BindSocket(handle, address, port))
        return log.Error(
            "SocketBase::Listen: bind function failed (%u, '%s').", unsigned { port }, LastWSAErrorText().c_str());
    if (!platform::ListenSocket(handle, backlog))
        return log.Error(
            "SocketBase::Listen: listen function failed with backlog %d ('%s').", backlog, LastWSAErrorText().c_str());
    // A pending connection shows as readability, which is what Accept checks for.
    m_mux->SetReadWait(true);
    return true;
}

bool SocketBase::Accept(SocketBase*& accepted)
{
    accepted = nullptr;
    if (!Connected())
        return log.Error("SocketBase::Accept: Not connected.");
    // True with a null `accepted` means that nothing was pending, so callers must test the pointer
    // and not just the result.
    if (!m_mux->m_readEvent)
        return true;
    platform::SocketHandle const handle = platform::AcceptSocket(m_mux->m_socket);
    if (handle == platform::kInvalidSocket) {
        int const error = platform::LastSocketError();
        if (WouldBlockOrIgnorable(error, true)) {
            // The event is cleared here and not after a successful accept, so a caller can loop.
            // With three connections pending, three calls return sockets and the fourth clears the
            // event and returns null.
            m_mux->m_readEvent = false;
            return true;
        }
        m_mux->SetErrorEvent();
        return log.Error("SocketBase::Accept: accept function failed (%d, '%s').", error, WSAErrorText(error).c_str());
    }
    accepted = NewInstance(handle);
    // The new connection is lost, but the listener is still good, so this does not count as a
    // failure of Accept.
    if (!accepted) {
        log.Error("SocketBase::Accept: Unable to create new instance.");
        return true;
    }
    if (SocketMultiplexBase* record = accepted->GetMux()) {
        record->SetReadWait(true);
        // A new connection is taken to be writable without waiting for the ticker. If it is not,
        // the first Send is refused and starts a write wait. No connect event is set here, so
        // FinalizeConnect does not run for accepted sockets.
        record->m_writeEvent = true;
    }
    return true;
}

// Derived kinds override this to create their own type, so that a listener yields sockets like
// itself.
SocketBase* SocketBase::NewInstance(platform::SocketHandle handle) const
{
    SocketBase* instance = new Socket;
    AttachInstance(instance, handle);
    return instance;
}

// Takes charge of both the instance and the handle. On failure both are disposed of and the
// pointer is null, so the caller has nothing to clean up.
void SocketBase::AttachInstance(SocketBase*& instance, platform::SocketHandle handle) const
{
    if (!instance->m_mux) {
        // Without a record nothing else holds the handle, so it is closed directly.
        platform::CloseSocket(handle);
        delete instance;
        instance = nullptr;
        log.Error("SocketBase::AttachInstance: No socket state.");
        return;
    }
    instance->m_mux->SetSocket(handle);
    if (!instance->SetNonBlocked()) {
        // The virtual Close runs while the object is still whole; the destructor would log a leak
        // warning for an open socket.
        instance->Close(true);
        delete instance;
        instance = nullptr;
        log.Error("SocketBase::AttachInstance: SetNonBlocked failed.");
    }
}

bool SocketBase::Recv(char* buffer, uint32_t& length, uint32_t maximum)
{
    if (!FinalizeConnectCheck())
        return log.Error("SocketBase::Recv: FinalizeConnectCheck failed.");
    if (!Connected())
        return log.Error("SocketBase::Recv: Not connected.");
    if (!buffer || length >= maximum || maximum == 0)
        return true;
    if (!m_mux->m_readEvent)
        return true;
    uint32_t const room = maximum - length;
    int32_t const received = platform::RecvSocket(m_mux->m_socket, buffer + length, room);
    if (received > 0) {
        // With length 100 and maximum 612 there is room for 512. If 200 bytes arrive, length
        // becomes 300 and the event is cleared; if all 512 arrive, it stays set and the next call
        // reads on.
        length += static_cast<uint32_t>(received);
        // Less than asked for: the system had no more. Asking again before
        // the next wait would only hear that it would block.
        if (static_cast<uint32_t>(received) < room)
            m_mux->m_readEvent = false;
        return true;
    }
    // The room is at least 1 here, so zero can't come from an empty request and means that the
    // peer has closed. The result is still true, so callers have to check Connected() afterwards.
    if (received == 0) {
        log.Debug("SocketBase::Recv: Graceful disconnect detected, closing socket.");
        Close(true);
        return true;
    }
    int const error = platform::LastSocketError();
    if (WouldBlockOrIgnorable(error, false)) {
        m_mux->m_readEvent = false;
        return true;
    }
    m_mux->SetErrorEvent();
    return log.Error("SocketBase::Recv: recv function failed (%d, '%s').", error, WSAErrorText(error).c_str());
}

bool SocketBase::Send(char const* buffer, uint32_t& length, uint32_t maximum)
{
    if (!FinalizeConnectCheck())
        return log.Error("SocketBase::Send: FinalizeConnectCheck failed.");
    if (!Connected())
        return log.Error("SocketBase::Send: Not connected.");
    if (!buffer || length >= maximum || maximum == 0)
        return true;
    if (!m_mux->m_writeEvent)
        return true;
    int32_t const sent = platform::SendSocket(m_mux->m_socket, buffer + length, maximum - length);
    // A partial send is a success. If 400 of 1,000 bytes are taken, length is 400 and the caller
    // repeats the call with the same buffer and maximum.
    if (sent > 0) {
        length += static_cast<uint32_t>(sent);
        return true;
    }
    if (sent < 0) {
        int const error = platform::LastSocketError();
        if (WouldBlockOrIgnorable(error, false)) {
            // Write waits start only when the system refuses data. An idle socket is normally
            // writable, so a standing write wait would end the ticker's waits at once.
            m_mux->SetWriteWait(true);
            m_mux->m_writeEvent = false;
            return true;
        }
        m_mux->SetErrorEvent();
        return log.Error("SocketBase::Send: send function failed (%d, '%s').", error, WSAErrorText(error).c_str());
    }
    // At least one byte was offered, so a result of zero is treated as an error and not as a
    // retry.
    m_mux->SetErrorEvent();
    return log.Error("SocketBase::Send: Unexpected result value (%d).", static_cast<int>(sent));
}

bool SocketBase::DoIO(char* recvBuffer, uint32_t& recvLength, uint32_t recvMaximum, char const* sendBuffer,
    uint32_t& sendLength, uint32_t sendMaximum)
{
    if (!Send(sendBuffer, sendLength, sendMaximum))
        return false;
    return Recv(recvBuffer, recvLength, recvMaximum);
}

void SocketBase::Close(bool graceful)
{
    if (m_mux)
        m_mux->Close(graceful);
}

bool SocketBase::GetReadWait() const { return m_mux && m_mux->m_readWait; }

bool SocketBase::GetReadEvent() const { return m_mux && m_mux->m_readEvent; }

void SocketBase::LogState(std::stringstream& stream) const
{
    SocketMultiplexBase const* record = m_mux.get();
    stream << "m_mux (" << reinterpret_cast<uintptr_t>(record) << "):" << '\n';
    if (record) {
        stream << "m_id:" << record->m_id << "socket:" << record->m_socket << " read wait:" << record->m_readWait
               << " write wait:" << record->m_writeWait << " connect wait:" << record->m_connectWait
               << " read event:" << record->m_readEvent << " write event:" << record->m_writeEvent
               << " connect event:" << record->m_connectEvent << " error event:" << record->m_errorEvent
               << " m_inUse:" << record->m_inUse << " callback:" << reinterpret_cast<uintptr_t>(record->m_callback)
               << " connecting:" << record->IsConnecting() << " connected:" << record->IsConnected() << '\n';
    }
    stream << "m_proxyHost:" << m_proxyHost << '\n';
    stream << "m_proxyPort:" << m_proxyPort << '\n';
    stream << "m_tickRemoteClients:" << m_tickRemoteClients << '\n';
}

bool SocketBase::FinalizeConnectCheck()
{
    if (!m_mux || !m_mux->m_connectEvent)
        return true;
    // Cleared before the call, because FinalizeConnect uses Send, which comes back into this check
    // and would otherwise recurse without end.
    m_mux->m_connectEvent = false;
    if (!FinalizeConnect()) {
        m_mux->SetErrorEvent();
        return log.Error("SocketBase::FinalizeConnectCheck: FinalizeConnect failed.");
    }
    // From here on the socket takes part in normal traffic: incoming data is waited for, and the
    // first Send may try at once.
    m_mux->SetReadWait(true);
    m_mux->m_writeEvent = true;
    return true;
}

bool SocketBase::FinalizeConnect()
{
    if (!m_proxyHost.empty()) {
        ProxyLocation location;
        if (!location.SetLocation(m_proxyHost, m_proxyPort))
            return log.Error("SocketBase::FinalizeConnect: Failed to set proxy location.");
        // A TLS handshake runs inside these sends and must hear its peer.
        m_mux->SetReadWait(true);
        uint32_t sent = 0;
        Tick const start(true);
        // The first Recv or Send after a proxied connect stays in this loop until the whole record
        // is taken. A Send without a write event succeeds without progress, and the ticker call
        // then waits for the socket to become ready.
        while (true) {
            if (!Send(location.Data(), sent, ProxyLocation::kSize))
                return log.Error("SocketBase::FinalizeConnect: Send failed.");
            if (sent >= ProxyLocation::kSize)
                break;
            // Checked between waits, so the loop can overrun the limit by the length of a ticker
            // wait.
            if (start.Elapsed() > 15000)
                return log.Error("SocketBase::FinalizeConnect: Timeout while sending proxy data.");
            SocketTicker(1000, *this);
        }
    }
    if (!platform::SetSocketKeepAlive(Handle()))
        return log.Error("SocketBase::FinalizeConnect: Failed to set SO_KEEPALIVE flag.");
    return true;
}

// Read when the connect is finalized, so it has to be set before the first Recv or Send that
// follows the connect. An empty host means no proxy record is sent.
void SocketBase::SetProxyConnect(std::string const& host, uint16_t port)
{
    m_proxyHost = host;
    m_proxyPort = port;
}

// Without a state record the callback is silently ignored.
void SocketBase::SetCallback(SocketMultiplexCallback* callback)
{
    if (m_mux)
        m_mux->m_callback = callback;
}

bool SocketBase::GetAddressPort(uint32_t& address, uint16_t& port, bool local) const
{
    if (platform::SocketAddress(Handle(), local, address, port))
        return true;
    if (local)
        return log.Error("SocketBase::GetAddressPort: getsockname failed ('%s').", LastWSAErrorText().c_str());
    return log.Error("SocketBase::GetAddressPort: getpeername failed ('%s').", LastWSAErrorText().c_str());
}

bool SocketBase::Connected(SocketBase const* socket) { return socket && socket->Connected(); }

bool SocketBase::Connecting(SocketBase const* socket) { return socket && socket->Connecting(); }

bool SocketBase::GetReadWait(SocketBase const* socket) { return socket && socket->GetReadWait(); }

bool SocketBase::GetReadEvent(SocketBase const* socket) { return socket && socket->GetReadEvent(); }

bool SocketBase::Recv(SocketBase* socket, char* buffer, uint32_t& length, uint32_t maximum)
{
    return socket && socket->Recv(buffer, length, maximum);
}

bool SocketBase::Send(SocketBase* socket, char const* buffer, uint32_t& length, uint32_t maximum)
{
    return socket && socket->Send(buffer, length, maximum);
}

void SocketBase::Close(SocketBase*& socket, bool graceful)
{
    if (!socket)
        return;
    // Closing through the virtual call before the delete lets a derived class do its own shutdown,
    // which the base destructor can't.
    socket->Close(graceful);
    delete socket;
    socket = nullptr;
}

void SocketBase::SetTickRemoteClients(bool tick) { m_tickRemoteClients = tick; }

bool SocketBase::GetTickRemoteClients() { return m_tickRemoteClients; }

bool SocketBase::GetAddress(std::string const& host, uint32_t& address)
{
    // Answered without a look-up, since classic address parsers such as inet_addr use this very
    // value, 0xFFFFFFFF, to report an error.
    if (host == "255.255.255.255") {
        address = 0xFFFFFFFFu;
        return true;
    }
    if (platform::ResolveIPv4(host, address))
        return true;
    return log.Error(
        "SocketBase::GetAddress: gethostbyname failed for '%s' ('%s').", host.c_str(), LastWSAErrorText().c_str());
}

// Resolves the machine's own host name, so the result depends on how that name is set up in the
// system.
bool SocketBase::GetAddress(uint32_t& address)
{
    std::string name;
    if (!platform::HostName(name))
        return log.Error("SocketBase::GetAddress: gethostname failed ('%s').", LastWSAErrorText().c_str());
    return GetAddress(name, address);
}

bool SocketBase::GetAddress(std::string& text)
{
    uint32_t address = 0;
    if (!GetAddress(address))
        return log.Error("SocketBase::GetAddress: Failed to get numeric address.");
    text = AddressToIP(address);
    return true;
}

std::string SocketBase::AddressToIP(uint32_t address)
{
    char text[16] {};
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
        (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}

bool SocketBase::IPToAddress(std::string const& text, uint32_t& address)
{
    uint32_t value = 0;
    char const* at = text.c_str();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*at != '.')
                return false;
            ++at;
        }
        // Blanks may stand before a number but not before a dot, so "1. 2.3.4" is read and "1
        // .2.3.4" is refused.
        while (*at == ' ' || *at == '\t')
            ++at;
        if (*at < '0' || *at > '9')
            return false;
        uint32_t number = 0;
        while (*at >= '0' && *at <= '9') {
            number = number * 10 + static_cast<uint32_t>(*at - '0');
            // Tested after each digit, so the value never exceeds 2,559 and a long run of digits
            // can't overflow it.
            if (number > 255)
                return false;
            ++at;
        }
        value = (value << 8) | number;
    }
    address = value;
    return true;
}
