#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/comm/commremoteclientbase.h"
#include "wirelink/comm/packetlist.h"
#include "wirelink/packet/proxylocation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SocketBase;

// The comm object of one TCP connection: the client side that dials a
// server (directly or through a proxy, optionally with TLS and stream
// compression), or the server side of a connection a listening server
// accepted. Each Handler pass writes the outgoing packets to the socket,
// cuts the received bytes into packets and dispatches them.
//
// Calling order: settings (CCommBase), SetRemoteLocation, optionally
// SetProxy, SetEncryption, SetForwardLocation; Startup; Connect; then
// ConnectHandler once per pass, with the socket ticker running, until it
// reports the connection; from then on the thread's socket ticker runs
// Handler (it may also be called directly). A failed pass closes the
// connection; the owner reconnects with Connect.
class CCommRemoteClient : public CCommRemoteClientBase {
public:
    static constexpr uint32_t kProxyLocationTimeout = 15000;
    static constexpr uint32_t kForwardLocationTimeout = 30000;

    CCommRemoteClient();
    ~CCommRemoteClient() override;

    bool Handler() override { return Handler(nullptr); }
    // One pass; `gotData` (when given) is set when received packets wait.
    bool Handler(bool* gotData);
    [[nodiscard]] char const* GetClassNameA() const override { return "CCommRemoteClient"; }
    // The socket is connected or connecting.
    [[nodiscard]] bool IsConnected() const override;
    bool Startup() override;
    bool Closedown() override;
    // Starts a non-blocking connect; true when it was started.
    bool Connect() override;
    void Disconnect() override;
    // Sets `connected` once the connection is up; false when it failed.
    bool ConnectHandler(bool& connected) override;
    // Takes the connection the server just accepted (inside its accept
    // callback), with the server's encryption flag and proxy-location rule.
    bool SetConnectFromServer(CCommRemoteServerBase* server) override;
    // Takes an accepted socket as it is.
    bool SetConnectFromServer(SocketBase*& socket) { return SetConnectFromSocket(socket, false); }
    // Everything queued was written (or there is no connection).
    [[nodiscard]] bool IsFlushed() const override;
    void SetEncryption(bool encrypt) override { m_encryption = encrypt; }
    // Takes a connected socket (the pointer is cleared). With
    // `clientLocationFromProxy` the peer first sends a proxy location record;
    // only peers whose address is in `trustedProxies` (dotted IPv4 texts) may,
    // and the short form trusts nobody.
    virtual bool SetConnectFromSocket(SocketBase*& socket, bool clientLocationFromProxy);
    bool SetConnectFromSocket(
        SocketBase*& socket, bool clientLocationFromProxy, std::vector<std::string> const& trustedProxies);

    // Dial through this proxy; an empty host dials directly.
    void SetProxy(std::string const& host, uint16_t port, bool compress);
    // After connecting, tell the peer this location first.
    void SetForwardLocation(std::string const& host, uint16_t port);
    // A packet is partly read or written, or a list holds packets.
    [[nodiscard]] bool NeedProcessing() const;
    // Not owned by the caller; valid until the next Connect or close.
    [[nodiscard]] SocketBase* GetSocket() const { return m_socket.get(); }
    [[nodiscard]] uint16_t GetLocalPort() const;
    [[nodiscard]] uint16_t GetRemotePort() const;
    [[nodiscard]] bool GetClientLocationFromProxyFlag() const { return m_clientLocationFromProxy; }
    // The location the peer's proxy location record named. While it is still
    // missing one frame and one pass run; false until the record is complete.
    bool GetClientLocationFromProxy(std::string& host, uint16_t& port);
    // Closes the socket and leaves the thread's remote-client set.
    void ConnectExit();
    // Releases the send and receive queues.
    void EmptyQues();

private:
    struct SocketCloser {
        void operator()(SocketBase* socket) const;
    };

    bool ConnectInit();
    bool ForwardLocation();
    // Starts waiting for the peer's proxy location record; false (socket
    // closed) when the peer is not a trusted proxy.
    bool BeginProxyLocation(std::vector<std::string> const& trustedProxies, char const* caller);
    bool ReadProxyLocation(bool* gotData);
    // One transfer step; `progress` tells whether anything moved.
    bool PacketTransferHandler(bool& progress);
    // Takes every whole packet out of the read-ahead buffer and starts the
    // one that continues beyond it.
    bool SplitReadAhead();
    bool ReceivedHeader();
    bool ReceivedPacket();
    void ResetTransfer();
    void CloseSocket();

    std::unique_ptr<SocketBase, SocketCloser> m_socket;
    uint8_t m_recvHeader[SXPacket::kHeaderSize] {};
    std::unique_ptr<char[]> m_readAhead; // made on the first receive
    uint32_t m_readAheadCount { 0 };
    PacketPtr m_recvPacket;
    PacketPtr m_sendPacket;
    uint32_t m_recvCount { 0 };
    uint32_t m_sendCount { 0 };
    uint32_t m_sendState { 2000 };
    uint32_t m_recvState { 1000 };
    bool m_encryption { false };
    std::string m_proxyHost;
    uint16_t m_proxyPort { 0 };
    bool m_proxyCompression { false };
    bool m_clientLocationFromProxy { false };
    std::string m_clientLocationHost;
    uint16_t m_clientLocationPort { 0 };
    ProxyLocation m_proxyLocation;
    uint32_t m_proxyLocationBytes { 0 };
    Tick m_proxyLocationClock { true };
    std::string m_forwardLocationHost;
    uint16_t m_forwardLocationPort { 0 };
};
