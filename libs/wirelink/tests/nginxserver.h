#pragma once

// nginx on loopback with a configuration of its own in a scratch folder:
// a keep-alive file server with Range support and a Basic-auth folder, the
// same files from a server that answers "Connection: close", and a TLS
// server that answers 200 to any POST. Started per test; Ready() is false
// (and the test skips) when nginx or openssl is missing or will not start.

#include "groundwork/testing/loopbackport.h"
#include "groundwork/testing/nginxprocess.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/process/process.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class NginxServer {
public:
    NginxServer()
    {
        if (m_folder.Path().empty())
            return;
        std::filesystem::create_directories(m_folder / "www/auth");
        std::filesystem::create_directories(m_folder / "www/lists");
        if (!MakeCertificates())
            return;
        m_port = UnusedLoopbackPort();
        m_closePort = UnusedLoopbackPort();
        m_tlsPort = UnusedLoopbackPort();
        // htpasswd made here: user "reader", password "letmein".
        Write("htpasswd", "reader:{PLAIN}letmein\n");
        m_ready = m_nginx.Start(m_folder.Path(), Servers(), { m_port, m_closePort, m_tlsPort });
    }

    bool Ready() const { return m_ready; }
    std::string Why() const
    {
        return "nginx (package nginx-light) and openssl are needed on PATH; error log: "
            + ScratchFolder::Read(m_folder / "error.log");
    }
    uint16_t Port() const { return m_port; }
    uint16_t ClosePort() const { return m_closePort; }
    uint16_t TlsPort() const { return m_tlsPort; }
    std::string Path(std::string const& name) const { return m_folder / name; }
    // Puts a file below the served folder.
    void Serve(std::string const& name, std::string const& bytes) const { Write("www/" + name, bytes); }
    // One line per request: "<server port> <connection> <request> [<Range>] [<Connection>] <status>".
    std::string AccessLog() const { return ScratchFolder::Read(m_folder / "access.log"); }

private:
    void Write(std::string const& name, std::string const& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(m_folder / name).parent_path());
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }

    bool Run(std::vector<std::string> const& arguments) const
    {
        uint32_t pid = 0;
        int32_t code = -1;
        return platform::StartProcess("openssl", arguments, pid) && platform::WaitProcess(pid, 30000, code)
            && code == 0;
    }

    // A throwaway CA and a server certificate for "localhost" that it signed.
    bool MakeCertificates() const
    {
        std::string const dir = m_folder.Path() + "/";
        Write("server.ext", "subjectAltName=DNS:localhost\n");
        return Run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   dir + "ca.key", "-out", dir + "ca.pem", "-days", "2", "-subj", "/CN=Throwaway Test CA" })
            && Run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                dir + "otherca.key", "-out", dir + "otherca.pem", "-days", "2", "-subj", "/CN=Unknown Test CA" })
            && Run({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                dir + "server.key", "-out", dir + "server.csr", "-subj", "/CN=localhost" })
            && Run({ "x509", "-req", "-in", dir + "server.csr", "-CA", dir + "ca.pem", "-CAkey", dir + "ca.key",
                "-CAcreateserial", "-out", dir + "server.pem", "-days", "2", "-extfile", dir + "server.ext" });
    }

    // The log and the servers of the http block.
    std::string Servers() const
    {
        std::string const dir = m_folder.Path() + "/";
        auto const listen = [](uint16_t port) { return "    listen 127.0.0.1:" + std::to_string(port); };
        return "  log_format probe '$server_port $connection \"$request\" [$http_range] [$http_connection] $status';\n"
               "  access_log "
            + dir
            + "access.log probe;\n"
              "  server {\n"
            + listen(m_port)
            + ";\n"
              "    root "
            + dir
            + "www;\n"
              "    keepalive_timeout 60;\n"
              "    keepalive_requests 10000;\n"
              "    location /auth/ { auth_basic \"files\"; auth_basic_user_file "
            + dir
            + "htpasswd; }\n"
              "  }\n"
              "  server {\n"
            + listen(m_closePort)
            + ";\n"
              "    root "
            + dir
            + "www;\n"
              "    keepalive_timeout 0;\n"
              "  }\n"
              "  server {\n"
            + listen(m_tlsPort)
            + " ssl;\n"
              "    ssl_certificate "
            + dir
            + "server.pem;\n"
              "    ssl_certificate_key "
            + dir
            + "server.key;\n"
              "    location /missing { return 404; }\n"
              "    location / { return 200 \"posted\\n\"; }\n"
              "  }\n";
    }

    ScratchFolder m_folder;
    uint16_t m_port { 0 };
    uint16_t m_closePort { 0 };
    uint16_t m_tlsPort { 0 };
    NginxProcess m_nginx;
    bool m_ready { false };
};
