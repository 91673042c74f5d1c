/*
 * Fetches one file by polling, one step of a small state machine per Update. A failed step leaves
 * m_state alone, so the next call repeats it. ConnectClientToSite also serves the download
 * manager's own clients.
 */
#include "wirelink/http/downloader.h"

#include "wirelink/http/downloadclient.h"
#include "wirelink/http/httperrorresolver.h"

namespace DownloadManager {

int32_t ConnectClientToSite(CDownloadClient& client, SSite const& site)
{
    if (site.port != 0) {
        std::string host = site.address;
        if (size_t const separator = host.find("://"); separator != std::string::npos)
            host.erase(0, separator + 3);
        return client.Connect(host.c_str(), static_cast<uint16_t>(site.port));
    }
    return client.Connect(site.address);
}

CDownloader::CDownloader(SSite const& site, SFile const& file)
    : m_site(site)
    , m_file(file)
{
    HTTPErrorResolver::LogString("CDownloader created");
    m_site.Print();
    m_file.Print();
}

CDownloader::~CDownloader()
{
    m_client.reset();
    HTTPErrorResolver::LogString("CDownloader deleted");
}

int32_t CDownloader::Update()
{
    switch (m_state) {
    case 0:
        // A retry comes back here and replaces the client that failed to start or connect.
        m_client = CDownloadClient::New(m_site.address);
        if (!m_client || m_client->Startup() != 1)
            return HTTP_ERROR_CONNECT;
        m_client->SetPassiveMode();
        m_client->SetTimeouts(m_site.connectTimeout, m_site.dataTimeout);
        if (ConnectClientToSite(*m_client, m_site) != 1)
            return HTTP_ERROR_CONNECT;
        m_client->SetLoginName(m_site.loginName.c_str());
        m_client->SetLoginPassword(m_site.password.c_str());
        m_state = 1;
        return HTTP_OK;
    case 1:
        if (!m_client->Update())
            return HTTP_ERROR_CONNECT;
        if (m_client->IsWaitingForUserCommands())
            m_state = 2;
        return HTTP_OK;
    case 2:
        // Position and size apply to the next RetrieveFile, so they must be set before it.
        m_client->SetDownloadStartPosition(m_file.startPosition);
        m_client->SetDownloadSize(m_file.size);
        if (m_client->RetrieveFile(m_file.localName, m_file.remoteName) != HTTP_OK)
            return HTTP_ERROR_CONNECT;
        m_state = 3;
        return HTTP_OK;
    case 3:
        if (!m_client->Update())
            return HTTP_ERROR_CONNECT;
        // Done means the client is idle, not that the file arrived; the caller learns that from
        // the local file.
        if (!m_client->IsDownloading() && !m_client->IsUserCommands())
            m_state = 4;
        return HTTP_OK;
    default:
        return HTTP_OK;
    }
}

} // namespace DownloadManager
