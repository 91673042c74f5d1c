#pragma once

#include "wirelink/http/httpresponse.h"

#include "groundwork/core/tick.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SocketBase;

// Sends one POST with a text body to an "http" or "https" URL and keeps the
// server's whole answer (status line, header and body). Calls block their
// thread, each at most 30 seconds, and report failures by throwing
// std::runtime_error. Over https the server's chain (the CA file of
// EncryptConnection, else the system store) and the URL's host name are
// verified. One object serves one request.
//
// Usual order: Request, optionally EncryptConnection, Connect,
// ConnectCompleted until true, SendRequest, ReceiveResponse, Response, Close.
class PostRequest {
public:
    static constexpr uint32_t MAX_TIME_TO_WAIT_FOR_CONNECT = 30000;
    static constexpr uint32_t MAX_TIME_TO_WAIT_FOR_SEND = 30000;
    static constexpr uint32_t MAX_TIME_TO_WAIT_FOR_RECEIVE = 30000;
    static constexpr uint32_t READBUFFER_SIZE = 10000;
    // An answer longer than this fails: a server that never stops sending
    // must not fill the memory.
    static constexpr size_t kDefaultMaxResponseSize = 16 * 1024 * 1024;
    static constexpr char const* CONTENT_TYPE = "text/html";

    // PEM files of a TLS connection; empty ones are not used.
    struct Certificates {
        std::string privateKeyFile;
        std::string certificateFile;
        std::string caFile;
    };

    PostRequest();
    PostRequest(PostRequest const&) = delete;
    PostRequest& operator=(PostRequest const&) = delete;
    virtual ~PostRequest();

    // Takes "(https?|HTTPS?)://host[:port][/path]" and the body. A URL that
    // does not match (or holds CR, LF or NUL) leaves the target unchanged;
    // false then.
    bool Request(std::string const& url, std::string const& body);
    void EncryptConnection(Certificates const& certificates) { m_certificates = certificates; }
    // The longest whole answer (status line, header and body) kept.
    void SetMaxResponseSize(size_t bytes) { m_maxResponseSize = bytes; }
    // Starts the connection; throws "Could not connect to socket".
    void Connect();
    // True once connected; false while connecting; throws after 30 s or when
    // the connection failed.
    bool ConnectCompleted();
    bool IsConnected() const;
    // Sends the request; throws on failure or after 30 s.
    bool SendRequest();
    // Reads until the server closes. False for an empty answer or one without
    // a line end; throws for an answer that is not "200", after 30 s, past the
    // longest answer kept ("Response too large"), or when the line cannot be
    // parsed.
    bool ReceiveResponse();
    std::string const& Response() const { return m_responseText; }
    void Close();

    std::string const& Protocol() const { return m_protocol; }
    std::string const& Host() const { return m_host; }
    std::string const& PortText() const { return m_port; }
    std::string const& Path() const { return m_path; }
    // The port Connect uses: the URL's, else 80 for http and 443 for https.
    uint16_t Port() const;
    bool UsesTLS() const { return m_protocol == "https" || m_protocol == "HTTPS"; }

private:
    std::unique_ptr<SocketBase> m_socket;
    Certificates m_certificates;
    std::string m_protocol;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    Tick m_clock { true };
    CHTTPResponse m_response;
    std::string m_body;
    std::string m_received;
    std::string m_responseText;
    size_t m_maxResponseSize { kDefaultMaxResponseSize };
};
