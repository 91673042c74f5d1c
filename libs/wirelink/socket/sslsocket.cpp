/*
 * Carries a TLS connection over the handle of the underlying Socket, with OpenSSL reading and
 * writing through a BIO that calls the platform's send and receive. FinalizeConnect sets up the
 * client side and AttachInstance the server side, both through CreateSSL. No separate handshake
 * step follows: SSL_read and SSL_write advance it from within Recv and Send. Those two first pass
 * BeforeMove and then turn OpenSSL's answer into wait and event flags on the shared record, which
 * decide when the next attempt is made.
 */
#include "wirelink/socket/sslsocket.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "wirelink/socket/socketmultiplexbase.h"
#include "wirelink/socket/sslconfig.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

static ox::log::Log const log("com.sslsocket");

// The constructor copies these into each new socket, so a change reaches later sockets and leaves
// existing ones as they are.
std::string SSLSocket::m_defaultCAVerifyFile;
std::string SSLSocket::m_defaultVerifyPeerCertCommonName;
std::string SSLSocket::m_defaultVerifyPeerCertOrganizationName;

namespace {

// TLS records travel through the platform's send and receive, which never
// raise SIGPIPE (OpenSSL's own socket BIO writes with write()).
platform::SocketHandle BioHandle(BIO* bio)
{
    // The BIO's data pointer holds the handle's value itself, put there by CreateSSL with the
    // reverse casts; it is never dereferenced.
    return static_cast<platform::SocketHandle>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool RetryLater(int error)
{
    return error == platform::kSocketWouldBlock || error == platform::kSocketInterrupted
        || error == platform::kSocketInProgress;
}

int BioWrite(BIO* bio, char const* data, int size)
{
    // OpenSSL looks at these flags after a failed call to tell a delay from an error, so one left
    // over from an earlier call would make a real failure look like a wait.
    BIO_clear_retry_flags(bio);
    if (size <= 0)
        return 0;
    int32_t const sent = platform::SendSocket(BioHandle(bio), data, static_cast<uint32_t>(size));
    if (sent < 0 && RetryLater(platform::LastSocketError()))
        BIO_set_retry_write(bio);
    return sent;
}

int BioRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    if (size <= 0)
        return 0;
    int32_t const received = platform::RecvSocket(BioHandle(bio), data, static_cast<uint32_t>(size));
    // A result of 0 goes back without the retry flag, so OpenSSL does not take it for data that is
    // still to come.
    if (received < 0 && RetryLater(platform::LastSocketError()))
        BIO_set_retry_read(bio);
    return received;
}

int BioPuts(BIO* bio, char const* text)
{
    size_t length = 0;
    // Stopping at INT_MAX keeps the cast to int below in range.
    while (text[length] && length < INT_MAX)
        ++length;
    return BioWrite(bio, text, static_cast<int>(length));
}

long BioControl(BIO*, int command, long, void*) // NOLINT(google-runtime-int): OpenSSL's signature
{
    // OpenSSL flushes the BIO during the handshake and takes anything but a positive answer as
    // failure. Nothing is buffered here, so 1 is the true answer; other commands get 0 for
    // unsupported.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio)
{
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketBioMethod()
{
    // The language runs this initialiser once even when threads race for it. The table then serves
    // all connections until the process ends; if it could not be made, the result stays null and
    // CreateSSL fails each time.
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "wirelink socket");
        if (made) {
            BIO_meth_set_write(made, BioWrite);
            BIO_meth_set_read(made, BioRead);
            BIO_meth_set_puts(made, BioPuts);
            BIO_meth_set_ctrl(made, BioControl);
            BIO_meth_set_create(made, BioCreate);
        }
        return made;
    }();
    return method;
}

// X509 library, "certificate already in hash table": a duplicate CA entry, harmless.
bool IsDuplicateCertificate(unsigned long code) // NOLINT(google-runtime-int): OpenSSL's error type
{
    return ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_CERT_ALREADY_IN_HASH_TABLE;
}

void InitialiseOnce()
{
    static std::once_flag once;
    // Each constructor comes through here, and threads that arrive during the first call wait for
    // it, so the ex-data indexes exist before any CreateSSL. A constructor has no result to report
    // a failure with, hence the exit.
    std::call_once(once, [] {
        if (!SSLSocket::Config().Init(GetThreadSafe())) {
            log.Fatal("SSLSocket::SSLSocket: Init of config object failed.");
            std::fprintf(stderr, "SSLSocket::SSLSocket: Init of config object failed.\n");
            std::exit(EXIT_FAILURE);
        }
    });
}

} // namespace

// Takes the oldest entry off the calling thread's error queue, so a second call returns the next
// one or 0.
uint32_t SSLSocketGetErrorCode() { return static_cast<uint32_t>(ERR_get_error()); }

