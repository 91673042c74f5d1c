/*
 * Runs one packet connection over a single socket, whether dialled by Connect or taken over from a
 * server. Both ways lead to ConnectInit, which sends an optional location record and registers the
 * object. Each Handler pass then first waits for a proxy location record if one is due, and after
 * that repeats PacketTransferHandler, which writes outgoing packets and collects received ones in
 * m_incoming for RecvHandler. The transfer states, byte counts and packet pointers must agree with
 * each other, and ResetTransfer returns them to idle together. A pass that fails while connected
 * ends in ConnectExit, after which Connect can start again.
 */
#include "wirelink/comm/commremoteclient.h"

#include "groundwork/frame/clientgui.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketticker.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

static ox::log::Log const log("com.commremoteclient");

namespace {

// The class definition initialises m_recvState with 1000 and m_sendState with 2000 as plain
// numbers, so the idle values must be changed in both places together.
enum : uint32_t {
    kRecvIdle = 1000,
    kRecvHeader = 1001,
    kRecvBody = 1002,
    kSendIdle = 2000,
    kSendPacket = 2001,
};

// Each direction moves at most this much per step, so one fast peer cannot
// keep a pass busy.
constexpr uint32_t kStepBytes = 1024000;
// Together with kStepBytes this bounds a pass at 256 * 1,024,000 = 262,144,000 bytes in each
// direction. Handler stops earlier when a step makes no progress.
constexpr int kStepsPerPass = 256;

// Enough for a run of small packets in one receive.
constexpr uint32_t kReadAheadSize = 16384;

// Returns an end position in the buffer, not an amount. With wanted = 3,000,000 and full steps the
// results are 1,024,000, then 2,048,000, then 3,000,000, because the last 952,000 fit in one step.
// The subtraction is unsigned, so count must not exceed wanted.
uint32_t StepLimit(uint32_t count, uint32_t wanted)
{
    return wanted - count > kStepBytes ? count + kStepBytes : wanted;
}

} // namespace

// Runs whenever m_socket gives up its pointer, so resetting m_socket or assigning a new socket to
// it also closes the old one.
void CCommRemoteClient::SocketCloser::operator()(SocketBase* socket) const { SocketBase::Close(socket, true); }

CCommRemoteClient::CCommRemoteClient() = default;

CCommRemoteClient::~CCommRemoteClient()
{
    ResetTransfer();
    EmptyQues();
    Closedown();
    // Here, while this object is whole, rather than in the base's destructor.
    UnRegisterRemoteClient();
}

bool CCommRemoteClient::IsConnected() const
{
    return SocketBase::Connected(m_socket.get()) || SocketBase::Connecting(m_socket.get());
}

bool CCommRemoteClient::Startup()
{
    LogData(">Startup<", nullptr, 0);
    return true;
}

bool CCommRemoteClient::Closedown()
{
    ResetTransfer();
    CloseSocket();
    LogData(">Closedown<", nullptr, 0);
    return true;
}

void CCommRemoteClient::CloseSocket() { m_socket.reset(); }

// Drops a packet that is half read or half sent; a half-sent one is not queued again. The packet
// lists are left alone, so this alone does not discard waiting packets. Counts and states have to
// be cleared with the pointers, because PacketTransferHandler closes the socket when an idle state
// still has a packet.
void CCommRemoteClient::ResetTransfer()
{
    m_recvPacket.reset();
    m_sendPacket.reset();
    m_recvCount = 0;
    m_readAheadCount = 0;
    m_sendCount = 0;
    m_sendState = kSendIdle;
    m_recvState = kRecvIdle;
}

void CCommRemoteClient::EmptyQues()
{
    m_sendQueue.Clear();
    m_recvQueue.Clear();
}

void CCommRemoteClient::SetProxy(std::string const& host, uint16_t port, bool compress)
{
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyCompression = compress;
}

void CCommRemoteClient::SetForwardLocation(std::string const& host, uint16_t port)
{
    m_forwardLocationHost = host;
    m_forwardLocationPort = port;
}

