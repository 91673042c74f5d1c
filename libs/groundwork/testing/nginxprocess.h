#pragma once

// nginx in the foreground on a configuration of its own, for tests and
// benches that need a real web server on loopback.

#include "groundwork/testing/loopbackport.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class NginxProcess {
public:
    NginxProcess() = default;
    ~NginxProcess()
    {
        if (m_started) {
            platform::KillProcess(m_pid);
            int32_t code = 0;
            (void)platform::WaitProcess(m_pid, 5000, code);
        }
    }
    NginxProcess(NginxProcess const&) = delete;
    NginxProcess& operator=(NginxProcess const&) = delete;

    // Writes `folder`/nginx.conf around `http` (the lines of the http block:
    // logs and servers), with the pid file, "error.log" and the temporary
    // folders in `folder`, and starts nginx on it. True once every one of
    // `ports` listens; false when nginx is missing, exits or does not listen
    // within about five seconds. Once only.
    bool Start(std::string const& folder, std::string const& http, std::vector<uint16_t> const& ports)
    {
        std::string const dir = folder + "/";
        std::string temp;
        for (char const* name : { "client_body", "proxy", "fastcgi", "uwsgi", "scgi" })
            temp += std::string("  ") + name + "_temp_path " + dir + name + ";\n";
        std::ofstream(dir + "nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "nginx.pid;\nerror_log " << dir
            << "error.log warn;\nevents { worker_connections 256; }\nhttp {\n"
            << temp << "  default_type application/octet-stream;\n  sendfile on;\n"
            << http << "}\n";
        if (!platform::StartProcess("nginx", { "-p", dir, "-c", dir + "nginx.conf", "-e", dir + "error.log" }, m_pid))
            return false;
        m_started = true;
        for (int attempt = 0; attempt < 250; ++attempt) {
            if (platform::QueryProcess(m_pid) != platform::ProcessState::Running)
                return false;
            bool all = true;
            for (uint16_t const port : ports)
                all = all && LoopbackListening(port);
            if (all)
                return true;
            platform::SleepMilliseconds(20);
        }
        return false;
    }

private:
    uint32_t m_pid { 0 };
    bool m_started { false };
};
