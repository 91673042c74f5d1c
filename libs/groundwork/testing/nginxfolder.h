#pragma once

// nginx serving one folder on a loopback port of its own choosing, with a
// configuration and logs in a scratch folder: keep-alive, Range, sendfile.
// The access log, when kept, names each request with its Range header and
// status ("\"GET /x HTTP/1.1\" [bytes=5-] 206"). Ready() is false (and a
// test skips with Why()) when nginx is missing or will not start.

#include "groundwork/testing/scratchfolder.h"
#include "platform/clock.h"
#include "platform/process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

class NginxFolder {
public:
    explicit NginxFolder(std::string const& root, bool accessLog = true)
    {
        std::string const dir = m_folder.Path() + "/";
        m_port = UnusedPort();
        std::string const log = accessLog ? "  log_format probe '\"$request\" [$http_range] $status';\n  access_log "
                + dir + "access.log probe;\n"
                                          : std::string("  access_log off;\n");
        std::ofstream(dir + "nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "nginx.pid;\nerror_log " << dir
            << "error.log warn;\nevents { worker_connections 64; }\nhttp {\n"
            << log << "  client_body_temp_path " << dir << "body;\n  proxy_temp_path " << dir
            << "proxy;\n  fastcgi_temp_path " << dir << "fastcgi;\n  uwsgi_temp_path " << dir
            << "uwsgi;\n  scgi_temp_path " << dir
            << "scgi;\n  default_type application/octet-stream;\n  sendfile on;\n  server {\n"
               "    listen 127.0.0.1:"
            << m_port << ";\n    root " << root << ";\n    keepalive_requests 100000;\n  }\n}\n";
        if (!platform::StartProcess("nginx", { "-p", dir, "-c", dir + "nginx.conf", "-e", dir + "error.log" }, m_pid))
            return;
        m_started = true;
        for (int attempt = 0; attempt < 250 && !m_ready; ++attempt) {
            if (platform::QueryProcess(m_pid) != platform::ProcessState::Running)
                return;
            m_ready = Listening(m_port);
            if (!m_ready)
                platform::SleepMilliseconds(20);
        }
    }
    ~NginxFolder()
    {
        if (m_started) {
            platform::KillProcess(m_pid);
            int32_t code = 0;
            (void)platform::WaitProcess(m_pid, 5000, code);
        }
    }
    NginxFolder(NginxFolder const&) = delete;
    NginxFolder& operator=(NginxFolder const&) = delete;

    [[nodiscard]] bool Ready() const { return m_ready; }
    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] std::string AccessLog() const { return ScratchFolder::Read(m_folder / "access.log"); }
    // How often `what` stands in the access log.
    [[nodiscard]] size_t Requests(std::string const& what) const
    {
        std::string const log = AccessLog();
        size_t count = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++count;
        return count;
    }
    [[nodiscard]] std::string Why() const
    {
        return "nginx (package nginx-light) is needed on PATH; error log: "
            + ScratchFolder::Read(m_folder / "error.log");
    }

    // A loopback port nobody listened on a moment ago.
    static uint16_t UnusedPort()
    {
        int const fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    static bool Listening(uint16_t port)
    {
        int const fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool const ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

private:
    ScratchFolder m_folder;
    uint16_t m_port { 0 };
    uint32_t m_pid { 0 };
    bool m_started { false };
    bool m_ready { false };
};