bool CCommRemoteClient::Connect()
{
    ResetTransfer();
    // Checked before the cast to uint16_t below, which would turn 65536 into 0 and 65537 into 1
    // and dial the wrong port.
    if (m_remotePort < 0 || m_remotePort > 65535)
        return log.Error("CCommRemoteClient::Connect: Remote port %d is out of range (classname: %s objectname: %s)",
            static_cast<int>(m_remotePort), GetClassNameA(), GetObjName());
    CloseSocket();
    bool const viaProxy = !m_proxyHost.empty();
    // Only a proxy sees the compressed stream; servers never take one directly.
    m_socket.reset(SocketFactory(m_encryption, viaProxy && m_proxyCompression));
    if (!m_socket)
        return Fail(log, "CCommRemoteClient::Connect: Unable to create a socket");
    std::string host = m_remoteLocation;
    auto port = static_cast<uint16_t>(m_remotePort);
    // With a proxy, the real destination is handed to the socket first, and only then are host and
    // port replaced by the proxy's, which is what Connect dials.
    if (viaProxy) {
        m_socket->SetProxyConnect(host, port);
        host = m_proxyHost;
        port = m_proxyPort;
    }
    if (!m_socket->Connect(host, port))
        return Fail(log, "CCommRemoteClient::Connect: Connect returned false");
    return true;
}

// Call once per pass until `connected` becomes true. A true result with `connected` unchanged
// means the connect is still under way; the flag is not cleared here, so the caller must start it
// at false. Do not call again after success: ConnectInit would run a second time, find this object
// already in the remote-client set, fail and close the connection.
bool CCommRemoteClient::ConnectHandler(bool& connected)
{
    if (!m_socket)
        return log.Error("CCommRemoteClient::ConnectHandler: No socket.");
    if (m_socket->Connected()) {
        if (ConnectInit()) {
            connected = true;
            return true;
        }
        ConnectExit();
        return Fail(log, "CCommRemoteClient::BlockedConnectHandler: ConnectInit failed");
    }
    if (m_socket->Connecting())
        return true;
    return log.Error("CCommRemoteClient::ConnectHandler: Not connecting.");
}

bool CCommRemoteClient::ConnectInit()
{
    // The socket is only read once its connect is finalized, which otherwise
    // waits for the first send: a client that only listens would never read.
    if (!m_socket->FinalizeConnectCheck())
        return Fail(log, "CCommRemoteClient::ConnectInit: FinalizeConnectCheck failed");
    // Goes before registration because the location record has to be the first bytes on the
    // stream: a receiver expecting one reads it before it looks for packets, and registration can
    // announce nodes to this object.
    if (!ForwardLocation())
        return log.Error("CCommRemoteClient::ConnectInit: ForwardLocation function failed.");
    if (!RegisterRemoteClient())
        return Fail(log, "CCommRemoteClient::ConnectInit: RegisterRemoteClient function failed");
    LogData(">ConnectInit<", nullptr, 0);
    return true;
}

// Also used on paths where registration failed halfway or was not reached; erasing an object that
// is not in the remote-client set has no effect. Waiting packets and transfer state stay as they
// are, and Disconnect resets the latter first.
void CCommRemoteClient::ConnectExit()
{
    CloseSocket();
    UnRegisterRemoteClient();
    LogData(">ConnectExit<", nullptr, 0);
}

void CCommRemoteClient::Disconnect()
{
    ResetTransfer();
    ConnectExit();
}

// Blocks the calling thread until the whole record is written, the send fails or
// kForwardLocationTimeout passes. `sent` carries the progress from one Send to the next, so a
// partial write continues where it stopped. The clock is checked after the send, so at least one
// attempt is made.
bool CCommRemoteClient::ForwardLocation()
{
    if (m_forwardLocationHost.empty())
        return true;
    ProxyLocation record;
    if (!record.SetLocation(m_forwardLocationHost, m_forwardLocationPort))
        return log.Error("CCommRemoteClient::ForwardLocation: Failed to set client location.");
    Tick const start(true);
    uint32_t sent = 0;
    for (;;) {
        if (!m_socket->Send(record.Data(), sent, ProxyLocation::kSize))
            return false;
        if (sent >= ProxyLocation::kSize)
            return true;
        if (start.Timeout(kForwardLocationTimeout))
            return log.Error("CCommRemoteClient::ForwardLocation: Timeout of %u ms reached when trying to forward "
                             "location.",
                kForwardLocationTimeout);
        SocketTicker(20, *m_socket);
    }
}

