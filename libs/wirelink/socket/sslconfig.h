#pragma once

#include <map>
#include <mutex>
#include <string>

struct ssl_ctx_st;

// The process's one TLS configuration: starts OpenSSL and keeps one context
// per combination of role and key, certificate and CA file names.
//
// A client always verifies the server's chain (against the CA file, else the
// system's trusted store) and, per connection, the host name it dialled;
// both roles speak TLS 1.2 or later with OpenSSL's default ciphers. A server
// asks for a client certificate only when it has a CA file.
class SSLConfig {
public:
    SSLConfig();
    virtual ~SSLConfig();
    SSLConfig(SSLConfig const&) = delete;
    SSLConfig& operator=(SSLConfig const&) = delete;

    // Starts the library once; the flag is kept for callers of the older
    // interface (OpenSSL locks itself). True on success.
    bool Init(bool locking);
    // The cached or a new context, or null (nothing is cached then, so the
    // next call tries again). Safe from any thread.
    ssl_ctx_st* GetContext(
        bool server, std::string const& keyFile, std::string const& certificateFile, std::string const& caFile);

    // The ex-data indexes under which a connection carries its expected
    // common and organisation names (std::string const*).
    static int GetCerifyPeerCertCommonNameIndex() { return m_verifyPeerCertCommonNameIndex; }
    static int GetCerifyPeerCertOrganizationNameIndex() { return m_verifyPeerCertOrganizationNameIndex; }

private:
    ssl_ctx_st* CreateContext(
        bool server, std::string const& keyFile, std::string const& certificateFile, std::string const& caFile);

    std::mutex m_lock;
    std::map<std::string, ssl_ctx_st*> m_contexts;
    bool m_initialised { false };

    static int m_verifyPeerCertCommonNameIndex;
    static int m_verifyPeerCertOrganizationNameIndex;
};
