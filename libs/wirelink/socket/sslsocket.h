#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/socket/socket.h"

#include <optional>
#include <string>

struct ssl_st;
class SSLConfig;

// A socket that carries its stream through TLS on the same non-blocking
// model: the handshake runs inside the first reads and writes (a client's
// begins with its first Send), and what TLS needs from the network feeds the
// socket's wait and event flags. Recv and Send return true with nothing moved
// until the handshake is done.
class SSLSocket : public Socket {
public:
    SSLSocket();
    ~SSLSocket() override;

    bool Recv(char* buffer, uint32_t& length, uint32_t maximum) override;
    bool Send(char const* buffer, uint32_t& length, uint32_t maximum) override;
    void Close(bool graceful) override;
    void LogState(std::stringstream& stream) const override;
    bool FinalizeConnect() override;
    SocketBase* NewInstance(platform::SocketHandle handle) const override;
    void AttachInstance(SocketBase*& instance, platform::SocketHandle handle) const override;

    using SocketBase::Close;
    using SocketBase::Recv;
    using SocketBase::Send;

    // PEM files; the CA file holds the certificates trusted for the peer.
    void SetKeyFile(std::string const& file) { m_keyFile = file; }
    void SetCertificateFile(std::string const& file) { m_certificateFile = file; }
    void SetCAVerifyFile(std::string const& file) { m_CAVerifyFile = file; }
    // Expected names in the peer certificate's subject (compared ignoring
    // case); empty: not checked.
    void SetVerifyPeerCertCommonName(std::string const& name) { m_verifyPeerCertCommonName = name; }
    void SetVerifyPeerCertOrganizationName(std::string const& name) { m_verifyPeerCertOrganizationName = name; }
    // Defaults for sockets constructed afterwards.
    static void SetDefaultCAVerifyFile(std::string const& file);
    static void SetDefaultVerifyPeerCertCommonName(std::string const& name);
    static void SetDefaultVerifyPeerCertOrganizationName(std::string const& name);

    static SSLConfig& Config();

    // A handshake not done this long after its first step fails the socket:
    // a peer that stays mute must not hold it for ever.
    static constexpr uint32_t kDefaultHandshakeTimeout = 15000;
    void SetHandshakeTimeout(uint32_t milliseconds) { m_handshakeTimeout = milliseconds; }

protected:
    // Creates the TLS connection over the socket's handle.
    bool CreateSSL(bool server);

private:
    void FreeSSL(bool graceful);
    // Starts the handshake's clock on the first Send; false once it is overdue.
    bool HandshakeInTime(bool sending);
    // What Recv and Send (`method`, for the log) end with before moving
    // bytes: false (logged) when the socket cannot move any, true when there
    // is no room or no event now; nothing when they may move bytes.
    std::optional<bool> BeforeMove(char const* method, bool sending, bool room);

    ssl_st* m_ssl { nullptr };
    std::string m_keyFile;
    std::string m_certificateFile;
    std::string m_CAVerifyFile;
    std::string m_verifyPeerCertCommonName;
    std::string m_verifyPeerCertOrganizationName;
    uint32_t m_handshakeTimeout { kDefaultHandshakeTimeout };
    bool m_handshakeStarted { false };
    Tick m_handshakeClock { true };

    static std::string m_defaultCAVerifyFile;
    static std::string m_defaultVerifyPeerCertCommonName;
    static std::string m_defaultVerifyPeerCertOrganizationName;
};

// The oldest code of the calling thread's OpenSSL error queue, taken off it (0 when empty).
uint32_t SSLSocketGetErrorCode();
// OpenSSL's text of an error code.
std::string SSLSocketGetError(uint32_t code);
// The text of the oldest queued error, taken off the queue.
std::string SSLSocketGetError();
