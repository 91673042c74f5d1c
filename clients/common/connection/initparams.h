#pragma once

#include "common/connection/notewireconfig.h"
#include "common/connection/proxyconfig.h"

#include <string>

namespace common {

// The start-up parameters of the real-money connection: where the main
// servers and application servers are, the proxies and the player-message
// server. The host program sets the two flags before the filemap client
// runs; the filemap client fills the rest from its answer; the connection
// and the installer read them. Main thread only.
class InitParams {
public:
    static InitParams& Instance();
    InitParams(InitParams const&) = delete;
    InitParams& operator=(InitParams const&) = delete;
    virtual ~InitParams() = default;

    // When set the filemap client asks nobody and leaves the fields as they are.
    bool serverSettingsFixed { false };
    // When set the filemap client asks for each server's name with "_test".
    bool testServers { false };
    std::string mainServerHosts;
    int mainServerPort { 0 };
    // Kept for the installer; the connection does not use it.
    std::string appServerHosts;
    int appServerPort { 0 };
    ProxyConfig proxyConfig;
    NotewireConfig notewireConfig;

private:
    InitParams() = default;
};

} // namespace common
