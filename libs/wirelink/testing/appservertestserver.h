/*
 * One background thread accepts a connection, serves it to its end and then accepts the next, so a
 * second client waits in the listen backlog meanwhile. Received bytes gather in the connection's
 * input until a whole request is there; it is then unpacked, recorded and given to the script,
 * whose answers go out on the same thread. The script and the mode callback run on that thread, so
 * what they share with the test needs its own guard. Recorded requests and the proxy target are
 * read under a mutex, and destruction raises a flag that ends the loops.
 */
#pragma once

// A scripted application server for the tests, written apart from the
// library's framing: one thread with a plain listening socket on loopback
// that reads HTTP posts (plain or in an LZSS frame), records them, and
// answers as the script says. No stock server speaks the LZSS frame.
// Shared by the tests of every library that asks application servers.

#include "groundwork/compress/lzss.h"
#include "wirelink/packet/proxylocation.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedAppServer {
public:
    struct Request {
        int connection { 0 };
        bool compressed { false };
        // Includes the blank line that ends it. Empty when an expanded frame holds no blank line;
        // the body then has the whole text.
        std::string header;
        std::string body;
        // The root element's name.
        std::string service;
        // In proxy mode: the target the connection's location record named.
        std::string proxyTarget;
    };

    struct Answer {
        std::string xml;
        bool compress { false };
        // Says "Connection: close" and closes after this answer.
        bool closeAfter { false };
    };

    // What the server does with one request.
    struct Reply {
        // Sent in order; an empty list sends nothing and keeps the connection open.
        std::vector<Answer> answers;
        // Resets the connection; the answers are then ignored.
        bool drop { false };
    };

    enum class Mode {
        Normal,
        // Reads this many bytes of the connection, then resets it.
        DropAfterBytes,
        // Accepts and never reads.
        NeverRead,
    };

    using Script = std::function<Reply(Request const&)>;
    using ModeFor = std::function<Mode(int connection)>;

    // `address` and `port` (0: any free one) say where it listens on loopback,
    // so that several servers can share a port on distinct addresses.
    explicit ScriptedAppServer(Script script, ModeFor mode = nullptr, uint32_t dropAfter = 0, bool proxy = false,
        int receiveBuffer = 0, char const* address = "127.0.0.1", uint16_t port = 0)
        : m_script(std::move(script))
        , m_mode(std::move(mode))
        , m_dropAfter(dropAfter)
        , m_proxy(proxy)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // Set before listen because accepted sockets take their buffer size from the listener. A
        // small buffer with NeverRead makes a client's sends stall early.
        if (receiveBuffer > 0)
            ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in where {};
        where.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &where.sin_addr);
        where.sin_port = htons(port);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof(where));
        ::listen(m_listener, 8);
        // With port 0 the system picks the port during bind, and reading the address back is how
        // Port() learns it.
        socklen_t length = sizeof(where);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &length);
        m_port = ntohs(where.sin_port);
        // Started last, since Run uses the listener and the other members at once.
        m_thread = std::thread([this] { Run(); });
    }

    ~ScriptedAppServer()
    {
        // The order matters: the thread polls the listener until it ends, so the descriptor may be
        // closed only after the join. An idle loop notices the flag within about 20 ms, while a
        // running script or a blocked send holds up the join.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    ScriptedAppServer(ScriptedAppServer const&) = delete;
    ScriptedAppServer& operator=(ScriptedAppServer const&) = delete;

    uint16_t Port() const { return m_port; }

    std::vector<Request> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Connections() const { return m_connections; }
    std::string ProxyTarget() const
    {
        std::lock_guard lock(m_mutex);
        return m_proxyTarget;
    }

    static std::string HttpAnswer(std::string const& xml, bool close = false)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
            + std::to_string(xml.size()) + "\r\nConnection: " + (close ? "close" : "keep-alive") + "\r\n\r\n" + xml;
    }

