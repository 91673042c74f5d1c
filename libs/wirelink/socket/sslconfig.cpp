/*
 * Builds and caches OpenSSL contexts, and checks the names in a peer's certificate during the
 * handshake. Init has to succeed before a connection stores its expected names, because it obtains
 * the two ex-data indexes they are kept under. GetContext looks a context up by role and file
 * names and has CreateContext build it on a miss. Contexts that verify their peer carry
 * VerifyCallback, which finds its way back from the certificate store to the connection and so to
 * the expected names. One mutex guards both start-up and cache.
 */
#include "wirelink/socket/sslconfig.h"

#include "groundwork/log/log.h"
#include "wirelink/socket/sslsocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

static ox::log::Log const log("com.sslconfig");

// Both stay -1 until Init obtains them; OpenSSL also returns -1 when it cannot give an index, so
// one test covers both cases.
int SSLConfig::m_verifyPeerCertCommonNameIndex = -1;
int SSLConfig::m_verifyPeerCertOrganizationNameIndex = -1;

namespace {

// The first entry of `nid` in the subject as UTF-8; empty when it has none.
std::string SubjectEntry(X509* certificate, int nid)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    if (!subject)
        return {};
    // The search begins after the given position, so -1 includes entry 0.
    int const index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    int const length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length <= 0)
        return {};
    std::string text(reinterpret_cast<char const*>(utf8), static_cast<size_t>(length));
    // OpenSSL allocated the buffer, so OpenSSL frees it; the string already holds its own copy.
    OPENSSL_free(utf8);
    return text;
}

// A null or empty expectation demands nothing and passes, while an expected name that the subject
// lacks fails. The whole name has to match apart from ASCII case: "Example" equals "EXAMPLE" but
// not "Example Ltd", and a wildcard has no special meaning.
bool CheckName(X509* certificate, bool organization, std::string const* expected)
{
    if (!expected || expected->empty())
        return true;
    std::string const name = SubjectEntry(certificate, organization ? NID_organizationName : NID_commonName);
    if (name.empty())
        return false;
    if (organization)
        log.Info("Certificate OrganizationName: %s.", name.c_str());
    else
        log.Info("Certificate CommonName: %s.", name.c_str());
    // Folds A to Z alone, so the result does not depend on the locale and the bytes of other UTF-8
    // characters must match exactly.
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (std::equal(name.begin(), name.end(), expected->begin(), expected->end(),
            [&](char a, char b) { return lower(a) == lower(b); }))
        return true;
    if (organization)
        return log.Error(
            "Wrong organizationname in certificate, was %s should be %s.", name.c_str(), expected->c_str());
    return log.Error("Wrong commonname in certificate, was %s should be %s.", name.c_str(), expected->c_str());
}

// OpenSSL calls this while it walks the chain, passing its own verdict. A failed verdict is
// returned unchanged, so the name checks can reject a certificate but never rescue one. Depth 0 is
// the peer's own certificate; issuers further up are not compared with the names.
int VerifyCallback(int preverify, X509_STORE_CTX* store)
{
    if (!preverify || X509_STORE_CTX_get_error_depth(store) != 0)
        return preverify;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl)
        return preverify;
    auto const* commonName
        = static_cast<std::string const*>(SSL_get_ex_data(ssl, SSLConfig::GetCerifyPeerCertCommonNameIndex()));
    auto const* organization
        = static_cast<std::string const*>(SSL_get_ex_data(ssl, SSLConfig::GetCerifyPeerCertOrganizationNameIndex()));
    // SSLSocket stores a pointer only for a name that is not empty, so two nulls mean that this
    // connection expects no particular name.
    if (!commonName && !organization)
        return preverify;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    // Both checks run before the decision, so a wrong organisation name is logged even when the
    // common name has already failed.
    bool const commonOk = CheckName(certificate, false, commonName);
    bool const organizationOk = CheckName(certificate, true, organization);
    if (commonOk && organizationOk)
        return preverify;
    if (commonOk)
        log.Error("Unable to verify certificate organization name.");
    else
        log.Error("Unable to verify certificate name.");
    return 0;
}

} // namespace

