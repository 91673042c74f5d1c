/*
 * Runs a GnuTLS client session without giving it a socket: Push hands encrypted bytes to the gloox
 * handler, and Pull feeds GnuTLS from m_incoming, which decrypt fills. The order is init, then
 * handshake, which decrypt repeats as bytes arrive until it ends, then encrypt and decrypt for
 * data. m_secure marks that change and is set under m_sendLock, because encrypt may run on another
 * thread. cleanup drops the session and prepares a new one.
 */
#include "common/chat/chattls.h"

#include <gloox/tlshandler.h>

#include <arpa/inet.h>
#include <gnutls/x509.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace common {

namespace {

// The buffer has the size of an IPv6 address, which also holds the shorter IPv4 one; only the
// return values matter.
bool IsAddress(std::string const& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

ChatTls::ChatTls(gloox::TLSHandler* handler, std::string const& server, std::string caFile)
    : gloox::TLSBase(handler, server)
    , m_caFile(std::move(caFile))
{
}

ChatTls::~ChatTls()
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    Release();
}

// Frees the session before the credentials it refers to, and nulls both, so calling it again does
// nothing. It takes no lock itself: callers hold m_sendLock, so that encrypt cannot be using the
// session meanwhile.
void ChatTls::Release()
{
    if (m_session)
        gnutls_deinit(m_session);
    m_session = nullptr;
    if (m_credentials)
        gnutls_certificate_free_credentials(m_credentials);
    m_credentials = nullptr;
    m_incoming.clear();
    m_secure = false;
    m_valid = false;
}

bool ChatTls::init(std::string const&, std::string const&, gloox::StringList const& cacerts)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    Release();
    // An empty list keeps the earlier files, so the init call without arguments in cleanup trusts
    // the same authorities as before.
    if (!cacerts.empty())
        m_cacerts = cacerts;
    if (gnutls_certificate_allocate_credentials(&m_credentials) < 0) {
        m_credentials = nullptr;
        return false;
    }
    // No system store at all is a failure only when nothing else is trusted.
    int trusted = gnutls_certificate_set_x509_system_trust(m_credentials);
    gloox::StringList files = m_cacerts;
    if (!m_caFile.empty())
        files.push_back(m_caFile);
    for (std::string const& file : files) {
        int const loaded = gnutls_certificate_set_x509_trust_file(m_credentials, file.c_str(), GNUTLS_X509_FMT_PEM);
        // One unreadable CA file fails the whole init instead of being skipped.
        if (loaded < 0) {
            Release();
            return false;
        }
        trusted += loaded;
    }
    if (trusted <= 0 || gnutls_init(&m_session, GNUTLS_CLIENT | GNUTLS_NONBLOCK) < 0) {
        // Cleared so that Release does not deinit a session that gnutls_init failed to create.
        m_session = nullptr;
        Release();
        return false;
    }
    if (gnutls_set_default_priority(m_session) < 0
        || gnutls_credentials_set(m_session, GNUTLS_CRD_CERTIFICATE, m_credentials) < 0) {
        Release();
        return false;
    }
    // Server name indication carries DNS names only, so a literal IP address is left out. Verify
    // still checks the certificate against m_server in both cases.
    if (!m_server.empty() && !IsAddress(m_server))
        gnutls_server_name_set(m_session, GNUTLS_NAME_DNS, m_server.c_str(), m_server.size());
    // The callbacks get this object back as their first argument, so it must stay at its address
    // while the session lives; copying is deleted.
    gnutls_transport_set_ptr(m_session, this);
    gnutls_transport_set_push_function(m_session, &ChatTls::Push);
    gnutls_transport_set_pull_function(m_session, &ChatTls::Pull);
    m_valid = true;
    return true;
}

bool ChatTls::encrypt(std::string const& data)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    // Nothing goes out in the clear, nor before the handshake ended.
    if (!m_secure || !m_session)
        return false;
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t const now = gnutls_record_send(m_session, data.data() + sent, data.size() - sent);
        // The position has not moved, so the retry passes the same data and size, as GnuTLS
        // requires after an interrupted send.
        if (now == GNUTLS_E_AGAIN || now == GNUTLS_E_INTERRUPTED)
            continue;
        if (now < 0)
            return false;
        sent += static_cast<size_t>(now);
    }
    return true;
}

int ChatTls::decrypt(std::string const& data)
{
    if (!m_session)
        return 0;
    m_incoming += data;
    // Until the handshake ends, the bytes belong to it: each arrival takes it a step further, and
    // the full input size is returned although no plaintext came out.
    if (!m_secure) {
        handshake();
        return static_cast<int>(data.size());
    }
    int total = 0;
    char buffer[16384];
    gnutls_session_t const session = m_session;
    // A post-handshake message (a TLS 1.3 session ticket) makes a read give
    // up with "again" although records wait behind it: read on until two
    // reads in a row have nothing. A handler that ends the connection cleans
    // this object up: stop then.
    int idle = 0;
    while (m_session == session && idle < 2) {
        ssize_t const got = gnutls_record_recv(session, buffer, sizeof buffer);
        if (got > 0) {
            idle = 0;
            total += static_cast<int>(got);
            if (m_handler)
                m_handler->handleDecryptedData(this, std::string(buffer, static_cast<size_t>(got)));
            continue;
        }
        // Zero means that the peer closed the TLS session. Non-fatal errors only count as an idle
        // read.
        if (got == 0 || gnutls_error_is_fatal(static_cast<int>(got)))
            break;
        ++idle;
    }
    return total;
}