bool CCommRemoteClient::BeginProxyLocation(std::vector<std::string> const& trustedProxies, char const* caller)
{
    // The record names the client's address, so only a proxy we know may send it.
    uint32_t address = 0;
    uint16_t port = 0;
    std::string peer = "(unknown)";
    if (m_socket && m_socket->GetAddressPort(address, port, false))
        peer = SocketBase::AddressToIP(address);
    // The comparison is on exact text, so entries must be written the way AddressToIP writes them.
    // An unreadable peer address stays "(unknown)" and is refused like an unlisted one, and an
    // empty list refuses every peer.
    if (std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) {
        // Logged before the close, so the line is written by the time the peer sees the connection drop.
        bool const result = log.Error("CCommRemoteClient::%s: Proxy location from a peer that is not a trusted "
                                      "proxy refused (%s) (classname: %s objectname: %s)",
            caller, peer.c_str(), GetClassNameA(), GetObjName());
        CloseSocket();
        return result;
    }
    // Set only after the peer was accepted. From here Handler reads the record before any packet,
    // because m_proxyLocationBytes is below kSize. The clock restarts so the timeout counts from
    // this connection, and the old host and port are cleared so that a reused object does not
    // report an earlier client.
    m_clientLocationFromProxy = true;
    m_proxyLocation = ProxyLocation();
    m_proxyLocationBytes = 0;
    m_proxyLocationClock = Tick(true);
    m_clientLocationHost.clear();
    m_clientLocationPort = 0;
    return true;
}

bool CCommRemoteClient::SetConnectFromServer(CCommRemoteServerBase* server)
{
    if (IsConnected())
        return Fail(
            log, "CCommRemoteClient::SetConnectFromServer: connected is true,  this object is already connected");
    auto* remote = dynamic_cast<CCommRemoteServer*>(server);
    if (!remote || !remote->GetConnectedSocket())
        return Fail(log, "CCommRemoteClient::SetConnectFromServer: The server holds no accepted connection");
    // Ownership moves here, and the server's pointer is cleared next; otherwise the server would
    // close the same socket after its accept callback.
    m_socket.reset(remote->GetConnectedSocket());
    remote->GetConnectedSocket() = nullptr;
    ResetTransfer();
    EmptyQues();
    if (remote->GetEncryptionFlag())
        m_encryption = true;
    // Cleared first because BeginProxyLocation sets it only for an accepted peer; without this, a
    // reused object would keep the setting of its previous connection.
    m_clientLocationFromProxy = false;
    if (remote->GetClientLocationFromProxy()
        && !BeginProxyLocation(remote->GetTrustedProxies(), "SetConnectFromServer"))
        return false;
    // Registration does not wait for the proxy record. The record is read by later Handler passes,
    // so the client location is usually still unknown when this returns.
    if (!ConnectInit()) {
        CloseSocket();
        ConnectExit();
        return Fail(log, "CCommRemoteClient::SetConnectFromServer: ConnectInit failed");
    }
    return true;
}

bool CCommRemoteClient::SetConnectFromSocket(SocketBase*& socket, bool clientLocationFromProxy)
{
    return SetConnectFromSocket(socket, clientLocationFromProxy, {});
}

bool CCommRemoteClient::SetConnectFromSocket(
    SocketBase*& socket, bool clientLocationFromProxy, std::vector<std::string> const& trustedProxies)
{
    // When this check fails the caller still owns the socket. Past it the pointer is taken and
    // cleared, and any later failure closes the socket here, so the caller must not use it
    // whatever the result.
    if (IsConnected())
        return Fail(
            log, "CCommRemoteClient::SetConnectFromSocket: connected is true,  this object is already connected");
    m_socket.reset(socket);
    socket = nullptr;
    ResetTransfer();
    EmptyQues();
    m_clientLocationFromProxy = false;
    if (clientLocationFromProxy && !BeginProxyLocation(trustedProxies, "SetConnectFromSocket"))
        return false;
    if (!ConnectInit()) {
        CloseSocket();
        ConnectExit();
        return Fail(log, "CCommRemoteClient::SetConnectFromSocket: ConnectInit failed");
    }
    return true;
}

// Without a connection the answer is true even if packets still wait in the lists, so true does
// not prove that they were delivered.
bool CCommRemoteClient::IsFlushed() const
{
    if (!IsConnected())
        return true;
    return !m_sendPacket && m_sendCount == 0 && m_sendQueue.Empty() && m_outgoing.Empty()
        && !(m_socket && m_socket->HasUnsentBytes());
}

