#pragma once

#include <gloox/tlsbase.h>

#include <gnutls/gnutls.h>

#include <mutex>
#include <string>

namespace common {

// The chat connection's TLS on GnuTLS, in place of gloox's own: gloox 1.0.24's
// GnuTLS client drops the CA files it is given at init and never frees its
// credentials (one set with the whole system trust list per connection). This
// one trusts the system store plus an optional CA file, checks the chain and
// the host name the client connects to, frees what it allocates, and lets
// two threads send at once. The results reach gloox through its TLSHandler.
class ChatTls final : public gloox::TLSBase {
public:
    ChatTls(gloox::TLSHandler* handler, std::string const& server, std::string caFile);
    ~ChatTls() override;
    ChatTls(ChatTls const&) = delete;
    ChatTls& operator=(ChatTls const&) = delete;

    bool init(std::string const& clientKey = gloox::EmptyString, std::string const& clientCerts = gloox::EmptyString,
        gloox::StringList const& cacerts = gloox::StringList()) override;
    bool encrypt(std::string const& data) override;
    int decrypt(std::string const& data) override;
    void cleanup() override;
    bool handshake() override;
    // Further CA files for the next init.
    void setCACerts(gloox::StringList const& cacerts) override { m_cacerts = cacerts; }
    // No client certificates: the login is the token.
    void setClientCert(std::string const&, std::string const&) override { }

private:
    static ssize_t Push(gnutls_transport_ptr_t self, void const* data, size_t size);
    static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size);
    void Release();
    void Verify();

    std::string m_caFile;
    gnutls_certificate_credentials_t m_credentials { nullptr };
    gnutls_session_t m_session { nullptr };
    // Received and not yet read by GnuTLS; the receiving thread's only.
    std::string m_incoming;
    // Sends come from the main thread and from gloox's receiving thread.
    std::mutex m_sendLock;
};

} // namespace common
