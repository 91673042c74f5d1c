#pragma once

// A loopback TCP server on its own thread that answers each accepted
// connection with a scripted handler, for the answers a real server does not
// give on demand (broken chunking, early closes, huge headers, stalls).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedConnection {
public:
    explicit ScriptedConnection(int fd)
        : m_fd(fd)
    {
    }

    // Reads up to the end of a request header; empty when the peer closed.
    std::string ReadRequest()
    {
        std::string text;
        char c = 0;
        while (text.find("\r\n\r\n") == std::string::npos) {
            pollfd entry { m_fd, POLLIN, 0 };
            if (poll(&entry, 1, 5000) <= 0 || recv(m_fd, &c, 1, 0) != 1)
                return std::string();
            text += c;
        }
        return text;
    }

    // Reads exactly `size` bytes; fewer when the peer closed.
    std::string Read(size_t size)
    {
        std::string text;
        char buffer[4096];
        while (text.size() < size) {
            pollfd entry { m_fd, POLLIN, 0 };
            if (poll(&entry, 1, 5000) <= 0)
                break;
            ssize_t const got = recv(m_fd, buffer, std::min(sizeof buffer, size - text.size()), 0);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
        return text;
    }

    bool Send(std::string const& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t const sent = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    // Waits until the peer closes (or `ms` pass).
    void WaitForClose(int ms)
    {
        char c = 0;
        pollfd entry { m_fd, POLLIN, 0 };
        while (poll(&entry, 1, ms) > 0 && recv(m_fd, &c, 1, 0) > 0) { }
    }

private:
    int m_fd;
};

class ScriptedServer {
public:
    using Handler = std::function<void(ScriptedConnection&)>;

    // One handler per connection, in the order they are accepted; a
    // connection beyond the list is closed at once.
    explicit ScriptedServer(std::vector<Handler> handlers)
        : m_handlers(std::move(handlers))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 8) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    ScriptedServer(ScriptedServer const&) = delete;
    ScriptedServer& operator=(ScriptedServer const&) = delete;

    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void Record(std::string const& request)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd entry { m_listener, POLLIN, 0 };
            if (poll(&entry, 1, 20) <= 0)
                continue;
            int const fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            size_t const index = static_cast<size_t>(m_accepted++);
            if (index < m_handlers.size()) {
                ScriptedConnection connection(fd);
                m_handlers[index](connection);
            }
            close(fd);
        }
    }

    std::vector<Handler> m_handlers;
    int m_listener { -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_accepted { 0 };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