bool CCommRemoteClient::NeedProcessing() const
{
    // kRecvHeader with an empty read-ahead buffer is the normal resting state between packets and
    // does not count as work.
    bool const partlyRead = m_recvState == kRecvBody || m_readAheadCount > 0;
    // A compressed socket sends a packet's last block on later passes.
    bool const socketSending = m_socket && m_socket->HasUnsentBytes();
    return partlyRead || m_sendPacket || socketSending || !m_sendQueue.Empty() || !m_outgoing.Empty()
        || !m_recvQueue.Empty() || !m_incoming.Empty();
}

uint16_t CCommRemoteClient::GetLocalPort() const
{
    if (!m_socket)
        return 0;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!m_socket->GetAddressPort(address, port, true)) {
        Fail(log, "CCommRemoteClient::GetLocalPort: GetAddressPort failed");
        return 0;
    }
    return port;
}

uint16_t CCommRemoteClient::GetRemotePort() const
{
    if (!m_socket)
        return 0;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!m_socket->GetAddressPort(address, port, false)) {
        Fail(log, "CCommRemoteClient::GetRemotePort: GetAddressPort failed");
        return 0;
    }
    return port;
}

// Not a plain getter: while the record is incomplete it runs a pass, which can close the
// connection on a timeout or a bad record. `host` and `port` are written only when the result is
// true.
bool CCommRemoteClient::GetClientLocationFromProxy(std::string& host, uint16_t& port)
{
    if (!m_clientLocationFromProxy)
        return false;
    if (m_proxyLocationBytes < ProxyLocation::kSize) {
        if (!IsConnected())
            return false;
        xHandler();
        Handler();
    }
    // A location that has not arrived is no location.
    if (m_proxyLocationBytes < ProxyLocation::kSize)
        return false;
    host = m_clientLocationHost;
    port = m_clientLocationPort;
    return true;
}

bool CCommRemoteClient::ReadProxyLocation(bool* gotData)
{
    if (m_proxyLocationClock.Timeout(kProxyLocationTimeout)) {
        CloseSocket();
        return Fail(log,
            "CCommRemoteClient::SetConnectFromServer: Timeout when trying to get client ip/port from "
            "proxyserver.");
    }
    // The limit of kSize keeps this from taking bytes beyond the record; those belong to the first
    // packet and are left for the packet reader. A partial record is no error, and the next pass
    // continues at m_proxyLocationBytes.
    if (!m_socket->Recv(m_proxyLocation.Data(), m_proxyLocationBytes, ProxyLocation::kSize)) {
        CloseSocket();
        return Fail(log,
            "CCommRemoteClient::SetConnectFromServer: Trying to get client ip/port from proxyserver: "
            "xNonBlockedHandler failed.");
    }
    if (!m_socket->Connected()) {
        CloseSocket();
        return Fail(log,
            "CCommRemoteClient::SetConnectFromServer: Trying to get client ip/port from proxyserver: "
            "socket disconnected.");
    }
    if (m_proxyLocationBytes == ProxyLocation::kSize) {
        if (!m_proxyLocation.Valid() || !m_proxyLocation.GetLocation(m_clientLocationHost, m_clientLocationPort)) {
            CloseSocket();
            return Fail(log,
                "CCommRemoteClient::SetConnectFromServer: Trying to get client ip/port from "
                "proxyserver: Header is invalid.");
        }
        if (gotData)
            *gotData = true;
    }
    return true;
}

bool CCommRemoteClient::Handler(bool* gotData)
{
    if (!SocketBase::Connected(m_socket.get()))
        return false;
    // Packets are neither sent nor read until the record is complete. The pass that completes it
    // also returns here, so packet traffic starts with the following one.
    if (m_clientLocationFromProxy && m_proxyLocationBytes < ProxyLocation::kSize) {
        if (ReadProxyLocation(gotData))
            return true;
        ConnectExit();
        return false;
    }
    bool passed = SendHandler();
    if (!passed)
        log.Error("CCommRemoteClient::Handler: SendHandler failed.");
    for (int step = 0; passed && step < kStepsPerPass; ++step) {
        bool progress = false;
        if (!PacketTransferHandler(progress))
            passed = false;
        else if (!progress)
            break;
    }
    // Tested before RecvHandler dispatches the packets. The flag is only ever raised, so the
    // caller has to clear it before the call.
    if (gotData && (!m_recvQueue.Empty() || !m_incoming.Empty()))
        *gotData = true;
    // Packets that were complete before a failure are still dispatched: a
    // peer's last words before it closes are not lost.
    if (!RecvHandler()) {
        log.Error("CCommRemoteClient::Handler: RecvHandler failed.");
        passed = false;
    }
    if (!passed)
        ConnectExit();
    return passed;
}

