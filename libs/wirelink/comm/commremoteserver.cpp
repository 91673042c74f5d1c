/*
 * Listens on a port and hands each accepted connection to a callback. StartListen builds the
 * listening socket from the stored settings, and each Handler pass accepts a limited number of
 * connections into m_accepted and runs the callback on each. During the callback a client object
 * can take the socket over; one that is not taken is closed before the next accept.
 */
#include "wirelink/comm/commremoteserver.h"

#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/sslsocket.h"

static ox::log::Log const log("com.commremoteserver");

namespace {

constexpr int kBacklog = 50;
// Bounds one pass during a rush of connections; the rest wait for the next Handler call.
constexpr int kAcceptsPerPass = 20;

} // namespace

void CCommRemoteServer::SocketCloser::operator()(SocketBase* socket) const { SocketBase::Close(socket, true); }

CCommRemoteServer::CCommRemoteServer() = default;

CCommRemoteServer::~CCommRemoteServer()
{
    // m_accepted is a plain pointer, unlike m_listener, so it has to be closed by hand.
    SocketBase::Close(m_accepted, true);
    Close();
}

void CCommRemoteServer::SetEncryption(
    bool encrypt, std::string const& privateKeyFile, std::string const& certificateFile)
{
    m_encryption = encrypt;
    m_privateKeyFile = privateKeyFile;
    m_certificateFile = certificateFile;
}

void CCommRemoteServer::SetClientLocationFromProxy(bool fromProxy, std::vector<std::string> trustedProxies)
{
    m_clientLocationFromProxy = fromProxy;
    m_trustedProxies = std::move(trustedProxies);
}

bool CCommRemoteServer::StartListen()
{
    if (m_port < 0 || m_port > 65535)
        return log.Error("CCommRemoteServer::StartListen: Port %d is out of range (classname: %s objectname: %s)",
            static_cast<int>(m_port), GetClassNameA(), GetObjName());
    // The old listener must go first, since it could still hold the port that is about to be
    // bound.
    Close();
    // A listening socket is never compressed.
    m_listener.reset(SocketFactory(m_encryption, false));
    if (!m_listener)
        return Fail(log, "CCommRemoteServer::StartListen: Unable to create a socket");
    if (m_encryption) {
        if (auto* tls = dynamic_cast<SSLSocket*>(m_listener.get())) {
            tls->SetKeyFile(m_privateKeyFile);
            tls->SetCertificateFile(m_certificateFile);
            if (!m_CAVerifyFile.empty())
                tls->SetCAVerifyFile(m_CAVerifyFile);
        }
    }
    uint32_t bindAddress = 0;
    if (!m_bindAddress.empty() && !SocketBase::IPToAddress(m_bindAddress, bindAddress))
        return log.Error(
            "CCommRemoteServer::StartListen: Bind address %s is no IPv4 address (classname: %s objectname: %s)",
            m_bindAddress.c_str(), GetClassNameA(), GetObjName());
    bool const listening = m_listener->ListenOn(bindAddress, static_cast<uint16_t>(m_port), m_reuseAddress, kBacklog);
    uint32_t address = 0;
    uint16_t port = 0;
    // Stores the port actually bound. With m_port = 0 the system picks a free one, and a later
    // StartListen then asks for that same port again. A failure here is only logged; the result
    // depends on ListenOn alone.
    if (!m_listener->GetAddressPort(address, port, true))
        Fail(log, "CCommRemoteServer::StartListen: GetAddressPort failed");
    else
        m_port = port;
    return listening;
}

void CCommRemoteServer::Close() { m_listener.reset(); }

bool CCommRemoteServer::RemoteServerRunning() const { return SocketBase::Connected(m_listener.get()); }

bool CCommRemoteServer::Handler()
{
    if (!RemoteServerRunning())
        return Fail(log, "CCommRemoteServer::NonBlockedHandler: running is false, this object is not listening");
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        if (!m_listener->Accept(m_accepted))
            return Fail(log, "CCommRemoteServer::NonBlockedHandler: Accept returned false");
        // No connection is waiting, which ends the pass successfully.
        if (!m_accepted)
            return true;
        // A rejected connection does not fail the pass, and the loop goes on to the next one.
        if (!ExecuteCallback())
            log.Debug("CCommRemoteServer::NonBlockedHandler: connection was rejected (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        SocketBase::Close(m_accepted, true);
    }
    return true;
}
