#pragma once

#include "wirelink/appserver/appservercommtransportloopback.h"
#include "wirelink/appserver/appservercommtransportsocket.h"
#include "wirelink/appserver/appserverreceivebuffer.h"
#include "wirelink/appserver/appserversendbuffer.h"

#include <cstdint>
#include <memory>
#include <string>

class AppServerCommData;
class AppServerConnectInfo;
class SocketBase;

// One application-server connection: turns a message into bytes on the
// current transport (HTTP header from a template, optional LZSS frame) and
// collects the bytes of the answer until one whole message is there. The own
// socket transport is current until RegisterLoopBack switches to an in-process
// peer. The LZSS states live as long as the connection: Disconnect empties
// them, and a message framed before must be re-framed (ReCompressSendBuffer)
// before it goes out on a new connection.
class AppServerComm {
public:
    AppServerComm();
    // A copy is a new, empty object; assignment copies nothing.
    AppServerComm(AppServerComm const& other);
    AppServerComm& operator=(AppServerComm const& other);
    virtual ~AppServerComm();

    // Called by a loop-back peer before each of its receives, so that a
    // derived class can serve requests there; false fails that receive.
    virtual bool LoopBackCallBack() { return true; }

    // Exit, then the header template (printf-style: character set, body
    // length, connection word and, for a template beginning with "POST", the
    // SOAP action), the texts that begin an HTTP message and end its header,
    // fresh buffers and the current transport's Init.
    bool Init(char const* headerTemplate, char const* startIdentifier, char const* endIdentifier, bool runtimeInfo);
    bool Exit();

    // Switches to a loop-back transport to `peer` (not owned; it must outlive
    // this object or be unregistered first), or back to the own socket
    // transport for null.
    bool RegisterLoopBack(AppServerComm* peer);

    bool Connect(AppServerConnectInfo& settings, bool block);
    APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(AppServerConnectInfo& settings);
    bool Attach(SocketBase*& socket);
    bool IsConnected();
    // Empties the three LZSS states, then closes the transport.
    bool Disconnect();

    // The root element name of the received message.
    char const* GetService() const { return m_receive.GetService(); }
    AppServerCommTransportBase* GetTransport() const { return m_pTransport; }
    // The own socket transport's socket for the caller's ticker, or null.
    SocketBase* GetSocketForTicker() const { return m_socketTransport.GetSocket(); }

    bool PrepareBuffers(bool clearSend);
    bool PrepareSendBuffer(bool clear);
    // Shrinks the work buffers of compression and expansion that a large
    // message grew, so they do not stay at that size until Exit.
    bool PrepareTempBuffer();
    bool PrepareReceiveBuffer();

    // The server that the request headers name in their "Host" line; no host
    // writes none.
    void SetHTTPHost(char const* host, uint32_t port);
    bool SetSendData(AppServerCommData const& message, bool sendHTTP, bool keepAlive, bool compress);
    // Sends what the transport takes; `done` once the whole message is out.
    bool SendData(bool& done, bool block);
    // Reads what is there (with `block`, waiting up to `timeoutMs` for it);
    // `complete` once one whole message is in the buffer.
    bool ReceiveData(uint32_t timeoutMs, bool& complete, bool block);
    // The complete message; its parts refer into the receive buffer and stay
    // valid until the next PrepareReceiveBuffer.
    bool GetReceiveData(AppServerCommData& message);
    bool ReceiveDataComplete() const { return m_receive.ReceiveDataComplete(); }
    bool ReCompressSendBuffer();
    bool IsReceiveDataHTTP() { return m_receive.IsReceiveDataHTTP(); }
    bool IsReceiveDataKeepAlive() { return m_receive.IsReceiveDataKeepAlive(); }
    bool IsReceiveDataCompressed() { return m_receive.IsReceiveDataCompressed(); }

    void StateDump() const;

protected:
    bool m_bRuntimeInfo { false };

private:
    // Null only while switching transports.
    AppServerCommTransportBase* m_pTransport;
    AppServerCommTransportSocket m_socketTransport;
    std::unique_ptr<AppServerCommTransportLoopBack> m_loopBack;
    AppServerReceiveBuffer m_receive;
    AppServerSendBuffer m_send;
    std::string m_headerTemplate;
    std::string m_startIdentifier;
    std::string m_endIdentifier;
};