bool CCommRemoteClient::PacketTransferHandler(bool& progress)
{
    progress = false;
    bool const knownStates = (m_recvState == kRecvIdle || m_recvState == kRecvHeader || m_recvState == kRecvBody)
        && (m_sendState == kSendIdle || m_sendState == kSendPacket);
    // Inconsistent state closes the socket instead of being repaired, here and in the packet
    // checks below, since the position in the byte stream could no longer be relied on.
    if (!knownStates || !SocketBase::Connected(m_socket.get())) {
        CloseSocket();
        return false;
    }

    if (m_recvState == kRecvIdle) {
        if (m_recvPacket) {
            CloseSocket();
            return false;
        }
        m_recvCount = 0;
        m_recvState = kRecvHeader;
        progress = true;
    }
    // Between packets, bytes go to the read-ahead buffer, so that one receive
    // takes a small packet whole, and what follows it; the rest of a packet
    // too large for it goes straight into the packet.
    char* recvBuffer = nullptr;
    uint32_t* recvCount = nullptr;
    uint32_t recvWanted = 0;
    // Here m_readAheadCount is less than a header, because SplitReadAhead leaves no more than that
    // behind, so the buffer has room to receive.
    if (m_recvState == kRecvHeader) {
        if (!m_readAhead)
            m_readAhead = std::make_unique<char[]>(kReadAheadSize);
        recvBuffer = m_readAhead.get();
        recvCount = &m_readAheadCount;
        recvWanted = kReadAheadSize;
    } else {
        if (!m_recvPacket) {
            CloseSocket();
            return false;
        }
        recvBuffer = reinterpret_cast<char*>(m_recvPacket.get());
        recvCount = &m_recvCount;
        recvWanted = m_recvPacket->RawSize();
    }

    if (m_sendState == kSendIdle) {
        if (m_sendPacket) {
            CloseSocket();
            return false;
        }
        // One packet at a time leaves the list, and m_sendPacket owns it until its last byte is
        // written. RawSize covers header and body, so the packet goes out as one block.
        if (!m_outgoing.Empty()) {
            m_sendPacket.reset(m_outgoing.PopFront());
            m_sendState = kSendPacket;
            progress = true;
        }
        m_sendCount = 0;
    }
    char const* sendBuffer = nullptr;
    uint32_t sendWanted = 0;
    if (m_sendState == kSendPacket) {
        sendBuffer = reinterpret_cast<char const*>(m_sendPacket.get());
        sendWanted = m_sendPacket->RawSize();
    }

    uint32_t const recvBefore = *recvCount;
    uint32_t const sendBefore = m_sendCount;
    // One call serves both directions and advances the two counts itself. With nothing to send,
    // the send limit is 0. A failure returns without closing the socket here; Handler does that
    // through ConnectExit after dispatching what had already arrived.
    if (!m_socket->DoIO(recvBuffer, *recvCount, StepLimit(*recvCount, recvWanted), sendBuffer, m_sendCount,
            StepLimit(m_sendCount, sendWanted)))
        return false;
    if (*recvCount != recvBefore || m_sendCount != sendBefore)
        progress = true;

    if (m_recvState == kRecvHeader && m_readAheadCount >= SXPacket::kHeaderSize) {
        if (!SplitReadAhead())
            return false;
        progress = true;
    }
    // Compares with the full packet size, not the step limit, so a large packet stays in
    // kSendPacket over several steps. The finished block goes to m_packetSpare, from which
    // ReceivedHeader may reuse it for an incoming packet.
    if (m_sendState == kSendPacket && m_sendCount >= SXPacket::kHeaderSize && m_sendCount == sendWanted) {
        m_packetSpare.Keep(m_sendPacket.release());
        m_sendState = kSendIdle;
        m_sendCount = 0;
        progress = true;
    }
    if (m_recvState == kRecvBody && m_recvCount >= SXPacket::kHeaderSize && m_recvCount == m_recvPacket->RawSize()) {
        if (!ReceivedPacket())
            return false;
        progress = true;
    }
    return true;
}

