#pragma once

#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// An Xvfb server (1024 x 768, 24 bits, no TCP) on a display number it picks
// itself, stopped with the object. Name() is empty when it could not start.
// It never resets: a server that resets when its last client leaves drops a
// client that connects meanwhile, as the next window of a test may.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string const fd = std::to_string(fds[1]);
        char const* argv[]
            = { "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr };
        if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_pid = 0;
        close(fds[1]);
        char buffer[32] {};
        ssize_t const n = m_pid ? read(fds[0], buffer, sizeof buffer - 1) : 0;
        close(fds[0]);
        if (n > 0) {
            // Not `= ":"`: g++ 12 at -O3 sees a false overlap in that assignment.
            m_display.assign(1, ':');
            m_display += std::to_string(std::atoi(buffer));
        }
    }
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    [[nodiscard]] std::string const& Name() const { return m_display; }

    static bool HasProgram(char const* name)
    {
        return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    pid_t m_pid { 0 };
    std::string m_display;
};
