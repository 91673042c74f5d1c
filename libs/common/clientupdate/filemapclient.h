#pragma once

#include "groundwork/container/llist.h"
#include "wirelink/appserver/appserverconnectinfo.h"

#include <cstdint>
#include <string>

class AppServerCommData;
class CResData;

// Told the progress of each poll of a file-map request.
class CFilemapClientProgress {
public:
    virtual ~CFilemapClientProgress() = default;
    virtual void Progress(uint32_t total, uint32_t done) = 0;
};

// Asks the file-map application servers ("DEDEVOFilemap.GetInfo") which
// servers this product uses and fetches the current server module list into
// "srvmap.lst". The servers come from ".\xrs\filemap.xrs" (those whose game
// server name is the product id of "id.xrs") and are tried in turn until one
// answers. A downloaded list is written only when it passes the server-list
// check (signature and digests), in one step, so a failure keeps the old
// copy. Request blocks and runs the frame handler between polls; F11 or a
// quit request cancels it. Logs go to "common.filemapclient".
class CFilemapClient {
public:
    static constexpr char const* kServerMapName = "srvmap.lst";
    static constexpr char const* kService = "DEDEVOFilemap.GetInfo";

    class CFilemapServerConnectInfo : public AppServerConnectInfo {
    public:
        ~CFilemapServerConnectInfo() override = default;
        void SetGameServerName(char const* name) { m_gameServerName = name ? name : ""; }
        [[nodiscard]] char const* GetGameServerName() const { return m_gameServerName.c_str(); }

    private:
        std::string m_gameServerName;
    };

    CFilemapClient() = default;
    virtual ~CFilemapClient();
    CFilemapClient(CFilemapClient const&) = delete;
    CFilemapClient& operator=(CFilemapClient const&) = delete;

    // Reads the server list and the product id and works out the CRC-32 of
    // the local server map (0 when it is missing or fails the check).
    virtual int32_t Init();
    // 1 when a server answered and its data was taken; 0 when none did, one
    // answered with an error, or the request was cancelled.
    virtual int32_t Request(CFilemapClientProgress* progress, int defaultValue);

    // Takes one server's answer: kSuccess when its data was taken, kStop for
    // an error answer, kNextServer for anything unusable.
    static constexpr int32_t kSuccess = 1;
    static constexpr int32_t kNextServer = 0;
    static constexpr int32_t kStop = -1;
    int32_t TakeAnswer(CFilemapServerConnectInfo const& server, AppServerCommData const& answer, int defaultValue);

    void CancelRequest() { m_cancel = 1; }
    [[nodiscard]] int Canceled() const { return m_cancel; }
    int32_t Exit();

    [[nodiscard]] AppServerConnectInfo const& GetAppserverConnectInfo() const { return m_appServer; }
    [[nodiscard]] char const* GetMainHost() const { return m_mainHost.c_str(); }
    [[nodiscard]] uint32_t GetMainPort() const { return m_mainPort; }
    [[nodiscard]] char const* GetProxyConfig() const { return m_proxyConfig.c_str(); }
    [[nodiscard]] char const* GetErrorMessage() const { return m_errorMessage.c_str(); }
    [[nodiscard]] char const* GetProductId() const { return m_productId.c_str(); }
    [[nodiscard]] uint32_t GetServerMapCRC() const { return m_crc; }
    [[nodiscard]] char const* GetCommunicationError() const { return m_communicationError.c_str(); }
    [[nodiscard]] int32_t GetNumServers() const { return m_servers.GetNumNodes(); }

private:
    enum class Outcome { Success, NextServer, Stop };

    Outcome AskServer(CFilemapServerConnectInfo const& server, CFilemapClientProgress* progress, int defaultValue);
    // The Server lines of the product; false (logged) when the chunk is bad.
    bool ReadServers(CResData& filemap);

    uint32_t m_crc { 0 };
    CLList m_servers; // CFilemapServerConnectInfo*, owned
    std::string m_communicationError;
    AppServerConnectInfo m_appServer;
    std::string m_mainHost;
    uint32_t m_mainPort { 0 };
    std::string m_proxyConfig;
    std::string m_errorMessage;
    std::string m_productId;
    int m_cancel { 0 };
};