// Suppose 16,384 bytes arrived, holding packets of 6,000 bytes each. Two are completed, using
// 12,000 bytes; the third gets the remaining 4,384 and the loop stops with 1,616 still to come.
// Those are then received straight into the packet. Whenever a packet continues this way the
// buffer is fully used up, so no later bytes are left behind in it.
bool CCommRemoteClient::SplitReadAhead()
{
    char const* const buffer = m_readAhead.get();
    uint32_t at = 0;
    while (m_readAheadCount - at >= SXPacket::kHeaderSize) {
        std::memcpy(m_recvHeader, buffer + at, SXPacket::kHeaderSize);
        if (!ReceivedHeader())
            return false;
        at += SXPacket::kHeaderSize;
        m_recvCount = SXPacket::kHeaderSize;
        uint32_t const size = m_recvPacket->RawSize();
        // Both differences are unsigned: RawSize must be at least kHeaderSize, or the first would
        // wrap and the copy would be far too long.
        uint32_t const body = std::min(size - m_recvCount, m_readAheadCount - at);
        std::memcpy(reinterpret_cast<char*>(m_recvPacket.get()) + m_recvCount, buffer + at, body);
        at += body;
        m_recvCount += body;
        if (m_recvCount < size)
            break; // the read-ahead is used up; the body continues in the packet
        if (!ReceivedPacket())
            return false;
        // ReceivedPacket has just set kRecvIdle. Going directly to kRecvHeader lets the loop cut
        // the next packet, and the state is also right if fewer bytes than a header remain.
        m_recvState = kRecvHeader;
    }
    // What is left is less than a header; it starts the buffer.
    m_readAheadCount -= at;
    std::memmove(m_readAhead.get(), buffer + at, m_readAheadCount);
    return true;
}

bool CCommRemoteClient::ReceivedHeader()
{
    auto const* header = reinterpret_cast<SXPacket const*>(m_recvHeader);
    if (!header->ValidateHeader()) {
        CloseSocket();
        return log.Error("PacketTransferHandler:(ValidateHeader()):Function failed. This is not a valid packet, "
                         "discarding it.");
    }
    // The size comes from the peer: it is checked before anything is allocated.
    uint32_t const size = header->RawSize();
    if (size > GetLimits().maxPacketSize) {
        CloseSocket();
        return log.Error("PacketTransferHandler: Packet of %u bytes is larger than the largest allowed (%u bytes), "
                         "closing the connection (classname: %s objectname: %s)",
            size, GetLimits().maxPacketSize, GetClassNameA(), GetObjName());
    }
    // A spare block is tried before the heap. The non-throwing new turns lack of memory into a
    // closed connection instead of an exception out of the pass.
    char* block = m_packetSpare.Take(size);
    if (!block)
        block = new (std::nothrow) char[size];
    if (!block) {
        CloseSocket();
        return log.Error("PacketTransferHandler: Out of memory for a packet of %u bytes.", size);
    }
    std::memcpy(block, m_recvHeader, SXPacket::kHeaderSize);
    m_recvPacket.reset(reinterpret_cast<SXPacket*>(block));
    m_recvState = kRecvBody;
    return true;
}

bool CCommRemoteClient::ReceivedPacket()
{
    if (!m_recvPacket->ValidateHeader()) {
        CloseSocket();
        return log.Error("PacketTransferHandler:(ValidateHeader):Function failed. This is not a valid packet, "
                         "discarding it.");
    }
    uint32_t const size = m_recvPacket->RawSize();
    // Tests whether one more packet still fits. With a limit of 100 packets, 99 waiting admits
    // another and 100 does not; with 1,000 bytes allowed and 900 waiting, a packet of 100 passes
    // and one of 101 closes the connection.
    if (QueuedRecvPackets() >= GetLimits().maxQueuePackets || QueuedRecvBytes() + size > GetLimits().maxQueueBytes) {
        CloseSocket();
        return log.Error("PacketTransferHandler: The receive side is full (%zu packets, %" PRIu64
                         " bytes waiting), closing the connection (classname: %s objectname: %s)",
            QueuedRecvPackets(), QueuedRecvBytes(), GetClassNameA(), GetObjName());
    }
    // The list takes over ownership, leaving m_recvPacket null as kRecvIdle requires.
    m_incoming.PushBack(m_recvPacket.release());
    m_recvCount = 0;
    m_recvState = kRecvIdle;
    return true;
}