std::string SSLSocketGetError(uint32_t code)
{
    char text[256] {};
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string SSLSocketGetError() { return SSLSocketGetError(SSLSocketGetErrorCode()); }

SSLConfig& SSLSocket::Config()
{
    // Built on first use, which also serves sockets created while other static objects are still
    // being initialised.
    static SSLConfig config;
    return config;
}

SSLSocket::SSLSocket()
    : m_CAVerifyFile(m_defaultCAVerifyFile)
    , m_verifyPeerCertCommonName(m_defaultVerifyPeerCertCommonName)
    , m_verifyPeerCertOrganizationName(m_defaultVerifyPeerCertOrganizationName)
{
    InitialiseOnce();
}

// Destruction sends the peer no closing notice; a caller that wants one uses Close(true) first.
SSLSocket::~SSLSocket() { FreeSSL(false); }

void SSLSocket::SetDefaultCAVerifyFile(std::string const& file) { m_defaultCAVerifyFile = file; }

void SSLSocket::SetDefaultVerifyPeerCertCommonName(std::string const& name)
{
    m_defaultVerifyPeerCertCommonName = name;
}

void SSLSocket::SetDefaultVerifyPeerCertOrganizationName(std::string const& name)
{
    m_defaultVerifyPeerCertOrganizationName = name;
}

void SSLSocket::FreeSSL(bool graceful)
{
    if (!m_ssl)
        return;
    // The slots point at this object's own strings, so they are emptied before the SSL object is
    // taken down.
    SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertCommonNameIndex(), nullptr);
    SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertOrganizationNameIndex(), nullptr);
    // Sends the closing notice through the BIO without waiting for the peer's reply. The handle
    // must still be open, which fixes the order in Close.
    if (graceful && Connected())
        SSL_shutdown(m_ssl);
    // Frees the BIO as well, but BioControl does nothing on a close, so the handle stays open for
    // Socket::Close.
    SSL_free(m_ssl);
    m_ssl = nullptr;
    // The error queue belongs to the thread, not the connection. SSL_get_error consults it, so
    // entries left here could make the next call on another socket look failed.
    ERR_clear_error();
}

bool SSLSocket::CreateSSL(bool server)
{
    // A socket that connects again still has its old SSL object, which is bound to the old handle.
    FreeSSL(false);
    m_handshakeStarted = false;
    // Takes the result of the log line, so the line is written before the clean-up.
    auto fail = [this](bool) {
        if (m_ssl) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        // The error event makes IsSelectable false, so the ticker leaves the socket out from then
        // on.
        if (m_mux)
            m_mux->SetErrorEvent();
        return false;
    };
    SSL_CTX* context = Config().GetContext(server, m_keyFile, m_certificateFile, m_CAVerifyFile);
    if (!context)
        return fail(log.Error("SSLSocket::CreateSSL: No context."));
    m_ssl = SSL_new(context);
    if (!m_ssl)
        return fail(log.Error("SSLSocket::CreateSSL: SSL_new failed ('%s').", SSLSocketGetError().c_str()));
    BIO* bio = SocketBioMethod() ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio)
        return fail(log.Error("SSLSocket::CreateSSL: SSL_set_fd failed ('%s').", SSLSocketGetError().c_str()));
    // The handle's value is copied into the BIO, so a new handle needs a new CreateSSL.
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(Handle())));
    // One BIO serves both directions, and the SSL object takes over its single reference; it must
    // not be freed separately after this.
    SSL_set_bio(m_ssl, bio, bio);
    // The slot holds the member's address, not a copy, so the string has to stay in place as long
    // as the SSL object. An empty name leaves the slot null, which VerifyCallback reads as no
    // demand.
    if (!m_verifyPeerCertCommonName.empty()
        && SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertCommonNameIndex(), &m_verifyPeerCertCommonName) != 1)
        return fail(log.Error("SSLSocket::CreateSSL: Failed to set ex data 0."));
    if (!m_verifyPeerCertOrganizationName.empty()
        && SSL_set_ex_data(
               m_ssl, SSLConfig::GetCerifyPeerCertOrganizationNameIndex(), &m_verifyPeerCertOrganizationName)
            != 1)
        return fail(log.Error("SSLSocket::CreateSSL: Failed to set ex data 1."));
    if (server) {
        SSL_set_accept_state(m_ssl);
        return true;
    }
    // The server must prove the name that was dialled: an address for a
    // literal, else the host name, which also goes out as SNI.
    std::string const& host = GetConnectHost();
    if (!host.empty()) {
        X509_VERIFY_PARAM* parameters = SSL_get0_param(m_ssl);
        // This doubles as the test for a literal: a numeric address parses and becomes the
        // expected one, while a host name is rejected here and takes the branch below.
        if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) != 1) {
            // For a host name the rejection is expected, so whatever it queued is dropped before
            // later calls can mistake it for their own error.
            ERR_clear_error();
            if (SSL_set1_host(m_ssl, host.c_str()) != 1 || SSL_set_tlsext_host_name(m_ssl, host.c_str()) != 1)
                return fail(log.Error(
                    "SSLSocket::CreateSSL: Failed to set the host name ('%s').", SSLSocketGetError().c_str()));
        }
    }
    SSL_set_connect_state(m_ssl);
    return true;
}

