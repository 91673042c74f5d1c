/*
 * Serves HTTP on the loopback address from one loop, answering GET from the file site and POST
 * from the application services. Listen has to succeed before Run, because it opens the listening
 * socket and creates the services. Each round of Run waits on the sockets, accepts new clients,
 * then receives, serves and flushes per connection; Receive and Flush return false to have a
 * connection closed. Answers collect in the connection's output, and what a socket cannot take yet
 * stays there for a later round.
 */
#include "server/demoserver.h"

#include "server/requestreader.h"

#include "platform/net/socketwaiter.h"

#include <algorithm>
#include <cctype>
#include <ctime>

// One client's state between rounds, including a partly received request in the reader. Destroying
// it does not close the socket, so Run and the destructor of DemoServer do that themselves.
struct DemoServer::Connection {
    platform::SocketHandle socket { platform::kInvalidSocket };
    RequestReader reader;
    std::string output;
    // Bytes of output already sent.
    size_t sent { 0 };
    // Set by Serve but acted on by Flush only after the whole output has gone, so the last answer
    // still reaches the client.
    bool closeAfterOutput { false };
};

namespace {

std::string HttpAnswer(std::string const& content)
{
    // The length counts bytes of the whole content, including the zero byte and attachment that
    // Serve may append.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
        + std::to_string(content.size()) + "\r\nConnection: keep-alive\r\n\r\n" + content;
}

bool WantsClose(std::string const& header)
{
    std::string lower(header);
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("connection: close") != std::string::npos;
}

} // namespace

DemoServer::DemoServer(Settings settings)
    : m_settings(std::move(settings))
    , m_files(m_settings.filesFolder, m_settings.damaged)
{
    // If the file cannot be opened, m_log is null and Log skips it; the server still runs.
    if (!m_settings.logFile.empty())
        m_log = std::fopen(m_settings.logFile.c_str(), "a");
}

DemoServer::~DemoServer()
{
    for (auto& connection : m_connections)
        platform::CloseSocket(connection->socket);
    if (m_listener != platform::kInvalidSocket)
        platform::CloseSocket(m_listener);
    if (m_log)
        std::fclose(m_log);
}

// A failure after the socket is opened leaves it in m_listener, where the destructor closes it.
bool DemoServer::Listen(uint16_t port)
{
    m_listener = platform::OpenStreamSocket();
    if (m_listener == platform::kInvalidSocket)
        return false;
    uint32_t const loopback = 0x7F000001u;
    if (!platform::SetSocketReuseAddress(m_listener) || !platform::BindSocket(m_listener, loopback, port)
        || !platform::ListenSocket(m_listener, 32))
        return false;
    uint32_t address = 0;
    // With port 0 the system picks a free port; this asks which one was bound.
    if (!platform::SocketAddress(m_listener, true, address, m_port))
        return false;
    // The port must be set before the services are built from these settings, since their answers
    // contain it.
    m_settings.services.port = m_port;
    m_services = std::make_unique<AppServices>(m_settings.services);
    return true;
}

