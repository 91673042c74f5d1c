#pragma once

// nginx serving one folder on a loopback port of its own choosing, with a
// configuration and logs in a scratch folder: keep-alive, Range, sendfile.
// The access log, when kept, names each request with its Range header and
// status ("\"GET /x HTTP/1.1\" [bytes=5-] 206"). Ready() is false (and a
// test skips with Why()) when nginx is missing or will not start.

#include "groundwork/testing/loopbackport.h"
#include "groundwork/testing/nginxprocess.h"
#include "groundwork/testing/scratchfolder.h"

#include <cstdint>
#include <string>

class NginxFolder {
public:
    explicit NginxFolder(std::string const& root, bool accessLog = true)
        : m_port(UnusedLoopbackPort())
    {
        std::string const dir = m_folder.Path() + "/";
        std::string const log = accessLog
            ? "  log_format probe '\"$request\" [$http_range] $status';\n  access_log " + dir + "access.log probe;\n"
            : std::string("  access_log off;\n");
        m_ready = m_nginx.Start(m_folder.Path(),
            log + "  server {\n    listen 127.0.0.1:" + std::to_string(m_port) + ";\n    root " + root
                + ";\n    keepalive_requests 100000;\n  }\n",
            { m_port });
    }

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

private:
    // Declared first: nginx is stopped before its folder goes.
    ScratchFolder m_folder;
    uint16_t m_port;
    NginxProcess m_nginx;
    bool m_ready { false };
};