void ChatTls::cleanup()
{
    {
        // The inner scope lets go of the lock before init, which takes the same non-recursive
        // mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_sendLock);
        Release();
    }
    // Ready for another connection of the same client.
    init();
}

bool ChatTls::handshake()
{
    if (!m_handler || !m_session)
        return false;
    int const result = gnutls_handshake(m_session);
    // Not a failure: Pull has run out of bytes, and decrypt calls again when more arrive.
    if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED)
        return true;
    if (result < 0) {
        m_valid = false;
        m_certInfo.status = gloox::CertInvalid;
        m_handler->handleHandshakeResult(this, false, m_certInfo);
        return false;
    }
    // Runs before the result is reported, so the handler finds the certificate's status in
    // m_certInfo. A bad status does not change the success flag; judging it is left to the
    // handler.
    Verify();
    {
        // Held for the flag alone: the handler called next may send at once, and encrypt takes
        // this same lock.
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_secure = true;
    }
    m_handler->handleHandshakeResult(this, true, m_certInfo);
    return true;
}

void ChatTls::Verify()
{
    unsigned int status = 0;
    int const result = gnutls_certificate_verify_peers3(m_session, m_server.c_str(), &status);
    // Flags add up, so one certificate can be reported as both expired and from an unknown signer.
    // chain is true only when none was set.
    int flags = gloox::CertOk;
    if (result < 0)
        flags |= gloox::CertInvalid;
    if (status & GNUTLS_CERT_INVALID)
        flags |= gloox::CertInvalid;
    if (status & GNUTLS_CERT_SIGNER_NOT_FOUND)
        flags |= gloox::CertSignerUnknown;
    if (status & GNUTLS_CERT_REVOKED)
        flags |= gloox::CertRevoked;
    if (status & GNUTLS_CERT_EXPIRED)
        flags |= gloox::CertExpired;
    if (status & GNUTLS_CERT_NOT_ACTIVATED)
        flags |= gloox::CertNotActive;
    if (status & GNUTLS_CERT_UNEXPECTED_OWNER)
        flags |= gloox::CertWrongPeer;
    if (status & GNUTLS_CERT_SIGNER_NOT_CA)
        flags |= gloox::CertSignerNotCa;
    m_certInfo.status = flags;
    m_certInfo.chain = flags == gloox::CertOk;
    // Cleared first because m_certInfo outlives a session; if the certificate cannot be read, the
    // names stay empty instead of showing the previous peer's.
    m_certInfo.server.clear();
    m_certInfo.issuer.clear();
    unsigned int count = 0;
    gnutls_datum_t const* chain = gnutls_certificate_get_peers(m_session, &count);
    gnutls_x509_crt_t certificate = nullptr;
    if (chain && count > 0 && gnutls_x509_crt_init(&certificate) >= 0) {
        // The first entry of the peer's list is its own certificate, in DER form.
        if (gnutls_x509_crt_import(certificate, &chain[0], GNUTLS_X509_FMT_DER) >= 0) {
            char name[256];
            size_t size = sizeof name;
            if (gnutls_x509_crt_get_dn(certificate, name, &size) >= 0)
                m_certInfo.server.assign(name, strnlen(name, sizeof name));
            // The call above overwrote size with the length of the name, so the full capacity is
            // set again. A name that does not fit in the buffer makes the call fail and leaves the
            // field empty.
            size = sizeof name;
            if (gnutls_x509_crt_get_issuer_dn(certificate, name, &size) >= 0)
                m_certInfo.issuer.assign(name, strnlen(name, sizeof name));
        }
        gnutls_x509_crt_deinit(certificate);
    }
}

// Also runs inside encrypt with m_sendLock held, so the handler must not call encrypt from here.
ssize_t ChatTls::Push(gnutls_transport_ptr_t self, void const* data, size_t size)
{
    auto* tls = static_cast<ChatTls*>(self);
    if (tls->m_handler)
        tls->m_handler->handleEncryptedData(tls, std::string(static_cast<char const*>(data), size));
    return static_cast<ssize_t>(size);
}

ssize_t ChatTls::Pull(gnutls_transport_ptr_t self, void* data, size_t size)
{
    auto* tls = static_cast<ChatTls*>(self);
    if (tls->m_incoming.empty()) {
        // Tells GnuTLS to try again later; returning 0 would mean the end of the stream.
        gnutls_transport_set_errno(tls->m_session, EAGAIN);
        return -1;
    }
    // May give less than asked: with 3 bytes waiting and 5 wanted, GnuTLS gets 3, and its next
    // read finds the buffer empty.
    size_t const taken = std::min(size, tls->m_incoming.size());
    std::memcpy(data, tls->m_incoming.data(), taken);
    tls->m_incoming.erase(0, taken);
    return static_cast<ssize_t>(taken);
}

} // namespace common