SSLConfig::SSLConfig()
{
    // Started here so that OpenSSL's own clean-up at exit runs after this
    // object has freed its contexts.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

SSLConfig::~SSLConfig()
{
    // This drops the cache's reference; each SSL object holds its own, so a context lives on until
    // its last connection is freed.
    for (auto& [key, context] : m_contexts)
        SSL_CTX_free(context);
}

bool SSLConfig::Init(bool locking)
{
    static_cast<void>(locking);
    std::lock_guard guard(m_lock);
    if (m_initialised)
        return true;
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1)
        return log.Error("SSLConfig::Init: OPENSSL_init_ssl failed ('%s').", SSLSocketGetError().c_str());
    // Without copy or free callbacks OpenSSL stores the bare pointers, and the connection must
    // keep the strings alive while they are set.
    m_verifyPeerCertCommonNameIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    m_verifyPeerCertOrganizationNameIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    if (m_verifyPeerCertCommonNameIndex == -1 || m_verifyPeerCertOrganizationNameIndex == -1)
        return log.Error("SSLConfig::SSLConfig: Failed to create indexes.");
    // Set last, so a failed start is tried again by the next call, and a successful one is not
    // repeated with new indexes.
    m_initialised = true;
    log.Info(
        "SSLConfig::Init: SSL initiated (%s %s).", OpenSSL_version(OPENSSL_VERSION), OpenSSL_version(OPENSSL_BUILT_ON));
    return true;
}

ssl_ctx_st* SSLConfig::GetContext(
    bool server, std::string const& keyFile, std::string const& certificateFile, std::string const& caFile)
{
    // A separator that no file name holds, so ("ab", "c") and ("a", "bc") differ.
    std::string key = server ? "server" : "client";
    // Every part gets its separator even when empty, so a name keeps its position: a client with
    // just the certificate "a.pem" gives "client", two zero bytes, "a.pem" and a last zero byte.
    for (std::string const* part : { &keyFile, &certificateFile, &caFile }) {
        key += '\0';
        key += *part;
    }
    // Held while a context is built too, so two threads asking for the same combination end up
    // sharing one.
    std::lock_guard guard(m_lock);
    auto const found = m_contexts.find(key);
    // The cache keeps ownership, so the caller must not free the result. The files are not read
    // again on a hit: new contents under an old name have no effect here.
    if (found != m_contexts.end())
        return found->second;
    SSL_CTX* context = CreateContext(server, keyFile, certificateFile, caFile);
    if (!context) {
        log.Error("SSLConfig::GetContext: Failed to create context (%u, '%s', '%s', '%s').", server ? 1u : 0u,
            keyFile.c_str(), certificateFile.c_str(), caFile.c_str());
        return nullptr;
    }
    m_contexts.emplace(std::move(key), context);
    return context;
}

ssl_ctx_st* SSLConfig::CreateContext(
    bool server, std::string const& keyFile, std::string const& certificateFile, std::string const& caFile)
{
    SSL_METHOD const* method = server ? TLS_server_method() : TLS_client_method();
    if (!method) {
        log.Error("SSLConfig::CreateContext: No method ('%s').", SSLSocketGetError().c_str());
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context) {
        log.Error("SSLConfig::CreateContext: No context ('%s').", SSLSocketGetError().c_str());
        return nullptr;
    }
    SSL_CTX_set_options(context, SSL_OP_ALL);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    // Partial writes let SSL_write report the part already sent, which Send adds to its length.
    // The moving buffer mode lets a repeated write come from another address, as long as the bytes
    // are the same.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    // From here on failures are collected instead of returned, so one call logs every setting that
    // fails and the context is freed in a single place.
    bool ok = true;
    bool keyLoaded = false;
    bool certificateLoaded = false;
    if (!keyFile.empty()) {
        keyLoaded = SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
        if (!keyLoaded)
            ok = log.Error(
                "SSLConfig::CreateContext: SSL_CTX_use_PrivateKey_file failed. ('%s').", SSLSocketGetError().c_str());
    }
    if (!certificateFile.empty()) {
        certificateLoaded = SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) == 1;
        if (!certificateLoaded)
            ok = log.Error(
                "SSLConfig::CreateContext: SSL_CTX_use_certificate_file failed. ('%s').", SSLSocketGetError().c_str());
    }
    // A pair can be compared only when both halves are loaded; a key alone or a certificate alone
    // passes without this test.
    if (keyLoaded && certificateLoaded && SSL_CTX_check_private_key(context) != 1)
        ok = log.Error(
            "SSLConfig::CreateContext: SSL_CTX_check_private_key failed. ('%s').", SSLSocketGetError().c_str());
    // With a CA file both roles verify their peer, and the second flag makes a server refuse a
    // client that sends no certificate; OpenSSL ignores that flag in a client. A server without a
    // CA file takes neither branch, requests no certificate and never runs VerifyCallback.
    if (!caFile.empty()) {
        if (SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1)
            ok = log.Error(
                "SSLConfig::CreateContext: SSL_CTX_load_verify_locations failed. ('%s').", SSLSocketGetError().c_str());
        else
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, VerifyCallback);
    } else if (!server) {
        // A client trusts no server blindly: without a CA file the system's store decides.
        if (SSL_CTX_set_default_verify_paths(context) != 1)
            ok = log.Error("SSLConfig::CreateContext: SSL_CTX_set_default_verify_paths failed. ('%s').",
                SSLSocketGetError().c_str());
        else
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyCallback);
    }
    if (!ok) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}
