/*
 * Works through a list of sites, one short step per Update, until the client has nothing left to
 * fetch or no site is left. Server-list entries are first replaced by the sites they name; then
 * one site at a time is asked for every file in m_files. A finished file moves to m_notes, and
 * GetDownloadedNote moves it back to m_files as it reports it. The owner therefore calls
 * RemoveFinishedFile for a good file, or GotoNextSite to have the remaining ones fetched
 * elsewhere.
 */
#include "wirelink/http/downloadmanager.h"

#include "wirelink/http/downloadclient.h"
#include "wirelink/http/downloader.h"
#include "wirelink/http/httperrorresolver.h"

#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"

#include <algorithm>

namespace DownloadManager {

namespace {

    char const* const ListScheme = "httplist://";
    // A server list longer than this is cut; its lines are host names.
    constexpr uint32_t MaxServerListSize = 1024 * 1024;
    constexpr size_t MaxServerListLine = 255;

    // Only the address is folded to lower case, which works because ListScheme is lower case.
    bool IsServerList(std::string const& address)
    {
        std::string_view const scheme(ListScheme);
        if (address.size() < scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i])
                return false;
        }
        return true;
    }

} // namespace

CDownloadManager::CDownloadManager()
{
    // The download log stays as the owner set it (LogEnable).
    HTTPErrorResolver::LogString("CDownloadManager created");
}

CDownloadManager::~CDownloadManager()
{
    m_sites.clear();
    // A file leaves both lists only through RemoveFinishedFile, so one that finished but was never
    // confirmed is logged here too.
    if (!m_files.empty() || !m_notes.empty()) {
        HTTPErrorResolver::LogString("Files not downloaded:");
        for (auto const& file : m_files)
            file->Print();
        for (auto const& file : m_notes)
            file->Print();
    }
    m_files.clear();
    m_notes.clear();
    m_downloader.reset();
    m_client.reset();
    HTTPErrorResolver::LogString("CDownloadManager deleted");
}

void CDownloadManager::AddSite(std::string const& url, std::string const& loginName, std::string const& password,
    std::string const& path, int32_t connectTimeout, int32_t dataTimeout)
{
    m_sites.push_back(std::make_unique<SSite>(url, loginName, password, path, connectTimeout, dataTimeout));
    m_sites.back()->Print();
}

void CDownloadManager::AddSite(
    std::string const& url, std::string const& path, int32_t connectTimeout, int32_t dataTimeout)
{
    m_sites.push_back(std::make_unique<SSite>(url, path, connectTimeout, dataTimeout));
    m_sites.back()->Print();
}

void CDownloadManager::AddFile(
    std::string const& localName, std::string const& remoteName, uint32_t startPosition, uint32_t size)
{
    m_files.push_back(std::make_unique<SFile>(localName, remoteName, startPosition, size));
    m_files.back()->Print();
}

bool CDownloadManager::Update()
{
    // Running out of sites gives false on the call that enters StateDone; later calls in that
    // state give true again, so the owner must not miss the first result.
    int32_t result = HTTP_OK;
    switch (m_state) {
    case StateStart:
        m_state = StateFirstSite;
        break;
    case StateFirstSite:
        m_nextSite = 0;
        m_listPosition = 0;
        m_state = StateExpandLists;
        break;
    case StateExpandLists:
        result = StepExpandLists();
        break;
    case StateConnect:
        result = StepConnect();
        break;
    case StateConnected:
        result = StepConnected();
        break;
    case StateDownloading:
        result = StepDownloading();
        break;
    case StateDone:
        break;
    default:
        result = HTTP_ERROR(HTTP_ERROR_UNKNOWN, "Invalid state", "CDownloadManager::Update");
        break;
    }
    return result == HTTP_OK;
}

int32_t CDownloadManager::StepExpandLists()
{
    // A downloader exists only while a server list is being fetched, and the search for the next
    // list waits until it is done.
    if (m_downloader) {
        // A failed step is tried again on the next call until the owner gives up.
        m_downloader->Update();
        if (!m_downloader->IsDone())
            return HTTP_OK;
        m_downloader.reset();
        ProcessSiteList();
    }
    // m_listPosition is the first entry not yet examined; everything before it is a plain site or
    // came out of a list.
    while (m_listPosition < m_sites.size() && !IsServerList(m_sites[m_listPosition]->address))
        ++m_listPosition;
    if (m_listPosition < m_sites.size()) {
        StartServerList(*m_sites[m_listPosition]);
        return HTTP_OK;
    }
    HTTPErrorResolver::LogString("Site list:");
    for (auto const& site : m_sites)
        site->Print();
    HTTPErrorResolver::LogString("----------");
    m_nextSite = 0;
    m_state = StateConnect;
    return HTTP_OK;
}