// True while the handshake is finished, not begun or within its limit; a missing SSL object also
// passes, as BeforeMove deals with that. With a limit of 5000 ms, a first Send at 0 and a Recv at
// 6000 with the handshake still open give false. The clock is only looked at in these calls, so an
// idle socket is not timed out.
bool SSLSocket::HandshakeInTime(bool sending)
{
    if (!m_ssl || SSL_is_init_finished(m_ssl))
        return true;
    // A client's handshake begins with its first Send: reads before it wait
    // for nothing.
    if (!m_handshakeStarted) {
        if (!sending)
            return true;
        m_handshakeStarted = true;
        m_handshakeClock.Update();
        return true;
    }
    return !m_handshakeClock.Timeout(m_handshakeTimeout);
}

bool SSLSocket::FinalizeConnect()
{
    // The SSL object is made before the base class completes the connect, so the first transfer
    // afterwards finds it in place.
    if (!CreateSSL(false))
        return log.Error("SSLSocket::FinalizeConnect: CreateSSL failed.");
    return Socket::FinalizeConnect();
}

SocketBase* SSLSocket::NewInstance(platform::SocketHandle handle) const
{
    SocketBase* instance = new SSLSocket;
    // Takes the pointer by reference and nulls it on failure, so the caller gets either a working
    // instance or null.
    AttachInstance(instance, handle);
    return instance;
}

void SSLSocket::AttachInstance(SocketBase*& instance, platform::SocketHandle handle) const
{
    // The handle has to be attached first because CreateSSL puts it into the BIO. The settings of
    // this socket are copied next, since the file names select the context.
    Socket::AttachInstance(instance, handle);
    auto* socket = dynamic_cast<SSLSocket*>(instance);
    // A null instance, or one that is not an SSLSocket, stays as the base class left it.
    if (!socket)
        return;
    socket->m_keyFile = m_keyFile;
    socket->m_certificateFile = m_certificateFile;
    socket->m_CAVerifyFile = m_CAVerifyFile;
    socket->m_verifyPeerCertCommonName = m_verifyPeerCertCommonName;
    socket->m_verifyPeerCertOrganizationName = m_verifyPeerCertOrganizationName;
    socket->m_handshakeTimeout = m_handshakeTimeout;
    if (!socket->CreateSSL(true)) {
        socket->Close(true);
        delete instance;
        instance = nullptr;
        log.Error("SSLSocket::AttachInstance: CreateSSL failed.");
    }
}

// Gives three answers: false for an error, true when nothing can move now, and no value when the
// caller should go on to OpenSSL. Recv and Send return the first two as they are, with length
// unchanged.
std::optional<bool> SSLSocket::BeforeMove(char const* method, bool sending, bool room)
{
    if (!FinalizeConnectCheck())
        return log.Error("%s: FinalizeConnectCheck failed.", method);
    if (!Connected())
        return log.Error("%s: Not connected.", method);
    if (!HandshakeInTime(sending)) {
        m_mux->SetErrorEvent();
        return log.Error("%s: TLS handshake not done after %u ms.", method, m_handshakeTimeout);
    }
    // A full buffer or a missing event is no error, just nothing to do yet. Past this point the
    // caller can rely on room for at least one byte.
    if (!room || !(sending ? m_mux->m_writeEvent : m_mux->m_readEvent))
        return true;
    if (!m_ssl) {
        m_mux->SetErrorEvent();
        return log.Error("%s: No TLS connection.", method);
    }
    return std::nullopt;
}

