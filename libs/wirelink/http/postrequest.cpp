/*
 * Carries one POST over a socket. Request splits the URL into protocol, host, port and path, and
 * Connect uses them to choose a plain or TLS socket and its target. The send and receive loops
 * move the data piece by piece and measure their time with the shared m_clock, which Connect,
 * SendRequest and ReceiveResponse restart. The answer collects in m_received and moves to
 * m_responseText once its status line shows 200; Close drops the socket and any partial answer but
 * keeps that finished text.
 */
#include "wirelink/http/postrequest.h"

#include "wirelink/http/httprequeststring.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/socket/sslsocket.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <vector>

PostRequest::PostRequest() = default;

PostRequest::~PostRequest() { Close(); }

bool PostRequest::Request(std::string const& url, std::string const& body)
{
    m_body = body;
    if (HasLineBreak(url))
        return false;
    std::string protocol;
    for (char const* candidate : { "https", "http", "HTTPS", "HTTP" }) {
        std::string const prefix = std::string(candidate) + "://";
        if (url.compare(0, prefix.size(), prefix) == 0) {
            protocol = candidate;
            break;
        }
    }
    if (protocol.empty())
        return false;
    std::string const rest = url.substr(protocol.size() + 3);
    size_t const hostEnd = rest.find_first_of("/:");
    std::string host = rest.substr(0, hostEnd);
    std::string port;
    std::string path;
    if (hostEnd != std::string::npos) {
        size_t portStart = hostEnd;
        if (rest[portStart] == ':')
            ++portStart;
        size_t const slash = rest.find('/', portStart);
        port = rest.substr(portStart, slash == std::string::npos ? std::string::npos : slash - portStart);
        if (slash != std::string::npos)
            path = rest.substr(slash);
    }
    m_protocol = protocol;
    m_host = host;
    m_port = port;
    m_path = path;
    return true;
}

uint16_t PostRequest::Port() const
{
    uint16_t port = 0;
    auto const result = std::from_chars(m_port.data(), m_port.data() + m_port.size(), port);
    // The number must fill the whole text: "80x" stops early and "70000" does not fit 16 bits, so
    // both fall back to the protocol's default.
    if (!m_port.empty() && result.ec == std::errc() && result.ptr == m_port.data() + m_port.size())
        return port;
    return m_protocol == "http" || m_protocol == "HTTP" ? 80 : 443;
}

void PostRequest::Connect()
{
    Close();
    bool const tls = UsesTLS();
    m_socket.reset(SocketFactory(tls, false));
    if (!m_socket)
        throw std::runtime_error("Could not connect to socket");
    if (tls) {
        // The cast relies on SocketFactory giving an SSLSocket when `tls` is true. The files are
        // set before Connect so that they are there for the handshake.
        auto& secure = static_cast<SSLSocket&>(*m_socket);
        if (!m_certificates.privateKeyFile.empty())
            secure.SetKeyFile(m_certificates.privateKeyFile);
        if (!m_certificates.certificateFile.empty())
            secure.SetCertificateFile(m_certificates.certificateFile);
        if (!m_certificates.caFile.empty())
            secure.SetCAVerifyFile(m_certificates.caFile);
    }
    if (!m_socket->Connect(m_host, Port()))
        throw std::runtime_error("Could not connect to socket");
    m_clock.Update();
}

bool PostRequest::ConnectCompleted()
{
    if (SocketBase::Connected(m_socket.get()))
        return true;
    if (SocketBase::Connecting(m_socket.get())) {
        // The time runs from Connect, not from this call, so repeated calls share one limit.
        if (m_clock.Elapsed() > MAX_TIME_TO_WAIT_FOR_CONNECT)
            throw std::runtime_error("Failed to connect because of timeout");
        SocketTicker(10, *m_socket);
        return SocketBase::Connected(m_socket.get());
    }
    throw std::runtime_error("Could not get the handle to connection");
}

bool PostRequest::IsConnected() const { return SocketBase::Connected(m_socket.get()); }

bool PostRequest::SendRequest()
{
    if (!m_socket)
        throw std::runtime_error("Error when sending");
    CHTTPRequestString request;
    // An HTTP/1.0 server closes the connection after its answer unless asked otherwise, and the
    // close is what ends the loop in ReceiveResponse.
    request.SetHttpVersion(1.0f);
    request.AddParameter("", m_body);
    std::string const text = request.CreatePostRequest(m_host, m_path, CONTENT_TYPE, "");
    if (text.empty())
        throw std::runtime_error("Error when sending");
    m_clock.Update();
    uint32_t sent = 0;
    while (true) {
        if (!m_socket->Send(text.data(), sent, static_cast<uint32_t>(text.size())))
            throw std::runtime_error("Error when sending");
        if (sent >= text.size())
            return true;
        if (m_clock.Elapsed() > MAX_TIME_TO_WAIT_FOR_SEND)
            throw std::runtime_error("Failed to send because of timeout");
        SocketTicker(10, *m_socket);
    }
}

bool PostRequest::ReceiveResponse()
{
    if (!m_socket)
        return false;
    m_clock.Update();
    std::vector<char> buffer(READBUFFER_SIZE);
    while (true) {
        uint32_t length = 0;
        if (!m_socket->Recv(buffer.data(), length, READBUFFER_SIZE))
            break;
        // Subtracting from the limit avoids a sum that could overflow, and min keeps the
        // difference from wrapping if the limit was lowered below what is already held. With
        // 16777216 allowed and 16777000 held, 216 more bytes fit and 217 throw.
        if (length > m_maxResponseSize - std::min(m_received.size(), m_maxResponseSize)) {
            m_received.clear();
            m_received.shrink_to_fit();
            throw std::runtime_error("Response too large");
        }
        m_received.append(buffer.data(), length);
        if (m_clock.Elapsed() > MAX_TIME_TO_WAIT_FOR_RECEIVE)
            throw std::runtime_error("Network timeout");
        if (length == 0)
            SocketTicker(10, *m_socket);
    }
    size_t const lineEnd = m_received.find("\r\n");
    if (m_received.empty() || lineEnd == std::string::npos)
        return false;
    // A used object would take the line for a header line, so parsing starts with a fresh one.
    m_response = CHTTPResponse();
    if (m_response.ParseLine(std::string_view(m_received).substr(0, lineEnd)) != 0)
        throw std::runtime_error("Failed to parse HTTPresponse");
    if (m_response.StatusCode() != 200)
        throw std::runtime_error("Unable to get response");
    m_responseText = std::move(m_received);
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    m_received.clear();
    return true;
}

void PostRequest::Close()
{
    if (m_socket)
        m_socket->Close(true);
    m_socket.reset();
    m_received.clear();
}