void CDownloadManager::StartServerList(SSite const& entry)
{
    // "httplist://host[:port]/path": the host to connect to and the list to
    // ask it for.
    SSite site = entry;
    std::string host = entry.address.substr(std::string_view(ListScheme).size());
    if (size_t const slash = host.find('/'); slash != std::string::npos)
        host.resize(slash);
    site.address = "http://" + host;
    site.path.clear();
    std::string const listPath = entry.urlPath.empty() ? "/" : entry.urlPath;
    // The old list must go first, or a fetch that brings nothing would leave it to be read as the
    // new one.
    xFileDelete(ServerListFileName());
    m_downloader = std::make_unique<CDownloader>(site, SFile(ServerListFileName(), listPath, 0, 0));
}

void CDownloadManager::ProcessSiteList()
{
    // This must be a copy, because the erase below destroys the site it comes from.
    SSite const entry = *m_sites[m_listPosition];
    // The entry goes whether or not its list can be read. After a read error the search resumes at
    // the same index, which now holds the following site.
    m_sites.erase(m_sites.begin() + static_cast<std::ptrdiff_t>(m_listPosition));
    CFile file;
    uint32_t size = 0;
    if (!file.Open(ServerListFileName(), XFILE_READ) || !file.GetSize(&size)) {
        HTTP_ERROR(HTTP_ERROR_FILE_READ, nullptr, "CDownloadManager::ProcessSiteList");
        return;
    }
    std::string text(std::min(size, MaxServerListSize), '\0');
    if (!text.empty() && !file.Read(text.data(), static_cast<uint32_t>(text.size()))) {
        HTTP_ERROR(HTTP_ERROR_FILE_READ, nullptr, "CDownloadManager::ProcessSiteList");
        return;
    }
    std::vector<std::unique_ptr<SSite>> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts; `start` then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lists with "\r\n" line ends work too: "host\r" becomes "host".
        if (size_t const cr = line.find('\r'); cr != std::string::npos)
            line.resize(cr);
        if (line.empty() || line.size() > MaxServerListLine)
            continue;
        auto site = std::make_unique<SSite>();
        // A line that does not parse is skipped without losing the others.
        if (site->ParseURL(line) != HTTP_OK)
            continue;
        // The found sites take the path and timeouts of the list entry; the login name and
        // password stay as ParseURL left them.
        site->path = entry.path;
        site->connectTimeout = entry.connectTimeout;
        site->dataTimeout = entry.dataTimeout;
        found.push_back(std::move(site));
    }
    size_t const count = found.size();
    // The found sites take the place of the list, which keeps the order of preference: A, list, B
    // with C and D in the list becomes A, C, D, B.
    m_sites.insert(m_sites.begin() + static_cast<std::ptrdiff_t>(m_listPosition),
        std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    // In that example the position moves from 1 to 3, which is B. Skipping the new sites means a
    // list named inside a list is not expanded, so lists naming each other cannot loop.
    m_listPosition += count;
}

int32_t CDownloadManager::StepConnect()
{
    char const* const context = "CDownloadManager::StateConnect";
    // GotoNextSite leaves the old client in place, so it is dropped here before the next site is
    // chosen.
    DropClient();
    if (m_nextSite >= m_sites.size()) {
        m_currentSite.reset();
        m_state = StateDone;
        // The owner sent its files on because they arrived damaged: no site
        // failed to answer, and a log saying so would hide what went wrong.
        char const* const reason = m_filesRejected ? "No site left for the files that failed their check" : nullptr;
        return HTTP_ERROR(HTTP_ERROR_CONNECT, reason, context);
    }
    // The index advances before anything can fail, so a site that does not start or connect is not
    // tried again.
    m_currentSite = std::make_unique<SSite>(*m_sites[m_nextSite++]);
    // The files were sent on from the site before this one; should this one
    // fail to answer, that is what the log must name when the sites run out.
    m_filesRejected = false;
    SSite const& site = *m_currentSite;
    m_client = CDownloadClient::New(site.address);
    if (!m_client)
        return HTTP_ERROR(HTTP_ERROR_OUT_OF_MEMORY, nullptr, context);
    // The state is still StateConnect, so a failure here or in the connect below makes the next
    // Update go on to the following site, and the owner sees no error.
    if (m_client->Startup() != 1)
        return HTTP_OK;
    m_client->SetPassiveMode();
    m_client->SetTimeouts(site.connectTimeout, site.dataTimeout);
    if (ConnectClientToSite(*m_client, site) != 1)
        return HTTP_OK;
    m_client->SetLoginName(site.loginName.c_str());
    m_client->SetLoginPassword(site.password.c_str());
    m_state = StateConnected;
    return HTTP_OK;
}

int32_t CDownloadManager::StepConnected()
{
    // The files are still in m_files, so the next site is asked for them.
    if (!m_client->Update()) {
        DropClient();
        m_state = StateConnect;
        return HTTP_OK;
    }
    if (!m_client->IsWaitingForUserCommands())
        return HTTP_OK;
    // Files waiting in m_notes are finished and are not requested again from this site.
    for (auto const& file : m_files) {
        m_client->SetDownloadStartPosition(file->startPosition);
        m_client->SetDownloadSize(file->size);
        // Path and name are joined as they are, without a separator: "files/" and "a.bin" ask for
        // "files/a.bin".
        m_client->RetrieveFile(file->localName, m_currentSite->path + file->remoteName);
    }
    m_state = StateDownloading;
    return HTTP_OK;
}

