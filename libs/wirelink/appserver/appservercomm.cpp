/*
 * Runs one application-server connection: SendData hands the framed message in m_send to the
 * current transport, and ReceiveData reads from it into m_receive until one whole message is
 * there. Both go through m_pTransport, which points to the object's own socket transport or to a
 * loop-back for an in-process peer. Init comes first, as it sets the template and identifiers and
 * prepares the buffers; then follow a connection, SetSendData, SendData until done, ReceiveData
 * until complete and GetReceiveData. Init and the destructor both use Exit to clear earlier state.
 */
#include "wirelink/appserver/appservercomm.h"

#include "groundwork/log/log.h"
#include "groundwork/log/sinkpresence.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverlogmask.h"

#include <algorithm>

namespace {

ox::log::Log const log("com.appservercom");
// Gets the whole masked dump of received bytes; the other channel gets errors, state and, with
// run-time info on, a cut dump.
ox::log::Log const traffic("log.appserver");

// The run-time dump of received bytes is cut to what fits the logger's line.
constexpr uint32_t kMaxDumpLength = 4943;

bool HasContent(char const* text) { return text && *text; }

} // namespace

// Only the address of m_socketTransport is taken here, so it does not matter that this member is
// constructed after the pointer.
AppServerComm::AppServerComm()
    : m_pTransport(&m_socketTransport)
{
}

// Memberwise copying would leave m_pTransport pointing into the other object, so the copy starts
// from the default constructor and needs its own Init.
AppServerComm::AppServerComm(AppServerComm const&)
    : AppServerComm()
{
}

AppServerComm& AppServerComm::operator=(AppServerComm const&) { return *this; }

AppServerComm::~AppServerComm()
{
    if (!AppServerComm::Exit())
        log.Error("CAppServerComm::~CAppServerComm: Exit call failed.");
}

bool AppServerComm::Init(char const* headerTemplate, char const* startIdentifier, char const* endIdentifier,
    bool runtimeInfo)
{
    // Exit also drops a registered loop-back, so Init always works on the socket transport; a peer
    // has to be registered after Init, not before.
    if (!Exit())
        return log.Error("CAppServerComm::Init: Exit call failed.");
    if (!HasContent(headerTemplate))
        return log.Error("CAppServerComm::Init: No HTTP header template.");
    if (!HasContent(startIdentifier))
        return log.Error("CAppServerComm::Init: No HTTP start identifyer.");
    if (!HasContent(endIdentifier))
        return log.Error("CAppServerComm::Init: No HTTP end identifyer.");
    m_headerTemplate = headerTemplate;
    m_startIdentifier = startIdentifier;
    m_endIdentifier = endIdentifier;
    m_bRuntimeInfo = runtimeInfo;
    m_send.SetTemplate(m_headerTemplate);
    m_send.SetRuntimeInfo(runtimeInfo);
    m_receive.SetIdentifiers(m_startIdentifier, m_endIdentifier);
    m_receive.SetRuntimeInfo(runtimeInfo);
    // Exit has released both buffers, so they are prepared again here before the transport starts.
    if (!PrepareBuffers(true))
        return log.Error("CAppServerComm::Init: Failed to prepare buffers.");
    if (!m_pTransport)
        return log.Error("CAppServerComm::Init: No transport.");
    if (!m_pTransport->Init(runtimeInfo))
        return log.Error("CAppServerComm::Init: Failed to init transport object.");
    return true;
}

bool AppServerComm::Exit()
{
    // A failing step only marks the result; the remaining steps still run, so buffers and texts
    // are released in any case.
    bool ok = true;
    // Goes first so that m_pTransport is back on the socket transport, and the loop-back is gone,
    // before the socket transport itself is shut down.
    if (!RegisterLoopBack(nullptr))
        ok = log.Error("CAppServerComm::Exit: Failed to switch to default transport.");
    if (!m_socketTransport.Exit())
        ok = log.Error("CAppServerComm::Exit: Failed to exit default transport object.");
    m_receive.Free();
    m_send.Free();
    m_headerTemplate.clear();
    m_startIdentifier.clear();
    m_endIdentifier.clear();
    m_send.SetTemplate({});
    m_receive.SetIdentifiers({}, {});
    m_bRuntimeInfo = false;
    return ok;
}