private:
    struct Connection {
        int fd { -1 };
        int index { 0 };
        std::string input;
        LZSS expander;
        LZSS compressor;
        bool proxyChecked { false };
        std::string proxyTarget;
    };

    void Run()
    {
        while (!m_stop) {
            pollfd wait { m_listener, POLLIN, 0 };
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            int const fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            // The index is the count before this connection, so the first is 0, the number that
            // the mode callback and Request::connection see.
            connection->index = m_connections++;
            Serve(*connection);
            // Reset and a closing answer have already closed the descriptor and left -1; closing
            // the old number again could hit a descriptor opened elsewhere since.
            if (connection->fd >= 0)
                ::close(connection->fd);
        }
    }

    void Reset(Connection& connection)
    {
        // Linger switched on with zero seconds makes close send a TCP reset, so the client sees a
        // broken connection instead of an orderly end.
        linger hard { 1, 0 };
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        ::close(connection.fd);
        connection.fd = -1;
    }

    void Serve(Connection& connection)
    {
        Mode const mode = m_mode ? m_mode(connection.index) : Mode::Normal;
        uint32_t taken = 0;
        char chunk[65536];
        while (!m_stop) {
            pollfd wait { connection.fd, POLLIN, 0 };
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            // Unread bytes make poll return at once, so this branch sleeps for itself to avoid
            // spinning.
            if (mode == Mode::NeverRead) {
                // Leave the bytes unread; notice only a close.
                char peek;
                if (::recv(connection.fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                    return;
                ::usleep(20000);
                continue;
            }
            // Caps the read so that the total never passes m_dropAfter. With 100000, a full first
            // read takes 65536 bytes and the next asks for at most 34464.
            size_t const want
                = mode == Mode::DropAfterBytes ? std::min<size_t>(sizeof(chunk), m_dropAfter - taken) : sizeof(chunk);
            ssize_t const got = ::recv(connection.fd, chunk, want, 0);
            if (got <= 0)
                return;
            taken += static_cast<uint32_t>(got);
            // Runs before the chunk is stored, so a request completed by these last bytes is
            // neither recorded nor answered; those completed by earlier reads were.
            if (mode == Mode::DropAfterBytes && taken >= m_dropAfter) {
                Reset(connection);
                return;
            }
            connection.input.append(chunk, static_cast<size_t>(got));
            if (!Process(connection))
                return;
        }
    }

    // Handles every whole request in the input; false when the connection ended.
    bool Process(Connection& connection)
    {
        // The location record comes once, ahead of the first request, and must be cut off before
        // the input is parsed. Until all of it has arrived, true asks Serve to read more.
        if (m_proxy && !connection.proxyChecked) {
            if (connection.input.size() < ProxyLocation::kSize)
                return true;
            ProxyLocation record;
            std::memcpy(record.Data(), connection.input.data(), ProxyLocation::kSize);
            std::string address;
            uint16_t port = 0;
            {
                std::lock_guard lock(m_mutex);
                m_proxyTarget = record.GetLocation(address, port) ? address + ":" + std::to_string(port) : "invalid";
                connection.proxyTarget = m_proxyTarget;
            }
            connection.input.erase(0, ProxyLocation::kSize);
            connection.proxyChecked = true;
        }
        for (;;) {
            Request request;
            request.connection = connection.index;
            request.proxyTarget = connection.proxyTarget;
            std::string plain;
            auto& in = connection.input;
            if (in.empty())
                return true;
            // The top bit of the first byte tells the two forms apart: a frame sets it, while HTTP
            // text starts with an ASCII letter, such as P, which is 80.
            if (static_cast<uint8_t>(in[0]) > 127) {
                if (in.size() < 8)
                    return true;
                // With the marker bit masked off, this is the length of the whole frame including
                // its 8 header bytes; the next word is the expanded size.
                uint32_t const frame = Read32(in.data()) & 0x7FFFFFFFu;
                uint32_t const size = Read32(in.data() + 4);
                if (in.size() < frame)
                    return true;
                plain.resize(size);
                uint32_t length = size;
                connection.expander.ExpandBuffer(reinterpret_cast<uint8_t const*>(in.data() + 8), frame - 8,
                    reinterpret_cast<uint8_t*>(plain.data()), length, false);
                plain.resize(length);
                in.erase(0, frame);
                request.compressed = true;
            } else {
                size_t const end = in.find("\r\n\r\n");
                if (end == std::string::npos)
                    return true;
                // The label is 16 characters long, and one found beyond the header's end belongs
                // to the body and does not count. With the blank line at 120 and a length of 50,
                // the request is whole at 174 bytes.
                size_t const label = in.find("Content-Length: ");
                size_t const body = label == std::string::npos || label > end ? 0 : std::stoul(in.substr(label + 16));
                if (in.size() < end + 4 + body)
                    return true;
                plain = in.substr(0, end + 4 + body);
                in.erase(0, end + 4 + body);
            }
            size_t const end = plain.find("\r\n\r\n");
            request.header = end == std::string::npos ? std::string() : plain.substr(0, end + 4);
            request.body = end == std::string::npos ? plain : plain.substr(end + 4);
            // Starts after an XML declaration if there is one, so that its own bracket is not
            // taken for the root. A body of <?xml version="1.0"?><ping id="1"/> gives ping.
            size_t const open
                = request.body.find('<', request.body.find("?>") == std::string::npos ? 0 : request.body.find("?>"));
            if (open != std::string::npos)
                request.service = request.body.substr(open + 1, request.body.find_first_of(" />", open + 1) - open - 1);
            {
                // Recorded before the script runs, so a script that calls Requests() finds the
                // current one there. The lock is released first, or that call would deadlock.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            Reply const reply = m_script(request);
            if (reply.drop) {
                Reset(connection);
                return false;
            }
            for (auto const& answer : reply.answers) {
                std::string bytes = HttpAnswer(answer.xml, answer.closeAfter);
                if (answer.compress)
                    bytes = Frame(connection.compressor, bytes);
                if (!SendAll(connection.fd, bytes))
                    return false;
                // Answers after this one are dropped, as are requests still in the input.
                if (answer.closeAfter) {
                    ::close(connection.fd);
                    connection.fd = -1;
                    return false;
                }
            }
        }
    }

    static uint32_t Read32(char const* bytes)
    {
        auto const* b = reinterpret_cast<uint8_t const*>(bytes);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    }

    static std::string Frame(LZSS& compressor, std::string const& plain)
    {
        // Leaves room for text that grows under compression. The length goes in as the plain size
        // and comes back as the compressed size.
        std::vector<uint8_t> out(plain.size() * 2 + 64);
        uint32_t length = static_cast<uint32_t>(plain.size());
        compressor.CompressBuf(reinterpret_cast<uint8_t const*>(plain.data()), length, out.data(),
            static_cast<uint32_t>(out.size()), false);
        // If 1000 bytes shrink to 292, the frame is 300 long and its header bytes are 80 00 01 2C
        // 00 00 03 E8 in hex, high byte first.
        uint32_t const frame = length + 8;
        uint32_t const size = static_cast<uint32_t>(plain.size());
        std::string bytes { char((frame >> 24) | 0x80), char(frame >> 16), char(frame >> 8), char(frame),
            char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
        return bytes + std::string(reinterpret_cast<char const*>(out.data()), length);
    }

    static bool SendAll(int fd, std::string const& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // client's early close into an error return instead of a SIGPIPE that would end the
            // test process.
            ssize_t const n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    Script m_script;
    ModeFor m_mode;
    uint32_t m_dropAfter;
    bool m_proxy;
    int m_listener { -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_connections { 0 };
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::string m_proxyTarget;
    std::thread m_thread;
};
