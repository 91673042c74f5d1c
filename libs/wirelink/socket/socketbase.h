#pragma once

#include "platform/net/socket.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

class SocketMultiplexBase;
class SocketMultiplexCallback;

// A non-blocking TCP socket. No operation waits: Connect only starts a
// connection, Recv and Send move what the system takes or gives at once,
// Accept takes one pending connection. What may make progress is learned from
// the thread's socket ticker (socketticker.h), which sets the event flags of
// each socket's state record; the next operation consumes them.
//
// A socket object belongs to the thread that constructed it. Failures return
// false after one log line; a failed Recv, Send or Accept marks the socket
// failed (neither connected nor connecting) and the owner closes it. A peer's
// orderly close is no failure: Recv closes the socket and returns true.
class SocketBase {
public:
    SocketBase();
    virtual ~SocketBase();
    SocketBase(SocketBase const&) = delete;
    SocketBase& operator=(SocketBase const&) = delete;

    // Starts a connect to host:port (a dotted address or a name; the look-up
    // blocks). True while the connect is in progress or done.
    virtual bool Connect(std::string const& host, uint16_t port);
    virtual bool Connecting() const;
    // Connected, or listening.
    virtual bool Connected() const;
    // Listens on all interfaces; port 0 takes a free port (GetAddressPort tells which).
    virtual bool Listen(uint16_t port, bool reuseAddress, int backlog);
    // Listens on one local address (host order; 0 is every interface).
    bool ListenOn(uint32_t address, uint16_t port, bool reuseAddress, int backlog);
    // Takes one pending connection into `accepted` (a socket of this object's
    // kind, owned by the caller), or leaves it null when none is pending.
    virtual bool Accept(SocketBase*& accepted);
    // Appends at buffer + length at most maximum - length bytes and adds what
    // it got to length.
    virtual bool Recv(char* buffer, uint32_t& length, uint32_t maximum);
    // Sends from buffer + length at most maximum - length bytes and adds what
    // was taken to length.
    virtual bool Send(char const* buffer, uint32_t& length, uint32_t maximum);
    // True while bytes that Send took are still on their way out inside the
    // socket (a compressed block only partly written), so that the owner
    // keeps calling Send or Recv without anything new to send.
    [[nodiscard]] virtual bool HasUnsentBytes() const { return false; }
    // Send, then Recv.
    virtual bool DoIO(char* recvBuffer, uint32_t& recvLength, uint32_t recvMaximum, char const* sendBuffer,
        uint32_t& sendLength, uint32_t sendMaximum);
    virtual void Close(bool graceful);
    virtual bool GetReadWait() const;
    virtual bool GetReadEvent() const;
    virtual void LogState(std::stringstream& stream) const;
    virtual bool SetNonBlocked() = 0;
    // Runs FinalizeConnect once, in the first Recv or Send after the connect completed.
    virtual bool FinalizeConnectCheck();
    // Tells a proxy the real target (when one is set) and switches keep-alive on.
    virtual bool FinalizeConnect();
    // A socket of this object's kind for an accepted handle, or null.
    virtual SocketBase* NewInstance(platform::SocketHandle handle) const;
    virtual void AttachInstance(SocketBase*& instance, platform::SocketHandle handle) const;

    // The target a proxy is told when the connection is made.
    void SetProxyConnect(std::string const& host, uint16_t port);
    // Not owned; dropped when the socket closes.
    void SetCallback(SocketMultiplexCallback* callback);
    // The local or the peer's IPv4 address and port, in host order.
    bool GetAddressPort(uint32_t& address, uint16_t& port, bool local) const;

    // The state record; null only when the thread had no foundation data.
    [[nodiscard]] SocketMultiplexBase* GetMux() const { return m_mux.get(); }
    [[nodiscard]] std::shared_ptr<SocketMultiplexBase> SharedMux() const { return m_mux; }

    // Null-safe forms: false for a null socket.
    static bool Connected(SocketBase const* socket);
    static bool Connecting(SocketBase const* socket);
    static bool GetReadWait(SocketBase const* socket);
    static bool GetReadEvent(SocketBase const* socket);
    static bool Recv(SocketBase* socket, char* buffer, uint32_t& length, uint32_t maximum);
    static bool Send(SocketBase* socket, char const* buffer, uint32_t& length, uint32_t maximum);
    // Closes and deletes the socket, and nulls the pointer.
    static void Close(SocketBase*& socket, bool graceful);

    static void SetTickRemoteClients(bool tick);
    static bool GetTickRemoteClients();

    // Address helpers; addresses are in host order.
    static bool GetAddress(std::string const& host, uint32_t& address);
    static bool GetAddress(uint32_t& address);
    static bool GetAddress(std::string& text);
    static std::string AddressToIP(uint32_t address);
    // Reads a dotted address of four numbers from 0 to 255.
    static bool IPToAddress(std::string const& text, uint32_t& address);

protected:
    // The handle of the record, or the invalid handle.
    [[nodiscard]] platform::SocketHandle Handle() const;
    // The host given to the last Connect (the one the connection was dialled to).
    [[nodiscard]] std::string const& GetConnectHost() const { return m_connectHost; }

    std::shared_ptr<SocketMultiplexBase> m_mux;
    std::string m_proxyHost;
    uint16_t m_proxyPort { 0 };
    std::string m_connectHost;

    static bool m_tickRemoteClients;
};