std::string LogSafe(std::string const& line)
{
    std::string text;
    text.reserve(line.size());
    for (unsigned char c : line) {
        // Log lines carry text from requests, and a raw line feed would split an entry in two; it
        // comes out as \x0A. Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable and
        // needs the unsigned type in this loop.
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned>(c));
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

void DemoServer::Log(std::string const& line)
{
    std::time_t const now = std::time(nullptr);
    char stamp[32] {};
    std::strftime(stamp, sizeof(stamp), "%H:%M:%S", std::localtime(&now));
    std::string const text = std::string(stamp) + " " + LogSafe(line) + "\n";
    if (m_log) {
        std::fputs(text.c_str(), m_log);
        std::fflush(m_log);
    }
    if (m_settings.echo) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
}

void DemoServer::Run()
{
    platform::SocketWaiter waiter;
    while (!m_stop) {
        // The waiter is refilled each round in a fixed order: the listener at index 0, connection
        // i at index i + 1. The event lookups below depend on it.
        waiter.Clear();
        waiter.Add(m_listener, true, false, false);
        // Writability is asked for only while output is pending; an idle socket is nearly always
        // writable and would end every wait at once.
        for (auto const& connection : m_connections)
            waiter.Add(connection->socket, true, !connection->output.empty(), false);
        // The wait is bounded so that m_stop is looked at even without traffic.
        if (waiter.Wait(100) <= 0)
            continue;
        if (waiter.Events(0) & platform::SocketWaiter::Readable)
            Accept();
        // Entries past the listener follow the connections as they stood before Accept.
        uint32_t const watched = waiter.Size() - 1;
        std::vector<std::unique_ptr<Connection>> kept;
        for (uint32_t i = 0; i < m_connections.size(); ++i) {
            auto& connection = m_connections[i];
            bool alive = true;
            // With two connections watched, the waiter holds three entries and watched is 2; a
            // client accepted in this round has index 2 and is kept untouched until the next.
            if (i < watched) {
                uint8_t const events = waiter.Events(i + 1);
                if (events & platform::SocketWaiter::Failed)
                    alive = false;
                if (alive && (events & platform::SocketWaiter::Readable))
                    alive = Receive(*connection);
                // Also sends what Receive has just queued, without waiting for a writable event;
                // Flush copes with a socket that is not ready.
                if (alive && !connection->output.empty())
                    alive = Flush(*connection);
            }
            if (alive)
                kept.push_back(std::move(connection));
            else
                platform::CloseSocket(connection->socket);
        }
        m_connections = std::move(kept);
    }
}

void DemoServer::Accept()
{
    // Takes every waiting client and ends when AcceptSocket has none left, so the listener must
    // not block.
    for (;;) {
        platform::SocketHandle const socket = platform::AcceptSocket(m_listener);
        if (socket == platform::kInvalidSocket)
            return;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        m_connections.push_back(std::move(connection));
    }
}

bool DemoServer::Receive(Connection& connection)
{
    char chunk[65536];
    int32_t const got = platform::RecvSocket(connection.socket, chunk, sizeof(chunk));
    if (got == 0)
        return false;
    // Would-block only means there is nothing to read now, so the connection stays; other errors
    // end it.
    if (got < 0)
        return platform::LastSocketError() == platform::kSocketWouldBlock;
    connection.reader.Append(chunk, static_cast<size_t>(got));
    // One chunk may complete several requests or none, so requests are served until the reader
    // needs more bytes.
    for (;;) {
        WireRequest request;
        RequestReader::Result const result = connection.reader.Next(request);
        if (result == RequestReader::Result::NeedMore)
            return true;
        if (result == RequestReader::Result::Broken) {
            Log("(broken request) connection closed");
            return false;
        }
        Serve(connection, request);
    }
}

void DemoServer::Serve(Connection& connection, WireRequest const& request)
{
    if (request.method == "GET") {
        FileSite::Answer const answer = m_files.Get(request.path, request.header);
        connection.output += answer.head + answer.body;
        Log("GET " + request.path + " " + answer.logLine);
    } else if (request.method == "POST") {
        ServiceReply const reply = m_services->Answer(request.body);
        std::string content = reply.xml;
        // A single zero byte separates the XML from the attachment; without an attachment it is
        // left out.
        if (!reply.raw.empty())
            content += std::string(1, '\0') + reply.raw;
        // Answers go back plain: the client reads both framings.
        connection.output += HttpAnswer(content);
        Log(reply.logLine);
    } else {
        connection.output += "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
        Log(request.method + " " + request.path + " 405");
    }
    if (WantsClose(request.header))
        connection.closeAfterOutput = true;
}

bool DemoServer::Flush(Connection& connection)
{
    while (connection.sent < connection.output.size()) {
        size_t const left = connection.output.size() - connection.sent;
        // Offers at most 1 MiB per call, so the size fits the 32-bit parameter; 3 MiB of output
        // takes at least three calls.
        int32_t const sent = platform::SendSocket(connection.socket, connection.output.data() + connection.sent,
            static_cast<uint32_t>(std::min<size_t>(left, 1u << 20)));
        // On would-block the position in sent is kept, and Run watches for writability because
        // output is not empty.
        if (sent < 0)
            return platform::LastSocketError() == platform::kSocketWouldBlock;
        connection.sent += static_cast<size_t>(sent);
    }
    // Output is cleared only once all of it has gone; until then new answers are appended behind
    // it and sent stays a valid offset.
    connection.output.clear();
    connection.sent = 0;
    return !connection.closeAfterOutput;
}