int32_t CDownloadManager::StepDownloading()
{
    bool const ok = m_client->Update() != 0;
    // Notes are collected before the result is acted on, because DropClient would lose those of
    // files that finished just before the error.
    CheckFiles();
    if (!ok) {
        DropClient();
        m_state = StateConnect;
        return HTTP_OK;
    }
    // An idle client ends the run even if some files got no note. They stay in m_files, where
    // GotoNextSite can send them on.
    if (!m_client->IsDownloading() && !m_client->IsUserCommands())
        m_state = StateDone;
    return HTTP_OK;
}

void CDownloadManager::CheckFiles()
{
    while (m_client->IsDownloadedNote()) {
        uint32_t downloadTime = 0;
        int32_t flag = 0;
        uint32_t endPosition = 0;
        std::string localName;
        std::string remoteName;
        if (m_client->GetDownloadedNote(downloadTime, flag, endPosition, localName, remoteName) != 1)
            break;
        HTTPErrorResolver::LogString("Downloaded note: %u, %d, %u, %s, %s", downloadTime, static_cast<int>(flag),
            endPosition, localName.c_str(), remoteName.c_str());
        // The local name is the key, so it should be unique among the queued files; the first
        // match takes the note.
        auto const found = std::find_if(
            m_files.begin(), m_files.end(), [&](auto const& file) { return file->localName == localName; });
        if (found == m_files.end())
            continue;
        (*found)->downloadTime = downloadTime;
        (*found)->flag = flag;
        (*found)->endPosition = endPosition;
        // The splice moves the list node itself, so the SFile is neither copied nor reallocated.
        m_notes.splice(m_notes.end(), m_files, found);
    }
}

void CDownloadManager::DropClient() { m_client.reset(); }

// Between sites there is no client, so this and the queries below answer false, 0 or an empty text
// then.
bool CDownloadManager::IsDownloading() { return m_client && m_client->IsDownloading(); }

bool CDownloadManager::GetDownloadHasFileSize() { return m_client && m_client->GetDownloadHasFileSize(); }

uint32_t CDownloadManager::GetDownloadFileSize() { return m_client ? m_client->GetDownloadFileSize() : 0; }

uint32_t CDownloadManager::GetDownloadBytesTransfered()
{
    return m_client ? m_client->GetDownloadBytesTransfered() : 0;
}

int32_t CDownloadManager::GetDownloadSpeed() { return m_client ? m_client->GetDownloadSpeed() : 0; }

std::string CDownloadManager::GetDownloadLocalFileName()
{
    return m_client ? m_client->GetDownloadLocalFileName() : std::string();
}

std::string CDownloadManager::GetDownloadRemoteFileName()
{
    return m_client ? m_client->GetDownloadRemoteFileName() : std::string();
}

// The site stays known after its client is dropped; StepConnect clears it when the sites run out.
std::string CDownloadManager::GetCurrentSite() const { return m_currentSite ? m_currentSite->address : std::string(); }

int32_t CDownloadManager::GetDownloadedNote(
    uint32_t& downloadTime, int32_t& flag, uint32_t& endPosition, std::string& localName, std::string& remoteName)
{
    if (m_notes.empty())
        return 0;
    SFile const& file = *m_notes.front();
    downloadTime = file.downloadTime;
    flag = file.flag;
    endPosition = file.endPosition;
    localName = file.localName;
    remoteName = file.remoteName;
    // The reported file waits in m_files for the owner's verdict: unless RemoveFinishedFile takes
    // it out, the next site is asked for it again.
    m_files.splice(m_files.end(), m_notes, m_notes.begin());
    return 1;
}

void CDownloadManager::RemoveFinishedFile(std::string const& localName)
{
    // A file already reported is found in m_files; m_notes is searched for one whose note was not
    // yet taken.
    auto const matches = [&](auto const& file) { return file->localName == localName; };
    if (auto const found = std::find_if(m_files.begin(), m_files.end(), matches); found != m_files.end())
        m_files.erase(found);
    else if (auto const note = std::find_if(m_notes.begin(), m_notes.end(), matches); note != m_notes.end())
        m_notes.erase(note);
    if (m_files.empty() && m_notes.empty())
        m_state = StateDone;
}

bool CDownloadManager::GotoNextSite()
{
    // True does not promise another site: with two sites both tried, this still gives true, and
    // the next Update finds none left and gives false.
    if (m_sites.empty())
        return false;
    // Finished files whose notes were not yet taken go back as well and are fetched again.
    m_files.splice(m_files.end(), m_notes);
    m_filesRejected = true;
    m_state = StateConnect;
    return true;
}

} // namespace DownloadManager
