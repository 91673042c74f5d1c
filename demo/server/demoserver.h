#pragma once

#include "platform/net/socket.h"
#include "server/appservices.h"
#include "server/filesite.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class RequestReader;

// A line of the request log as written: control characters, which a
// request's fields may carry, become "\xNN" escapes, so that no request can
// add a line of its own.
std::string LogSafe(std::string const& line);

// The demo operator's one server on a loopback port: application-server
// requests (HTTP posts, plain or in LZSS frames, directly or behind a proxy
// location record) go to AppServices, downloads (HTTP gets) to FileSite.
// One thread polls every connection; each answered request is one line of
// the request log.
class DemoServer {
public:
    struct Settings {
        AppServices::Settings services;
        std::string filesFolder;
        std::set<std::string> damaged;
        // Where each answered request is logged (appended); empty: nowhere.
        std::string logFile;
        bool echo { false };
    };

    explicit DemoServer(Settings settings);
    ~DemoServer();
    DemoServer(DemoServer const&) = delete;
    DemoServer& operator=(DemoServer const&) = delete;

    // Listens on 127.0.0.1 at `port` (0: a free one); false when it cannot.
    bool Listen(uint16_t port);
    [[nodiscard]] uint16_t Port() const { return m_port; }
    // Serves until Stop (from any thread or a signal handler).
    void Run();
    void Stop() { m_stop = true; }

private:
    struct Connection;

    void Accept();
    // False when the connection is to be closed.
    bool Receive(Connection& connection);
    bool Flush(Connection& connection);
    void Serve(Connection& connection, struct WireRequest const& request);
    void Log(std::string const& line);

    Settings m_settings;
    std::unique_ptr<AppServices> m_services;
    FileSite m_files;
    platform::SocketHandle m_listener { platform::kInvalidSocket };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::FILE* m_log { nullptr };
};
