#pragma once

#include "wirelink/http/downloadfile.h"
#include "wirelink/http/site.h"

#include <cstdint>
#include <memory>

class CDownloadClient;

namespace DownloadManager {

// Connects `client` to `site`: host and port when the site has a port, else
// the address with the scheme's default port. The client's Connect result.
int32_t ConnectClientToSite(CDownloadClient& client, SSite const& site);

// Fetches one file from one site; the download manager uses it for server
// lists.
class CDownloader {
public:
    CDownloader(SSite const& site, SFile const& file);
    CDownloader(CDownloader const&) = delete;
    CDownloader& operator=(CDownloader const&) = delete;
    virtual ~CDownloader();

    // One step: 0, or -2 for every failure (the step is tried again on the
    // next call).
    int32_t Update();
    bool IsDone() const { return m_state == 4; }

private:
    // 0 create the client, 1 connecting, 2 request the file, 3 downloading,
    // 4 done.
    int32_t m_state { 0 };
    SSite m_site;
    SFile m_file;
    std::unique_ptr<CDownloadClient> m_client;
};

} // namespace DownloadManager