bool AppServerComm::RegisterLoopBack(AppServerComm* peer)
{
    if (!m_pTransport)
        log.Error("CAppServerComm::RegisterLoopBack: No current transport.");
    if (m_loopBack) {
        // The pointer is moved away before the loop-back is destroyed, so that it never refers to
        // a freed transport.
        m_pTransport = &m_socketTransport;
        bool const exited = m_loopBack->Exit();
        m_loopBack.reset();
        // The old loop-back is gone even then and the socket transport is current, but the new
        // peer is not registered.
        if (!exited)
            return log.Error("CAppServerComm::RegisterLoopBack: Failed to exit previous loopback.");
    }
    m_pTransport = &m_socketTransport;
    if (!peer)
        return true;
    m_loopBack = std::make_unique<AppServerCommTransportLoopBack>(peer);
    m_pTransport = m_loopBack.get();
    if (!m_loopBack->Init(m_bRuntimeInfo))
        return log.Error("CAppServerComm::RegisterLoopBack: Failed to init transport.");
    return true;
}

bool AppServerComm::Connect(AppServerConnectInfo& settings, bool block)
{
    if (!m_pTransport)
        return log.Error("CAppServerComm::Connect: No transport.");
    return m_pTransport->Connect(settings, block);
}

APP_CONNECT_HANDLER_RESULT_TYPE AppServerComm::ConnectHandler(AppServerConnectInfo& settings)
{
    if (!m_pTransport) {
        log.Error("CAppServerComm::ConnectHandler: No transport.");
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    return m_pTransport->ConnectHandler(settings);
}

bool AppServerComm::Attach(SocketBase*& socket)
{
    if (!m_pTransport)
        return log.Error("CAppServerComm::Attach: No transport.");
    return m_pTransport->Attach(socket);
}

bool AppServerComm::IsConnected()
{
    if (!m_pTransport)
        return log.Error("CAppServerComm::IsConnected: No transport.");
    return m_pTransport->IsConnected();
}

bool AppServerComm::Disconnect()
{
    // The compression states are emptied before the transport is looked at, so they start afresh
    // even if closing the connection fails.
    m_send.ResetCompressors();
    m_receive.ResetExpander();
    if (!m_pTransport)
        return log.Error("CAppServerComm::Disconnect: No transport.");
    return m_pTransport->Disconnect();
}

bool AppServerComm::PrepareBuffers(bool clearSend)
{
    // All three buffers are tried even after one fails, so that the log names each failure.
    bool ok = true;
    if (!PrepareReceiveBuffer())
        ok = log.Error("CAppServerComm::PrepareBuffers: Failed to prepare receive buffer.");
    if (!PrepareSendBuffer(clearSend))
        ok = log.Error("CAppServerComm::PrepareBuffers: Failed to prepare send buffer.");
    if (!PrepareTempBuffer())
        ok = log.Error("CAppServerComm::PrepareBuffers: Failed to prepare temp buffer.");
    return ok;
}

bool AppServerComm::PrepareSendBuffer(bool clear) { return m_send.Prepare(clear); }

bool AppServerComm::PrepareReceiveBuffer() { return m_receive.Prepare(); }

bool AppServerComm::PrepareTempBuffer()
{
    m_send.ShrinkWork();
    m_receive.ShrinkWork();
    return true;
}

void AppServerComm::SetHTTPHost(char const* host, uint32_t port)
{
    // Host "app1" with port 8080 becomes "app1:8080"; the port is appended whatever its value, and
    // a null or empty host clears the setting.
    m_send.SetHost(HasContent(host) ? std::string(host) + ":" + std::to_string(port) : std::string());
}

bool AppServerComm::SetSendData(AppServerCommData const& message, bool sendHTTP, bool keepAlive, bool compress)
{
    return m_send.SetSendData(message, sendHTTP, keepAlive, compress);
}

bool AppServerComm::ReCompressSendBuffer()
{
    bool const ok = m_send.ReCompress();
    // A new connection's answers do not continue the old compressed stream, so the expander is
    // reset too, even if re-framing failed.
    m_receive.ResetExpander();
    return ok;
}

// True with `done` false means that part of the message is still waiting and the call has to be
// repeated. Calling again after `done` was true is an error until new data is set.
bool AppServerComm::SendData(bool& done, bool block)
{
    done = false;
    if (!m_send.HasBuffer())
        return log.Error("CAppServerComm::SendData: No send buffer.");
    if (m_send.BytesToSend() == 0)
        return log.Error("CAppServerComm::SendData: Nothing to send.");
    if (m_send.BytesToSend() > m_send.Size())
        return log.Error("CAppServerComm::SendData: Buffer is too small.");
    if (m_send.Sent() >= m_send.BytesToSend())
        return log.Error("CAppServerComm::SendData: Nothing more to send.");
    if (!m_pTransport)
        return log.Error("CAppServerComm::SendData: No transport object.");
    if (!m_pTransport->IsConnected())
        return log.Error("CAppServerComm::SendData: Not connected.");
    // Send continues at Sent(), which is read again below to see the progress. If 600 of 1000
    // bytes have gone out, `done` stays false and the next call starts at byte 600; at 1000 it
    // becomes true.
    if (!m_pTransport->Send(m_send.Data(), m_send.Sent(), m_send.BytesToSend(), block))
        return log.Error("CAppServerComm::SendData: Send on transport object returned error (bBlock: %u).",
            unsigned(block));
    done = m_send.Sent() >= m_send.BytesToSend();
    return true;
}

// False means an error or a lost connection. True with `complete` false means that no more bytes
// are there for now; what has arrived stays in the buffer and a later call goes on from it.
bool AppServerComm::ReceiveData(uint32_t timeoutMs, bool& complete, bool block)
{
    complete = false;
    if (m_receive.Position() > 0) {
        // A message that arrived behind the previous one needs no read.
        AppServerReceiveBuffer::Completeness const state = m_receive.EntirePacketReceived();
        if (state == AppServerReceiveBuffer::kComplete) {
            complete = true;
            return true;
        }
        if (state == AppServerReceiveBuffer::kError)
            return log.Error("CAppServerComm::ReceiveData: Error parsing data.");
    }
    if (!m_pTransport)
        return log.Error("CAppServerCommTransportSocket::ReceiveData: No transport object.");
    if (!m_pTransport->IsConnected())
        return log.Error("CAppServerComm::ReceiveData: Connection is down.");
    // The result of the wait is not used: after a timeout the loop below still tries one read, and
    // finding nothing then is not an error.
    if (block)
        m_pTransport->WaitForReadEvent(timeoutMs);
    if (!m_receive.HasBuffer() || m_receive.IsFull())
        return log.Error("CAppServerComm::ReceiveData: Out of receive buffer.");
    for (;;) {
        // Receive gets the position and the loop compares it before and after, so an unchanged
        // position means that nothing more is there to read.
        uint32_t const before = m_receive.Position();
        if (!m_pTransport->Receive(m_receive.Data(), m_receive.Position(), m_receive.Size())) {
            if (m_bRuntimeInfo)
                log.Info("CAppServerComm::ReceiveData: Disconnect (2).");
            return false;
        }
        uint32_t const after = m_receive.Position();
        if (after == before)
            return true;
        // Answers carry tokens and session keys, and a served request (the
        // in-process server) passwords: masked as on the sending side. The
        // bytes received before give the context, so that a secret that
        // arrives in two steps is hidden in both.
        if (ox::log::HasSink()) {
            std::string const shown = MaskSecretElements(
                std::string_view(reinterpret_cast<char const*>(m_receive.Data()), after), before);
            traffic.Debug("RECV:\n%.*s", int(shown.size()), shown.data());
            if (m_bRuntimeInfo)
                log.Debug("Received data: %.*s", int(std::min<size_t>(shown.size(), kMaxDumpLength)), shown.data());
        }
        // Checked after each read, so that reading stops as soon as one message is whole instead
        // of waiting for bytes that may never come.
        AppServerReceiveBuffer::Completeness const state = m_receive.EntirePacketReceived();
        if (state == AppServerReceiveBuffer::kComplete) {
            complete = true;
            return true;
        }
        if (state == AppServerReceiveBuffer::kError)
            return log.Error("CAppServerComm::ReceiveData: Error parsing read data.");
        // Comes after the completeness check, so a message that exactly fills the buffer does not
        // make it grow. Without growing, the next read would have no room, and the unchanged
        // position would look like a lack of data.
        if (m_receive.IsFull() && !m_receive.Grow())
            return false;
    }
}

bool AppServerComm::GetReceiveData(AppServerCommData& message) { return m_receive.GetReceiveData(message); }

void AppServerComm::StateDump() const
{
    log.Info("CAppServerComm::m_bRuntimeInfo: %u", unsigned(m_bRuntimeInfo));
    // Printed as a bare address, so null is allowed here; only the last step uses the object
    // behind it.
    log.Info("CAppServerComm::m_pTransport: %p", static_cast<void const*>(m_pTransport));
    m_receive.StateDump();
    m_send.StateDump();
    log.Info("CAppServerComm::m_pszHTTPHeaderTemplate: %s", m_headerTemplate.c_str());
    log.Info("CAppServerComm::m_pszHTTPStartIdentifyer: %s", m_startIdentifier.c_str());
    log.Info("CAppServerComm::m_pszHTTPEndIdentifyer: %s", m_endIdentifier.c_str());
    if (m_pTransport)
        m_pTransport->StateDump();
}
