#pragma once

// Test helper: runs a function in a forked child process and talks to it over
// a pipe. The child ends with _exit and the function's result as exit code.

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_child {

class Child {
public:
    // `body` gets the write end of a pipe back to the parent.
    explicit Child(std::function<int(int toParent)> const& body)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            int code = 125;
            try {
                code = body(fds[1]);
            } catch (...) {
                // Never fall back into the test framework inside the child.
            }
            ::_exit(code);
        }
        ::close(fds[1]);
        m_fromChild = fds[0];
    }
    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_fromChild >= 0)
            ::close(m_fromChild);
    }
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;

    [[nodiscard]] bool Started() const { return m_pid > 0; }
    // Reads until `text` has arrived or the child closes the pipe.
    bool Expect(std::string const& text)
    {
        while (m_received.find(text) == std::string::npos) {
            char buffer[256];
            ssize_t const got = ::read(m_fromChild, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            m_received.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }
    // Everything the child writes until it closes the pipe.
    std::string ReadAll()
    {
        char buffer[4096];
        for (;;) {
            ssize_t const got = ::read(m_fromChild, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            m_received.append(buffer, static_cast<size_t>(got));
        }
        return m_received;
    }
    void Kill() { ::kill(m_pid, SIGKILL); }
    // The raw wait status.
    int Wait()
    {
        if (m_reaped)
            return m_status;
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) { }
        m_reaped = true;
        return m_status;
    }

private:
    pid_t m_pid { -1 };
    int m_fromChild { -1 };
    int m_status { 0 };
    bool m_reaped { false };
    std::string m_received;
};

inline void Say(int fd, char const* text)
{
    std::string const line = std::string(text) + "\n";
    [[maybe_unused]] ssize_t const written = ::write(fd, line.data(), line.size());
}

// A name no other test run uses.
inline std::string UniqueName(char const* stem)
{
    static int counter = 0;
    return std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

} // namespace testing_child
