#pragma once

#include "common/connection/proxyconfig.h"
#include "common/task/task.h"
#include "groundwork/core/tick.h"
#include "timer/alarm/repeatabletimer.h"
#include "wirelink/appserver/appserverconnectinfo.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class AppServerRequest;

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
}

namespace common {

// Asks the filemap servers of "xrs/config_filemap.xrs", one after the other,
// where the cluster is ("DEDEVOFilemap.GetInfo" with the checksum of the
// current server map "srvmap.lst"). The first good answer fills the start-up
// parameters, replaces "srvmap.lst" when it carries a new map and posts
// "FilemapClient.Success"; an error answer ends the search with
// "FilemapClient.Failed"; a server that fails in any other way is passed
// over, and after the last one "UnableToConnect" is posted. Started by the
// message "FilemapClient.Request" from within the process (a message from
// outside starts nothing); polled every 100 ms by the timer library. Main
// thread only.
class FilemapClient : public Task {
public:
    class FilemapServerConnectInfo : public AppServerConnectInfo {
    public:
        // The server's name as the request sends it.
        std::string name;
    };

    // A server map never expands beyond this unless set otherwise.
    static constexpr uint32_t kDefaultMaxMapSize = 16u << 20;

    // A process-wide client, separate from those the task manager holds.
    static FilemapClient& Instance();

    FilemapClient();
    ~FilemapClient() override;
    FilemapClient(FilemapClient const&) = delete;
    FilemapClient& operator=(FilemapClient const&) = delete;

    // Reads the checksum of "srvmap.lst" and the server list.
    bool Init() override;
    // Drops the server list and the request.
    void Exit();

    void OnRequest(msgcoord::Message const& message);
    // Largest expanded server map taken; a larger one fails its server.
    void SetMaxMapSize(uint32_t bytes) { m_maxMapSize = bytes; }

    [[nodiscard]] char const* GetMainServerIP() const { return m_mainServerHosts.c_str(); }
    [[nodiscard]] int GetMainServerPort() const { return m_mainServerPort; }
    [[nodiscard]] char const* GetAppServerIP() const { return m_appServerHosts.c_str(); }
    [[nodiscard]] int GetAppServerPort() const { return m_appServerPort; }
    [[nodiscard]] std::string GetNotewireServerIP() const { return m_notewireHost; }
    [[nodiscard]] std::string GetNotewireDomain() const { return m_notewireDomain; }
    [[nodiscard]] int GetNotewirePort() const { return m_notewirePort; }
    [[nodiscard]] bool GetNotewireCrypt() const { return m_notewireCrypt; }
    [[nodiscard]] ProxyConfig const& GetProxyConfig() const { return m_proxyConfig; }
    [[nodiscard]] char const* GetErrorMessage() const { return m_errorMessage.c_str(); }
    [[nodiscard]] size_t GetServerCount() const { return m_servers.size(); }

protected:
    void RequestServer();
    void WaitingForResponse();
    // False: give this server up.
    bool CheckForResponse();
    // An answer's XML and raw bytes; false: give this server up.
    bool TakeAnswer(std::string const& xml, uint8_t const* raw, uint32_t rawSize);

private:
    bool StoreMap(uint8_t const* raw, uint32_t rawSize);
    FilemapServerConnectInfo const* Current() const;

    std::unique_ptr<AppServerRequest> m_request;
    uint32_t m_mapCrc { 0 };
    std::vector<std::unique_ptr<FilemapServerConnectInfo>> m_servers;
    // The server being asked; m_servers.size() when none is left.
    size_t m_current { 0 };
    std::string m_mainServerHosts;
    int m_mainServerPort { 0 };
    std::string m_appServerHosts;
    int m_appServerPort { 0 };
    std::string m_notewireHost;
    std::string m_notewireDomain;
    int m_notewirePort { 0 };
    bool m_notewireCrypt { false };
    ProxyConfig m_proxyConfig;
    std::string m_errorMessage;
    uint32_t m_maxMapSize { kDefaultMaxMapSize };
    // Since the current request went out.
    ::Tick m_requestClock;
    timer::RepeatableTimer m_pollTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<FilemapClient>> m_hookup;
};

} // namespace common