bool SSLSocket::Recv(char* buffer, uint32_t& length, uint32_t maximum)
{
    if (auto const done = BeforeMove("SSLSocket::Recv", false, buffer && length < maximum && maximum != 0))
        return *done;
    // length is the fill level and maximum the size of the whole buffer: with 100 of 1024 bytes
    // filled, up to 924 are read to offset 100, and a result of 300 makes length 400.
    uint32_t const room = maximum - length;
    int const result = SSL_read(m_ssl, buffer + length, room > INT_MAX ? INT_MAX : static_cast<int>(room));
    if (result > 0) {
        // The read event stays set, because OpenSSL may still hold decrypted bytes that a wait on
        // the handle would not report. Reading goes on until a call has to wait.
        length += static_cast<uint32_t>(result);
        return true;
    }
    int const kind = SSL_get_error(m_ssl, result);
    bool ok = true;
    switch (kind) {
    // TLS may have to send before it can deliver data. The read event is left alone, so the next
    // Recv still reaches SSL_read.
    case SSL_ERROR_WANT_WRITE:
        m_mux->SetWriteWait(true);
        m_mux->m_writeEvent = false;
        break;
    // The peer ended the connection with a closing notice, so the socket is closed but the result
    // stays true; callers learn of the end from the connection state.
    case SSL_ERROR_ZERO_RETURN:
        log.Debug("SSLSocket::Recv: Graceful disconnect detected, closing socket.");
        Close(true);
        break;
    case SSL_ERROR_SSL:
    case SSL_ERROR_SYSCALL: {
        // Peeking leaves the entry queued for the duplicate test and the log; the clearing after
        // the switch removes it.
        auto const code = ERR_peek_error();
        if (IsDuplicateCertificate(code))
            break;
        m_mux->SetErrorEvent();
        ok = log.Error("SSLSocket::Recv: SSL_read failed (%d, %u, %d, '%s').", result, static_cast<unsigned>(code),
            kind, SSLSocketGetError(static_cast<uint32_t>(code)).c_str());
        break;
    }
    // Mostly a wait for more input: without the read event BeforeMove ends further calls early
    // until the ticker sets it again.
    default:
        m_mux->m_readEvent = false;
        break;
    }
    ERR_clear_error();
    return ok;
}

bool SSLSocket::Send(char const* buffer, uint32_t& length, uint32_t maximum)
{
    if (auto const done = BeforeMove("SSLSocket::Send", true, buffer && length < maximum && maximum != 0))
        return *done;
    uint32_t const room = maximum - length;
    // After a write that had to wait, OpenSSL expects the same bytes again, and no fewer of them.
    // length has not moved in that case, so the caller repeats the call with unchanged data, from
    // another address if need be.
    int const result = SSL_write(m_ssl, buffer + length, room > INT_MAX ? INT_MAX : static_cast<int>(room));
    if (result > 0) {
        length += static_cast<uint32_t>(result);
        return true;
    }
    int const kind = SSL_get_error(m_ssl, result);
    bool ok = true;
    switch (kind) {
    // The handshake needs input from the peer. The write event stays set, so the next Send tries
    // again.
    case SSL_ERROR_WANT_READ:
        m_mux->m_readEvent = false;
        break;
    case SSL_ERROR_ZERO_RETURN:
        log.Debug("SSLSocket::Send: Graceful disconnect detected, closing socket.");
        Close(true);
        break;
    case SSL_ERROR_SSL:
    case SSL_ERROR_SYSCALL: {
        auto const code = ERR_peek_error();
        if (IsDuplicateCertificate(code))
            break;
        m_mux->SetErrorEvent();
        ok = log.Error("SSLSocket::Send: SSL_write failed (%d, '%s').", kind,
            SSLSocketGetError(static_cast<uint32_t>(code)).c_str());
        break;
    }
    // Mostly a full send buffer: the ticker is asked to watch for room, and Send does nothing
    // until it sets the write event again.
    default:
        m_mux->SetWriteWait(true);
        m_mux->m_writeEvent = false;
        break;
    }
    ERR_clear_error();
    return ok;
}

void SSLSocket::Close(bool graceful)
{
    // Comes before the base class closes the handle, since the closing notice still has to go out
    // through it.
    FreeSSL(graceful);
    Socket::Close(graceful);
}

void SSLSocket::LogState(std::stringstream& stream) const
{
    stream << "m_ssl:" << reinterpret_cast<uintptr_t>(m_ssl) << '\n';
    stream << "m_keyFile:" << m_keyFile << '\n';
    stream << "m_certificateFile:" << m_certificateFile << '\n';
    stream << "m_CAVerifyFile:" << m_CAVerifyFile << '\n';
    stream << "m_verifyPeerCertCommonName:" << m_verifyPeerCertCommonName << '\n';
    stream << "m_verifyPeerCertOrganizationName:" << m_verifyPeerCertOrganizationName << '\n';
    stream << "m_defaultCAVerifyFile:" << m_defaultCAVerifyFile << '\n';
    stream << "m_defaultVerifyPeerCertCommonName:" << m_defaultVerifyPeerCertCommonName << '\n';
    stream << "m_defaultVerifyPeerCertOrganizationName:" << m_defaultVerifyPeerCertOrganizationName << '\n';
    Socket::LogState(stream);
}
